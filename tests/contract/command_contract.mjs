// The contract between the interface and the core: what the core provides
// (the output of ks-test-command-contract) against what the interface
// declares (ui/src/stores/types.ts and the wrappers of ui/src/stores/commands.ts).
//
// The rules, each failure one line of text:
// - every command of the core has a wrapper in `commandApi` that invokes
//   exactly its name (wrappers of commands the core does not provide yet are
//   allowed); no two wrappers invoke the same command;
// - a wrapper sends one argument object whose keys are its own parameters, in
//   their order, and neither its parameters nor its reply are typed `unknown`
//   or `any`;
// - every record of the core has an interface of the same name in types.ts
//   with the same field names, no more and none missing, and no index
//   signature (records only the interface knows are free);
// - the interface's table of installable components (ENV_ITEMS of
//   ui/src/envItems.ts) lists the core's component ids, in the core's order.
// - the events the interface listens to (`EventPayloads` of
//   ui/src/stores/events.ts) are the core's events, each with the core's
//   payload type: the record's name, `boolean` or `string`;
// - the AI provider presets of ui/src/aiProviders.ts (`AI_PROVIDERS`) are the
//   core's, in the same order (the first is what an unknown provider means on
//   both sides), each with the core's address and model.
import fs from 'node:fs'
import path from 'node:path'
import { createRequire } from 'node:module'

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..')
const ts = createRequire(path.join(root, 'ui', 'package.json'))('typescript')

export const typesFile = path.join(root, 'ui', 'src', 'stores', 'types.ts')
export const commandsFile = path.join(root, 'ui', 'src', 'stores', 'commands.ts')
export const envItemsFile = path.join(root, 'ui', 'src', 'envItems.ts')
export const aiProvidersFile = path.join(root, 'ui', 'src', 'aiProviders.ts')
export const eventsFile = path.join(root, 'ui', 'src', 'stores', 'events.ts')

function parse(fileName, text) {
  return ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true)
}

function propertyName(node) {
  return node.name && (ts.isIdentifier(node.name) || ts.isStringLiteral(node.name)) ? node.name.text : undefined
}

/** Interface name → { fields, indexSignature } of every interface in types.ts. */
export function interfacesOf(text) {
  const found = new Map()
  for (const statement of parse('types.ts', text).statements) {
    if (!ts.isInterfaceDeclaration(statement)) continue
    found.set(statement.name.text, {
      fields: statement.members.filter(ts.isPropertySignature).map(propertyName),
      indexSignature: statement.members.some(ts.isIndexSignatureDeclaration),
    })
  }
  return found
}

function containsLooseType(node) {
  if (node.kind === ts.SyntaxKind.UnknownKeyword || node.kind === ts.SyntaxKind.AnyKeyword) return true
  return ts.forEachChild(node, containsLooseType) ?? false
}

/** The wrappers of `commandApi`: { method, command, params, keys, loose } each, or a problem text. */
export function wrappersOf(text) {
  const source = parse('commands.ts', text)
  let api
  source.forEachChild(function visit(node) {
    if (ts.isVariableDeclaration(node) && node.name.getText() === 'commandApi') api = node.initializer
    else node.forEachChild(visit)
  })
  if (!api || !ts.isObjectLiteralExpression(api)) return { problem: 'commands.ts: no object `commandApi`' }
  const wrappers = []
  for (const property of api.properties) {
    const method = propertyName(property)
    const fn = ts.isPropertyAssignment(property) ? property.initializer : undefined
    const call = fn && ts.isArrowFunction(fn) && ts.isCallExpression(fn.body) ? fn.body : undefined
    const [command, args] = call?.arguments ?? []
    if (!call || call.expression.getText() !== 'invoke' || !command || !ts.isStringLiteral(command)) {
      wrappers.push({ method, problem: `commandApi.${method} is not \`(…) => invoke<T>('name', { … })\`` })
      continue
    }
    const keys = args && ts.isObjectLiteralExpression(args) ? args.properties.map(propertyName) : []
    wrappers.push({
      method,
      command: command.text,
      params: fn.parameters.map((p) => p.name.getText()),
      keys,
      loose: containsLooseType(fn),
    })
  }
  return { wrappers }
}

/** The `id` of each element of the array `ENV_ITEMS` in envItems.ts, or null without one. */
export function envItemIdsOf(text) {
  let ids = null
  parse('envItems.ts', text).forEachChild(function visit(node) {
    if (ts.isVariableDeclaration(node) && node.name.getText() === 'ENV_ITEMS') {
      let value = node.initializer
      while (value && (ts.isAsExpression(value) || ts.isSatisfiesExpression(value))) value = value.expression
      if (value && ts.isArrayLiteralExpression(value)) {
        ids = value.elements.map((element) => {
          const id = ts.isObjectLiteralExpression(element)
            ? element.properties.find((p) => propertyName(p) === 'id')
            : undefined
          return id && ts.isPropertyAssignment(id) && ts.isStringLiteral(id.initializer) ? id.initializer.text : '?'
        })
      }
    } else node.forEachChild(visit)
  })
  return ids
}

/** Every way the interface breaks the contract, as lines of text; empty when it holds. */
export function contractProblems(contract, typesText, commandsText, envItemsText) {
  const problems = []
  if (envItemsText !== undefined) {
    const ids = envItemIdsOf(envItemsText)
    if (!ids) problems.push('envItems.ts: no array `ENV_ITEMS`')
    else if (ids.join() !== contract.setupItems.join()) {
      problems.push(`envItems.ts lists ${ids.join(', ')}; the core installs ${contract.setupItems.join(', ')}`)
    }
  }
  const { wrappers = [], problem } = wrappersOf(commandsText)
  if (problem) problems.push(problem)

  const byCommand = new Map()
  for (const wrapper of wrappers) {
    if (wrapper.problem) {
      problems.push(wrapper.problem)
      continue
    }
    if (byCommand.has(wrapper.command)) {
      const other = byCommand.get(wrapper.command)
      problems.push(`commandApi.${wrapper.method} and commandApi.${other} both invoke ${wrapper.command}`)
    }
    byCommand.set(wrapper.command, wrapper.method)
    if (wrapper.keys.join() !== wrapper.params.join()) {
      const takes = wrapper.params.join(', ')
      problems.push(`commandApi.${wrapper.method} takes (${takes}) but sends { ${wrapper.keys.join(', ')} }`)
    }
    if (wrapper.loose) problems.push(`commandApi.${wrapper.method} is typed with unknown or any`)
  }
  for (const command of contract.commands) {
    if (!byCommand.has(command)) problems.push(`the core's command ${command} has no wrapper in commandApi`)
  }

  const interfaces = interfacesOf(typesText)
  for (const [name, fields] of Object.entries(contract.records)) {
    const declared = interfaces.get(name)
    if (!declared) {
      problems.push(`the core's record ${name} has no interface in types.ts`)
      continue
    }
    const missing = fields.filter((field) => !declared.fields.includes(field))
    const extra = declared.fields.filter((field) => !fields.includes(field))
    if (missing.length) problems.push(`types.ts ${name} lacks the core's fields: ${missing.join(', ')}`)
    if (extra.length) problems.push(`types.ts ${name} has fields the core does not send: ${extra.join(', ')}`)
    if (declared.indexSignature) problems.push(`types.ts ${name} has an index signature; declare its fields`)
  }
  return problems
}

/** Event name → payload type text of the interface `EventPayloads` in events.ts, or null without one. */
export function eventPayloadsOf(text) {
  let found = null
  for (const statement of parse('events.ts', text).statements) {
    if (!ts.isInterfaceDeclaration(statement) || statement.name.text !== 'EventPayloads') continue
    found = new Map(statement.members.filter(ts.isPropertySignature).map((m) => [propertyName(m), m.type?.getText()]))
  }
  return found
}

/** Where the interface's events differ from the core's, as lines of text. */
export function eventProblems(coreEvents, eventsText) {
  const declared = eventPayloadsOf(eventsText)
  if (!declared) return ['events.ts: no interface `EventPayloads`']
  const problems = []
  for (const [name, payload] of Object.entries(coreEvents)) {
    if (!declared.has(name)) problems.push(`the core's event ${name} is not in EventPayloads`)
    else if (declared.get(name) !== payload) {
      problems.push(`EventPayloads types ${name} as ${declared.get(name)}; the core sends ${payload}`)
    }
  }
  for (const name of declared.keys()) {
    if (!(name in coreEvents)) problems.push(`EventPayloads lists ${name}, which the core never sends`)
  }
  return problems
}

/** The `key`, `baseUrl` and `model` texts of each entry of `AI_PROVIDERS`, or a problem text. */
export function aiProvidersOf(text) {
  let list
  parse('aiProviders.ts', text).forEachChild(function visit(node) {
    if (ts.isVariableDeclaration(node) && node.name.getText() === 'AI_PROVIDERS') list = node.initializer
    else node.forEachChild(visit)
  })
  if (!list || !ts.isArrayLiteralExpression(list)) return { problem: 'aiProviders.ts: no array `AI_PROVIDERS`' }
  const providers = []
  for (const element of list.elements) {
    const entry = {}
    for (const property of ts.isObjectLiteralExpression(element) ? element.properties : []) {
      const value = ts.isPropertyAssignment(property) ? property.initializer : undefined
      if (value && ts.isStringLiteralLike(value)) entry[propertyName(property)] = value.text
    }
    providers.push({ key: entry.key, baseUrl: entry.baseUrl, model: entry.model })
  }
  return { providers }
}

/** Where the interface's AI provider presets differ from the core's, as lines of text. */
export function aiProviderProblems(coreProviders, providersText) {
  const { providers = [], problem } = aiProvidersOf(providersText)
  if (problem) return [problem]
  const problems = []
  const keys = (list) => list.map((preset) => preset.key).join(', ')
  if (keys(providers) !== keys(coreProviders)) {
    problems.push(`AI_PROVIDERS offers (${keys(providers)}) but the core's presets are (${keys(coreProviders)})`)
  }
  for (const core of coreProviders) {
    const ui = providers.find((preset) => preset.key === core.key)
    if (!ui) continue
    for (const field of ['baseUrl', 'model']) {
      if (ui[field] !== core[field]) {
        problems.push(`AI_PROVIDERS ${core.key} has ${field} "${ui[field]}" but the core uses "${core[field]}"`)
      }
    }
  }
  return problems
}

export function readSources() {
  return {
    typesText: fs.readFileSync(typesFile, 'utf8'),
    commandsText: fs.readFileSync(commandsFile, 'utf8'),
    envItemsText: fs.readFileSync(envItemsFile, 'utf8'),
    aiProvidersText: fs.readFileSync(aiProvidersFile, 'utf8'),
    eventsText: fs.readFileSync(eventsFile, 'utf8'),
  }
}
