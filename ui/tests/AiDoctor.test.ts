import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, settle, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'

const diagnosis = {
  summary: '缺少 Android SDK',
  cause: 'ANDROID_HOME 没有设置',
  isEnvironmentIssue: true,
  codeIssueHint: '',
  steps: [
    { title: '安装 SDK', kind: 'install', item: 'android', command: '', explanation: '装上就好', allowed: true, blockReason: '' },
    { title: '清理缓存', kind: 'command', item: '', command: 'flutter clean', explanation: '清掉旧产物', allowed: true, blockReason: '' },
    { title: '提权安装', kind: 'command', item: '', command: 'sudo gem install x', explanation: '', allowed: false, blockReason: '需要管理员权限，请复制到终端自己执行' },
    { title: '登录 Apple ID', kind: 'manual', item: '', command: 'open -a Xcode', explanation: '在 Xcode 里登录', allowed: false, blockReason: '' },
  ],
}

describe('AI doctor panel', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper
  const failedLog = [
    { line: '$ sdkmanager --licenses', level: 'cmd' },
    { line: 'error: ANDROID_HOME not set', level: 'error' },
  ]

  interface Props {
    context: 'setup' | 'build'
    logs: { line: string; level: string }[]
    targets?: string[]
    projectPath?: string
  }

  async function open(props: Props = { context: 'setup', logs: failedLog }, apiKey = 'sk-1') {
    ;({ host, s } = await freshPage())
    await s.wireEvents()
    s.appStore.settings.ai.apiKey = apiKey
    host.reply('check_env', { os: 'linux' })
    const AiDoctor = (await import('../src/components/AiDoctor.vue')).default
    wrapper = mount(AiDoctor, { props, attachTo: document.body })
  }
  const find = (test: string) => wrapper.find(`[data-test=${test}]`)
  const steps = () => wrapper.findAll('[data-test=step]')
  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])
  const flushLogs = () => vi.advanceTimersByTime(80)

  async function diagnose(reply: unknown = diagnosis) {
    host.reply('ai_diagnose', reply)
    await find('diagnose').trigger('click')
    await flushPromises()
  }

  usePageLifecycle(() => wrapper.unmount())

  it('offers only the way to the settings while no key is set', async () => {
    await open(undefined, '')
    expect(find('diagnose').exists()).toBe(false)
    expect(find('not-configured').text()).toContain('接入 DeepSeek 或通义千问后')
    await find('go-settings').trigger('click')
    expect(s.appStore.page).toBe('settings')
  })

  it.each([
    ['qwen', '', '通义千问'],
    ['custom', 'glm-4', 'glm-4'],
    ['custom', '', '自定义模型'],
    ['unknown', 'x', 'DeepSeek'],
  ])('names the saved provider %s (model "%s") %s', async (provider, model, label) => {
    await open()
    Object.assign(s.appStore.settings.ai, { provider, model })
    await flushPromises()
    expect(find('provider').text()).toBe(label)
  })

  it('sends the failed log and shows each step with its verdict', async () => {
    await open()
    expect(find('provider').text()).toBe('DeepSeek')
    expect(find('diagnose').text()).toBe('AI 诊断报错')
    await diagnose()
    expect(host.callsOf('ai_diagnose')[0].args).toEqual({
      request: {
        context: 'setup',
        targets: [],
        projectPath: '',
        logs: '$ sdkmanager --licenses\nerror: ANDROID_HOME not set',
        previous: '',
      },
    })
    expect(find('verdict').text()).toContain('缺少 Android SDK')
    expect(find('diagnose').text()).toBe('重新诊断')
    const [install, command, blocked, manual] = steps()
    expect(install.find('[data-test=install]').text()).toBe(`安装 ${s.envItemLabels.android}`)
    expect(command.find('[data-test=run]').exists()).toBe(true)
    expect(blocked.find('[data-test=run]').exists()).toBe(false)
    expect(blocked.find('[data-test=command]').text()).toBe('sudo gem install x')
    expect(blocked.find('[data-test=blocked]').text()).toBe('已拦截：需要管理员权限，请复制到终端自己执行')
    expect(blocked.find('[data-test=copy]').exists()).toBe(true)
    expect(manual.find('[data-test=run]').exists()).toBe(false)
    expect(manual.find('[data-test=blocked]').exists()).toBe(false)
    expect(manual.find('[data-test=copy]').exists()).toBe(true)
  })

  it('takes an installation whose end is handled before the start is answered by its outcome', async () => {
    await open()
    await diagnose({ ...diagnosis, steps: diagnosis.steps.slice(0, 1) })
    host.reply('start_setup', async () => {
      host.emit('setup:item', { item: 'android', status: 'success', message: '' })
      host.emit('setup:done', true)
      await settle()
      return null
    })
    await find('run-all').trigger('click')
    await flushPromises()
    expect(steps()[0].classes()).toContain('ok')
    expect(toasts()).toContainEqual(['修复步骤已执行完，可以重新打包试试', 'ok'])
  })

  it('runs the runnable steps in order, stops at a failure and resumes after the successes', async () => {
    await open()
    await diagnose()
    host.reply('start_setup', null)
    host.reply('ai_run_step', null)

    await find('run-all').trigger('click')
    await settle()
    expect(host.callsOf('start_setup')[0].args).toEqual({ items: ['android'] })
    host.emit('setup:item', { item: 'android', status: 'success', message: '' })
    host.emit('setup:done', true)
    await flushPromises()
    expect(host.callsOf('ai_run_step')[0].args).toEqual({ command: 'flutter clean', cwd: '' })
    host.emit('ai:log', { line: 'Deleting build...', level: 'info' })
    host.emit('ai:done', false)
    await flushPromises()

    expect(steps().map((step) => step.classes().filter((c) => c === 'ok' || c === 'fail'))).toEqual([['ok'], ['fail'], [], []])
    expect(toasts()).toContainEqual(['有步骤执行失败，可以点「再诊断一次」让 AI 换个办法', 'error'])
    expect(find('diagnose').text()).toBe('再诊断一次')

    await find('run-all').trigger('click')
    await settle()
    expect(host.callsOf('start_setup')).toHaveLength(1)
    host.emit('ai:done', true)
    await flushPromises()
    expect(host.callsOf('ai_run_step')).toHaveLength(2)
    expect(toasts()).toContainEqual(['修复步骤已执行完，可以重新打包试试', 'ok'])

    flushLogs()
    await diagnose()
    const previous = host.callsOf('ai_diagnose')[1].args.request as { previous: string }
    expect(previous.previous).toMatch(/^上一轮结论：缺少 Android SDK\n执行情况：\n- 清理缓存（flutter clean）：成功\n执行日志：\n/)
    expect(previous.previous).toContain('▶ 清理缓存\n$ flutter clean\nDeleting build...')
    expect(steps()[1].classes()).not.toContain('ok')
  })

  it('records single steps as outcome lines only', async () => {
    await open({ context: 'build', logs: failedLog, targets: ['apk'], projectPath: '/p' })
    await diagnose()
    host.fail('ai_run_step', '已有打包或安装任务正在进行')
    await steps()[1].find('[data-test=run]').trigger('click')
    await flushPromises()
    expect(steps()[1].classes()).toContain('fail')
    expect(host.callsOf('ai_run_step')[0].args).toEqual({ command: 'flutter clean', cwd: '/p' })
    flushLogs()
    await diagnose()
    const request = host.callsOf('ai_diagnose')[1].args.request as { previous: string; targets: string[] }
    expect(request.targets).toEqual(['apk'])
    expect(request.previous).toMatch(/^\n- 清理缓存（flutter clean）：失败\n执行日志：\n/)
    expect(request.previous).toContain('✖ 已有打包或安装任务正在进行')
  })

  it('offers a rebuild on the build page once steps have run', async () => {
    await open({ context: 'build', logs: failedLog })
    await diagnose()
    expect(find('retry').exists()).toBe(false)
    host.reply('ai_run_step', null)
    await steps()[1].find('[data-test=run]').trigger('click')
    await settle()
    host.emit('ai:done', true)
    await flushPromises()
    await find('retry').trigger('click')
    expect(wrapper.emitted('retry')).toHaveLength(1)
  })

  it('tells a code problem apart and keeps the last verdict when a diagnosis fails', async () => {
    await open()
    await diagnose({ summary: 'main.dart 语法错误', cause: '', isEnvironmentIssue: false, codeIssueHint: '', steps: [] })
    expect(find('code-issue').text()).toContain('这是代码或项目配置的问题，不是环境问题。')
    expect(find('code-issue').text()).toContain('请根据日志中的报错位置检查代码')
    host.fail('ai_diagnose', 'AI 返回的格式无法识别，请重试: syntax error')
    await find('diagnose').trigger('click')
    await flushPromises()
    expect(find('error').text()).toBe('AI 返回的格式无法识别，请重试: syntax error')
    expect(find('verdict').text()).toContain('main.dart 语法错误')
    expect(toasts()).toEqual([])
  })
})
