// node check_command_contract.mjs GENERATOR: runs the generator
// (ks-test-command-contract) and checks the interface against its output
// (the rules are at the top of command_contract.mjs). Exit code 0 when the
// contract holds, 1 with one line per problem otherwise.
import { execFileSync } from 'node:child_process'
import { aiProviderProblems, contractProblems, eventProblems, readSources } from './command_contract.mjs'

const generator = process.argv[2]
if (!generator) {
  console.error('usage: node check_command_contract.mjs PATH-TO-ks-test-command-contract')
  process.exit(2)
}
const contract = JSON.parse(execFileSync(generator, { encoding: 'utf8' }))
const { typesText, commandsText, envItemsText, aiProvidersText, eventsText } = readSources()
const problems = [
  ...contractProblems(contract, typesText, commandsText, envItemsText),
  ...aiProviderProblems(contract.aiProviders, aiProvidersText),
  ...eventProblems(contract.events, eventsText),
]
for (const problem of problems) console.error(problem)
const counts = [`${contract.commands.length} commands`, `${Object.keys(contract.records).length} records`,
  `${Object.keys(contract.events).length} events`]
console.log(`${counts.join(', ')}: ` +
  (problems.length ? `${problems.length} problems` : 'the interface matches the core'))
process.exit(problems.length ? 1 : 0)
