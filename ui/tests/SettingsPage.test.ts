import { describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'

const saved = {
  flutterPath: '/opt/flutter',
  outputDir: '',
  recentProjects: ['/work/shop'],
  projectPrefs: { '/work/shop': { targets: ['apk'] } },
  ai: { provider: 'qwen', apiKey: 'sk-old', baseUrl: 'https://proxy.example/v1', model: 'qwen-max' },
  remote: { host: 'mac.local', user: 'me', port: 22 },
}

describe('Settings page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper
  let stored: typeof saved

  async function open(settings = saved, env: unknown = null) {
    ;({ host, s } = await freshPage())
    s.appStore.settings = structuredClone(settings) as never
    s.appStore.env = env as never
    // The file: a change takes the page's fields over what it holds.
    stored = structuredClone(settings)
    host.reply('change_settings', ({ after }: { after: object }) => {
      stored = { ...stored, ...structuredClone(after) }
      return true
    })
    host.reply('get_settings', () => structuredClone(stored))
    host.reply('check_env', { os: 'linux' })
    const Page = (await import('../src/pages/SettingsPage.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
  }
  const find = (test: string) => wrapper.find(`[data-test=${test}]`)
  const input = (field: string) => wrapper.find(`[data-test=${field}]`)
  const sent = (n = 0) => host.callsOf('change_settings')[n].args as { before: object; after: object }
  const global = ({ recentProjects: _r, projectPrefs: _p, ...rest }: typeof saved) => rest
  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])

  usePageLifecycle(() => wrapper.unmount())

  it('tests the connection with the page\'s changes stored first, as typed', async () => {
    await open()
    host.reply('ai_test', 'qwen-max：连接成功')
    await input('apiKey').setValue(' sk-new ')
    await find('ai-test').trigger('click')
    await flushPromises()
    expect(host.calls.map((call) => call.cmd)).toEqual(['change_settings', 'get_settings', 'ai_test'])
    expect(sent()).toEqual({ before: global(saved), after: global({ ...saved, ai: { ...saved.ai, apiKey: ' sk-new ' } }) })
    expect(toasts()).toEqual([['qwen-max：连接成功', 'ok']])
  })

  it('shows a long answer of the model whole in the success toast', async () => {
    await open()
    const answer = 'gpt-4o：连接成功。我是一个由 OpenAI 训练的大型语言模型，很高兴为你提供帮助，请问有什么可以帮你？'
    host.reply('ai_test', answer)
    await find('ai-test').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([[answer, 'ok']])
  })

  it('follows settings stored elsewhere in every field the person has not changed', async () => {
    await open()
    await input('flutter').setValue('/home/me/flutter')
    await input('model').setValue('qwen-plus')
    const elsewhere = {
      ...saved,
      outputDir: '/dist',
      ai: { provider: 'custom', apiKey: 'sk-b', baseUrl: 'https://ai.example/v1', model: saved.ai.model },
      remote: { host: 'mac-b', user: 'b', port: 0 },
    }
    s.appStore.settings = structuredClone(elsewhere) as never
    await flushPromises()
    const values = ['flutter', 'output', 'provider', 'apiKey', 'baseUrl', 'model', 'remoteHost', 'remotePort'].map(
      (field) => (input(field).element as HTMLInputElement).value,
    )
    expect(values).toEqual(['/home/me/flutter', '/dist', 'custom', 'sk-b', 'https://ai.example/v1', 'qwen-plus', 'mac-b', '22'])

    // The save sends the changed fields against what they were changed from.
    stored = structuredClone(elsewhere)
    await find('save').trigger('click')
    await flushPromises()
    expect(sent()).toEqual({
      before: global(elsewhere),
      after: global({ ...elsewhere, flutterPath: '/home/me/flutter', ai: { ...elsewhere.ai, model: 'qwen-plus' } }),
    })
  })

  it('says so and shows the stored settings when a changed field was changed meanwhile', async () => {
    await open()
    const elsewhere = { ...saved, ai: { ...saved.ai, model: 'qwen-turbo' } }
    host.reply('change_settings', false)
    host.reply('get_settings', structuredClone(elsewhere))
    host.reply('ai_test', 'x')
    await input('model').setValue('qwen-plus')
    await find('ai-test').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_test')).toHaveLength(0)
    expect(toasts()).toEqual([['设置刚在别处改过，页面已换成现在保存的设置，请重新修改后再保存', 'error']])
    expect((input('model').element as HTMLInputElement).value).toBe('qwen-turbo')

    // Shown again, the field counts as unchanged: the next save keeps it.
    host.reply('change_settings', true)
    await input('flutter').setValue('/sdk')
    await find('save').trigger('click')
    await flushPromises()
    expect(sent(1).after).toEqual(global({ ...elsewhere, flutterPath: '/sdk' }))
  })

  it('shows the failure of the test as the back end words it', async () => {
    await open()
    host.fail('ai_test', 'API Key 无效或没有权限（401）：invalid key')
    await find('ai-test').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['API Key 无效或没有权限（401）：invalid key', 'error']])
  })

  it('does not test when the save fails', async () => {
    await open()
    host.fail('change_settings', '保存 AI 密钥失败: locked')
    host.reply('ai_test', 'x')
    await find('ai-test').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_test')).toHaveLength(0)
    expect(toasts()).toEqual([['保存 AI 密钥失败: locked', 'error']])
  })

  it('cannot test with an empty key field, even with a saved key, and says why', async () => {
    await open()
    expect(find('ai-test').attributes('disabled')).toBeUndefined()
    expect(find('ai-test-needs-key').classes()).toContain('reserved')
    await input('apiKey').setValue('')
    expect(find('ai-test').attributes('disabled')).toBeDefined()
    expect(find('ai-test-needs-key').classes()).not.toContain('reserved')
    expect(find('ai-test-needs-key').text()).toBe('填好 API Key 才能测试连接')
  })

  it('empties address and model when the provider changes, and shows the new defaults', async () => {
    await open()
    expect(input('baseUrl').attributes('placeholder')).toBe('https://dashscope.aliyuncs.com/compatible-mode/v1')
    await input('provider').setValue('deepseek')
    expect((input('baseUrl').element as HTMLInputElement).value).toBe('')
    expect((input('model').element as HTMLInputElement).value).toBe('')
    expect(input('model').attributes('placeholder')).toBe('deepseek-chat')
    expect(find('model-field').find('.hint .steady > :not(.idle)').text()).toContain('留空使用默认（deepseek-chat）')
    await find('key-page').trigger('click')
    await flushPromises()
    expect(host.opened).toEqual([{ action: 'openUrl', target: 'https://platform.deepseek.com/api_keys' }])

    await input('provider').setValue('custom')
    expect(find('model-field').find('.hint .steady > :not(.idle)').text()).toBe('自定义服务商没有默认模型，请填写服务商提供的模型名称')
    expect(find('key-page').exists()).toBe(false)
  })

  it('saves the paths, reloads settings and environment', async () => {
    await open()
    host.reply('check_env', { os: 'linux', flutterPath: '/home/me/flutter/bin/flutter' })
    host.dialogAnswers.push('/home/me/flutter', null)
    await find('pick-flutter').trigger('click')
    await flushPromises()
    await find('pick-output').trigger('click')
    await flushPromises()
    expect(host.dialogs.map((d) => d.options)).toEqual([
      { directory: true, title: '选择 Flutter SDK 目录' },
      { directory: true, title: '选择默认输出目录' },
    ])
    await find('save').trigger('click')
    await flushPromises()
    expect(host.calls.map((call) => call.cmd)).toEqual(['change_settings', 'get_settings', 'check_env'])
    expect(sent().after).toMatchObject({ flutterPath: '/home/me/flutter', outputDir: '' })
    expect(s.appStore.settings.flutterPath).toBe('/home/me/flutter')
    expect(s.appStore.env).toEqual({ os: 'linux', flutterPath: '/home/me/flutter/bin/flutter' })
    expect(toasts()).toEqual([['设置已保存', 'ok']])
  })

  it('checks the environment again on a save, forgetting what a failed installation said', async () => {
    await open()
    s.setupStore.items = { flutter: { status: 'failed', message: '下载失败：连接超时' } }
    host.reply('check_env', { os: 'linux', flutterPath: '/home/me/flutter/bin/flutter' })
    await input('flutter').setValue('/home/me/flutter')
    await find('save').trigger('click')
    await flushPromises()
    expect(s.appStore.env).toEqual({ os: 'linux', flutterPath: '/home/me/flutter/bin/flutter' })
    expect(s.setupStore.items).toEqual({})
  })

  it('saves a Flutter folder that holds no Flutter, and says none was found there', async () => {
    await open()
    await input('flutter').setValue(' /home/me/empty ')
    await find('save').trigger('click')
    await flushPromises()
    expect(sent().after).toMatchObject({ flutterPath: ' /home/me/empty ' })
    expect(toasts()).toEqual([
      ['设置已保存，但「/home/me/empty」里没有找到 Flutter（应含有 bin/flutter），请检查 Flutter SDK 路径或留空自动检测', 'error'],
    ])
  })

  it('shows the detected environment', async () => {
    await open(saved, { os: 'macos', flutterPath: '/f/bin/flutter', flutterVersion: '', keytool: '', androidSdk: '/sdk', xcode: '15.2', cocoapods: '' })
    expect(find('env-card').findAll('.kv > span').map((cell) => cell.text())).toEqual([
      '系统', 'macos', 'Flutter', '/f/bin/flutter', '版本', '-', 'keytool', '未找到',
      'Android SDK', '/sdk', 'Xcode', '15.2', 'CocoaPods', '未找到',
    ])
    expect(input('flutter').attributes('placeholder')).toBe('/f/bin/flutter')
    const paths = find('env-card').findAll('[data-test=path-text]')
    expect(paths.map((path) => [path.attributes('title'), path.find('.path-tail').text()])).toEqual([
      ['/f/bin/flutter', '/f/bin/flutter'],
      ['/sdk', '/sdk'],
    ])
  })

  it('opens the agreement read-only and the maker\'s site', async () => {
    await open()
    expect(find('agreement').exists()).toBe(false)
    s.agreementStore.data = { title: '用户协议', content: '正文', version: '1' }
    await flushPromises()
    await find('agreement').trigger('click')
    expect(s.agreementStore.viewing).toBe(true)
    await find('site').trigger('click')
    await flushPromises()
    expect(host.opened).toEqual([{ action: 'openUrl', target: 'https://www.kestrin.example' }])
  })

  describe('remote Mac card', () => {
    const mac = { macos: '14.5', flutter: 'Flutter 3.24.5', xcode: 'Xcode 15.4', cocoapods: '1.15.2' }
    const value = (field: string) => (input(field).element as HTMLInputElement).value

    it('checks with the saved record: trimmed names, an empty port as 22', async () => {
      await open()
      let answer!: (result: unknown) => void
      host.reply('remote_check', () => new Promise((resolve) => (answer = resolve)))
      await input('remoteHost').setValue(' 192.168.1.20 ')
      await input('remoteUser').setValue(' kestrin\t')
      await input('remotePort').setValue('')
      await find('remote-check').trigger('click')
      await flushPromises()
      expect(host.calls.map((call) => call.cmd)).toEqual(['change_settings', 'get_settings', 'remote_check'])
      const record = { host: '192.168.1.20', user: 'kestrin', port: 22 }
      expect(sent().after).toEqual(global({ ...saved, remote: record }))
      expect(host.callsOf('remote_check')[0].args).toEqual({ remote: record })
      // One remote action at a time.
      for (const button of ['remote-check', 'remote-authorize', 'remote-key']) {
        expect(find(button).attributes('disabled')).toBeDefined()
      }
      expect(find('remote-check').find('.spin').exists()).toBe(true)

      answer({ ...mac, flutter: '', cocoapods: '' })
      await flushPromises()
      expect(find('remote-result').findAll('.remote-pair').map((pair) => pair.text())).toEqual([
        'macOS 14.5', 'Flutter 未安装', 'Xcode Xcode 15.4', 'CocoaPods 未安装',
      ])
      expect(find('remote-result').findAll('.missing')).toHaveLength(2)
      expect(toasts()).toEqual([['连接成功，但这台 Mac 还缺 Flutter、CocoaPods', 'info']])
      expect(find('remote-check').attributes('disabled')).toBeUndefined()
    })

    it('says a complete Mac is ready, and a failed check clears the old result', async () => {
      await open()
      host.reply('remote_check', mac)
      await find('remote-check').trigger('click')
      await flushPromises()
      expect(toasts()).toEqual([['连接成功，可以打包 iOS 了', 'ok']])
      expect(find('remote-result').text()).not.toContain('未安装')

      host.fail('remote_check', 'Mac 拒绝连接：请在 Mac 的「系统设置 → 通用 → 共享」里打开「远程登录」')
      await find('remote-check').trigger('click')
      await flushPromises()
      expect(find('remote-result').exists()).toBe(false)
      expect(toasts().at(-1)).toEqual(['Mac 拒绝连接：请在 Mac 的「系统设置 → 通用 → 共享」里打开「远程登录」', 'error'])
    })

    it('shows a saved port of 0 as 22 and does not check when the save is refused', async () => {
      await open({ ...saved, remote: { host: 'mac.local', user: 'me', port: 0 } })
      expect(value('remotePort')).toBe('22')
      await input('remotePort').setValue('2222')
      host.fail('change_settings', '设置文件无法写入')
      host.reply('remote_check', mac)
      await find('remote-check').trigger('click')
      await flushPromises()
      expect(sent().after).toMatchObject({ remote: { port: 2222 } })
      expect(host.callsOf('remote_check')).toHaveLength(0)
      expect(toasts()).toEqual([['设置文件无法写入', 'error']])
    })

    it.each(['70000', '65536', '0', '0x10', '1e3', '-1', '22a', '２２'])(
      'refuses the port %j with a Chinese sentence before anything is saved',
      async (typed) => {
        await open()
        await input('remotePort').setValue(typed)
        expect(find('port-error').text()).toBe('SSH 端口要填 1 到 65535 之间的数字')
        expect(find('port-error').classes()).not.toContain('reserved')
        host.reply('remote_check', mac)
        for (const button of ['remote-check', 'save']) await find(button).trigger('click')
        await flushPromises()
        expect(host.callsOf('change_settings')).toHaveLength(0)
        expect(host.callsOf('remote_check')).toHaveLength(0)
        expect(toasts()).toEqual([
          ['SSH 端口要填 1 到 65535 之间的数字', 'error'],
          ['SSH 端口要填 1 到 65535 之间的数字', 'error'],
        ])
      },
    )

    it.each([
      ['', 22],
      ['1', 1],
      ['65535', 65535],
      [' 2222 ', 2222],
    ])('saves the port %j as %i', async (typed, port) => {
      await open()
      await input('remotePort').setValue(typed)
      expect(find('port-error').classes()).toContain('reserved')
      await find('save').trigger('click')
      await flushPromises()
      expect(sent().after).toMatchObject({ remote: { port } })
    })

    it('needs a host and a user to check or authorize, but not to copy the key', async () => {
      await open({ ...saved, remote: { host: '', user: 'me', port: 22 } })
      expect(find('remote-check').attributes('disabled')).toBeDefined()
      expect(find('remote-authorize').attributes('disabled')).toBeDefined()
      expect(find('remote-key').attributes('disabled')).toBeUndefined()
      // Blanks are left to the back end to refuse.
      await input('remoteHost').setValue('  ')
      expect(find('remote-check').attributes('disabled')).toBeUndefined()

      host.reply('remote_public_key', 'ssh-ed25519 AAAAC3Nza kestrinnet-builder')
      await find('remote-key').trigger('click')
      await flushPromises()
      expect(host.calls.map((call) => call.cmd)).toEqual(['change_settings', 'get_settings', 'remote_public_key'])
      expect(find('public-key').text()).toBe('ssh-ed25519 AAAAC3Nza kestrinnet-builder')
      expect(toasts()).toEqual([['已复制', 'ok']])
    })

    it('says before the copy where the key pair lies and that copying makes a missing one', async () => {
      await open()
      expect(find('key-hint').text()).toBe(
        '复制的是本机用户目录下 .ssh/id_ed25519.pub 里的公钥；还没有这对密钥时，会先在那里新建一对（私钥 id_ed25519，公钥 id_ed25519.pub）。',
      )
    })

    it('opens the key login console with the saved record', async () => {
      await open()
      host.reply('remote_authorize', null)
      await find('remote-authorize').trigger('click')
      await flushPromises()
      expect(host.callsOf('remote_authorize')[0].args).toEqual({ remote: saved.remote })
      expect(toasts()).toEqual([['已打开命令行窗口，在里面输入一次 Mac 的登录密码', 'info']])
    })

    it('tells a Mac user the card is for Windows', async () => {
      await open(saved, { os: 'linux' })
      expect(find('remote-on-mac').exists()).toBe(false)
      wrapper.unmount()
      await open(saved, { os: 'macos' })
      expect(find('remote-on-mac').text()).toContain('当前电脑就是 Mac')
    })
  })
})
