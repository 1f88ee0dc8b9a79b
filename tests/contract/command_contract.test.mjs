// The contract check itself: each kind of drift between interface and core
// is reported, and an interface that matches passes.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { aiProviderProblems, contractProblems, eventProblems } from './command_contract.mjs'

const contract = {
  commands: ['load_project', 'quit_app'],
  records: { ProjectInfo: ['path', 'appName', 'icon'] },
}

const types = `
export interface ProjectInfo {
  path: string
  appName: string
  icon: string | null
}
export interface LogLine { line: string }
`

const commands = `
import { invoke } from '../host'
export const commandApi = {
  loadProject: (path: string) => invoke<ProjectInfo>('load_project', { path }),
  quitApp: () => invoke<never>('quit_app'),
  startBuild: (request: BuildRequest) => invoke<null>('start_build', { request }),
}
`

test('the table of installable components must list the core\'s ids in its order', () => {
  const withItems = { ...contract, setupItems: ['jdk', 'flutter', 'xcode'] }
  const table = (ids) =>
    `export const ENV_ITEMS = [\n${ids.map((id) => `  { id: '${id}', label: 'L', reportField: 'git' },`).join('\n')}\n] as const satisfies readonly EnvItemRow[]\n`
  const cases = [
    { text: table(['jdk', 'flutter', 'xcode']), expected: [] },
    {
      text: table(['jdk', 'flutter']),
      expected: ['envItems.ts lists jdk, flutter; the core installs jdk, flutter, xcode'],
    },
    {
      text: table(['flutter', 'jdk', 'xcode']),
      expected: ['envItems.ts lists flutter, jdk, xcode; the core installs jdk, flutter, xcode'],
    },
    { text: 'export const ITEMS = []\n', expected: ['envItems.ts: no array `ENV_ITEMS`'] },
  ]
  for (const c of cases) assert.deepEqual(contractProblems(withItems, types, commands, c.text), c.expected)
})

test('an interface that matches the core passes, wrappers ahead of the core included', () => {
  assert.deepEqual(contractProblems(contract, types, commands), [])
})

test('each kind of drift is one problem', () => {
  const noWrapper = (command) => `the core's command ${command} has no wrapper in commandApi`
  const loose = (method) => `commandApi.${method} is typed with unknown or any`
  const cases = [
    {
      types: types.replace('appName', 'applicationName'),
      expected: [
        "types.ts ProjectInfo lacks the core's fields: appName",
        'types.ts ProjectInfo has fields the core does not send: applicationName',
      ],
    },
    {
      types: types.replace('icon: string | null', 'icon: string | null\n  [field: string]: unknown'),
      expected: ['types.ts ProjectInfo has an index signature; declare its fields'],
    },
    {
      types: types.replace('ProjectInfo', 'Project'),
      expected: ["the core's record ProjectInfo has no interface in types.ts"],
    },
    { commands: commands.replace("'load_project'", "'open_project'"), expected: [noWrapper('load_project')] },
    {
      commands: commands.replace('{ path }', '{ folder: path }'),
      expected: ['commandApi.loadProject takes (path) but sends { folder }'],
    },
    { commands: commands.replace('request: BuildRequest', 'request: unknown'), expected: [loose('startBuild')] },
    { commands: commands.replace('invoke<ProjectInfo>', 'invoke<any>'), expected: [loose('loadProject')] },
    {
      commands: commands.replace("'start_build'", "'quit_app'"),
      expected: ['commandApi.startBuild and commandApi.quitApp both invoke quit_app'],
    },
    {
      commands: commands.replace("invoke<never>('quit_app')", 'Promise.resolve(null)'),
      expected: ["commandApi.quitApp is not `(…) => invoke<T>('name', { … })`", noWrapper('quit_app')],
    },
    {
      commands: commands.replace('commandApi', 'api'),
      expected: ['commands.ts: no object `commandApi`', noWrapper('load_project'), noWrapper('quit_app')],
    },
  ]
  for (const c of cases) {
    assert.deepEqual(contractProblems(contract, c.types ?? types, c.commands ?? commands), c.expected)
  }
})

const coreProviders = [
  { key: 'deepseek', baseUrl: 'https://api.deepseek.com', model: 'deepseek-chat' },
  { key: 'custom', baseUrl: '', model: '' },
]

const providers = `
export const AI_PROVIDERS: AiProviderPreset[] = [
  { key: 'deepseek', name: 'DeepSeek', baseUrl: 'https://api.deepseek.com', model: 'deepseek-chat', keyPage: 'x' },
  { key: 'custom', name: '其他', baseUrl: '', model: '', keyPage: '' },
]
`

test('AI provider presets that match the core pass, and each difference is one problem', () => {
  assert.deepEqual(aiProviderProblems(coreProviders, providers), [])
  const cases = [
    {
      text: providers.replace("model: 'deepseek-chat'", "model: 'deepseek-reasoner'"),
      expected: ['AI_PROVIDERS deepseek has model "deepseek-reasoner" but the core uses "deepseek-chat"'],
    },
    {
      text: providers.replace("baseUrl: 'https://api.deepseek.com'", "baseUrl: 'https://api.deepseek.com/v1'"),
      expected: ['AI_PROVIDERS deepseek has baseUrl "https://api.deepseek.com/v1" but the core uses "https://api.deepseek.com"'],
    },
    {
      text: providers.replace("key: 'custom'", "key: 'openai'"),
      expected: ["AI_PROVIDERS offers (deepseek, openai) but the core's presets are (deepseek, custom)"],
    },
    {
      // The first entry is what an unknown provider falls back to on each side.
      text: providers.replace(/\[\n(.*)\n(.*)\n\]/, '[\n$2\n$1\n]'),
      expected: ["AI_PROVIDERS offers (custom, deepseek) but the core's presets are (deepseek, custom)"],
    },
    { text: providers.replace('AI_PROVIDERS', 'PROVIDERS'), expected: ['aiProviders.ts: no array `AI_PROVIDERS`'] },
  ]
  for (const c of cases) assert.deepEqual(aiProviderProblems(coreProviders, c.text), c.expected)
})

const coreEvents = { 'build:log': 'LogLine', 'setup:done': 'boolean', 'endpoints:restored': 'string' }
const events = `
export interface EventPayloads {
  'build:log': LogLine
  'setup:done': boolean
  /** A restore. */
  'endpoints:restored': string
}
`

test('events that match the core pass, and each difference is one problem', () => {
  assert.deepEqual(eventProblems(coreEvents, events), [])
  const cases = [
    {
      text: events.replace("'setup:done': boolean", "'setup:done': SetupDone"),
      expected: ['EventPayloads types setup:done as SetupDone; the core sends boolean'],
    },
    {
      text: events.replace("'build:log'", "'build:line'"),
      expected: ["the core's event build:log is not in EventPayloads", 'EventPayloads lists build:line, which the core never sends'],
    },
    { text: events.replace('EventPayloads', 'Payloads'), expected: ['events.ts: no interface `EventPayloads`'] },
  ]
  for (const c of cases) assert.deepEqual(eventProblems(coreEvents, c.text), c.expected)
})
