// The contract check itself: each kind of drift between interface and core
// is reported, and an interface that matches passes.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { contractProblems } from './command_contract.mjs'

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

test('an interface that matches the core passes, wrappers ahead of the core included', () => {
  assert.deepEqual(contractProblems(contract, types, commands), [])
})

test('each kind of drift is one problem', () => {
  const cases = [
    [types.replace('appName', 'applicationName'), commands, [
      'types.ts ProjectInfo lacks the core\'s fields: appName',
      'types.ts ProjectInfo has fields the core does not send: applicationName',
    ]],
    [types.replace('icon: string | null', 'icon: string | null\n  [field: string]: unknown'), commands, [
      'types.ts ProjectInfo has an index signature; declare its fields',
    ]],
    [types.replace('ProjectInfo', 'Project'), commands, ['the core\'s record ProjectInfo has no interface in types.ts']],
    [types, commands.replace("'load_project'", "'open_project'"), ['the core\'s command load_project has no wrapper in commandApi']],
    [types, commands.replace('{ path }', '{ folder: path }'), ['commandApi.loadProject takes (path) but sends { folder }']],
    [types, commands.replace('(request: BuildRequest) => invoke<null>', '(request: unknown) => invoke<null>'), [
      'commandApi.startBuild is typed with unknown or any',
    ]],
    [types, commands.replace('invoke<ProjectInfo>', 'invoke<any>'), ['commandApi.loadProject is typed with unknown or any']],
    [types, commands.replace("'start_build'", "'quit_app'"), ['commandApi.startBuild and commandApi.quitApp both invoke quit_app']],
    [types, commands.replace("quitApp: () => invoke<never>('quit_app')", 'quitApp: () => Promise.resolve(null)'), [
      'commandApi.quitApp is not `(…) => invoke<T>(\'name\', { … })`',
      'the core\'s command quit_app has no wrapper in commandApi',
    ]],
    [types, commands.replace('commandApi', 'api'), [
      'commands.ts: no object `commandApi`',
      'the core\'s command load_project has no wrapper in commandApi',
      'the core\'s command quit_app has no wrapper in commandApi',
    ]],
  ]
  for (const [typesText, commandsText, expected] of cases) {
    assert.deepEqual(contractProblems(contract, typesText, commandsText), expected)
  }
})
