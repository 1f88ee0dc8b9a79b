import { describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { freshPage, type FakeHost, type Stores, usePageLifecycle } from './fakeHost'
import { androidInfo, androidSigning, projectInfo } from './records'
import type { AndroidSigning } from '../src/stores/types'
import { formatCertificateDate } from '../src/stores/format'
import { PASSWORD_ALPHABET, keystoreRequest, newKeystoreForm, randomPassword, validityYears } from '../src/pages/Signing.model'

const signing = androidSigning

const project = (signingRecord: AndroidSigning | null = signing()) =>
  projectInfo({
    path: '/work/shop',
    pubName: 'shop',
    appName: 'Shop',
    versionName: '1.0.0',
    buildNumber: '1',
    platforms: ['android'],
    android: signingRecord && androidInfo({ applicationId: 'com.example.shop', signing: signingRecord }),
  })

const info = (overrides: Record<string, unknown> = {}) => ({
  storeFile: '/work/shop/android/app/shop.jks',
  alias: 'upload',
  aliases: ['upload'],
  md5: 'AA:BB',
  md5Plain: 'aabb',
  sha1: '11:22',
  sha256: '33:44',
  owner: 'CN=upload',
  validFrom: 'Mon Jan 01 00:00:00 UTC 2024',
  validUntil: 'Sat Dec 08 00:00:00 UTC 2123',
  ...overrides,
})

describe('the keystore form', () => {
  it('starts with the keystore in android/app named after the project, also on Windows', () => {
    expect(newKeystoreForm('/work/shop', 'shop').output).toBe('/work/shop/android/app/shop.jks')
    expect(newKeystoreForm('D:\\apps\\shop', 'shop').output).toBe('D:\\apps\\shop\\android\\app\\shop.jks')
  })

  it('draws 16 characters from the alphabet without look-alikes', () => {
    const values = new Uint32Array([0, 55, 56, 8, 13, 4294967295, 22, 23, 24, 49, 50, 51, 7, 1, 2, 3])
    const source = { getRandomValues: (array: Uint32Array) => array.set(values) ?? array } as unknown as Crypto
    const password = randomPassword(source)
    expect(password).toHaveLength(16)
    expect(password.startsWith('A9A')).toBe(true)
    for (let i = 0; i < 50; i++) expect(randomPassword()).toMatch(/^[A-HJ-NP-Za-km-np-z2-9]{16}$/)
    expect(PASSWORD_ALPHABET).toHaveLength(56)
  })

  it('sends the fields as typed with the checked validity', () => {
    const form = { ...newKeystoreForm('/p', 'shop'), cn: ' Shop ' }
    expect(keystoreRequest(form, 30)).toMatchObject({ cn: ' Shop ', validityYears: 30, storeType: 'PKCS12', c: 'CN' })
  })

  // An emptied number box holds '' (v-model.number); the back end would
  // refuse anything but a whole number as a type error.
  it.each([
    [100, 100],
    [1, 1],
    ['', null],
    [0, null],
    [101, null],
    [2.5, null],
    [-3, null],
    ['25', null],
  ])('takes the validity %j as %j', (typed, years) => {
    expect(validityYears(typed)).toBe(years)
  })
})

// The calendar day of a moment in this machine's time zone.
const localDay = (ms: number) => {
  const date = new Date(ms)
  return [date.getFullYear(), date.getMonth() + 1, date.getDate()].map((n) => String(n).padStart(2, '0')).join('-')
}

describe('certificate dates', () => {
  it('shows keytool\'s UTC dates as local calendar days, anything else as it is', () => {
    expect(formatCertificateDate('Fri May 17 09:32:32 UTC 2019')).toBe(localDay(Date.UTC(2019, 4, 17, 9, 32, 32)))
    expect(formatCertificateDate('Sun Dec 31 23:59:59 GMT 2023')).toBe(localDay(Date.UTC(2023, 11, 31, 23, 59, 59)))
    expect(formatCertificateDate('Fri May 17 09:32:32 CST 2019')).toBe('Fri May 17 09:32:32 CST 2019')
    expect(formatCertificateDate('')).toBe('')
  })
})

describe('Signing page', () => {
  let host: FakeHost
  let s: Stores
  let wrapper: VueWrapper

  async function open(record: AndroidSigning | null = signing(), current: unknown = null) {
    ;({ host, s } = await freshPage())
    host.reply('project_keystore_info', current)
    s.appStore.project = project(record)
    const Page = (await import('../src/pages/Signing.vue')).default
    wrapper = mount(Page, { attachTo: document.body })
    await flushPromises()
  }
  const find = (test: string) => wrapper.find(`[data-test=${test}]`)
  const toasts = () => s.toastStore.toasts.map((t) => [t.text, t.type])

  usePageLifecycle(() => wrapper.unmount())

  it('shows only a warning for a project without an android folder', async () => {
    await open(null)
    expect(find('no-android').text()).toBe('这个项目没有 android 目录')
    expect(find('tab-new').exists()).toBe(false)
    expect(host.callsOf('project_keystore_info')).toHaveLength(0)
  })

  it('reads the configured keystore and lists its fingerprints', async () => {
    await open(signing({ keyProperties: true, gradlePatched: true, storeFile: '/k.jks', storeFileExists: true }), info())
    expect(find('current-state').text()).toBe('已配置')
    expect(wrapper.findAll('[data-test=fp-value]').map((v) => v.text())).toEqual([
      'upload', 'AA:BB', 'aabb', '11:22', '33:44', 'CN=upload',
      `${localDay(Date.UTC(2024, 0, 1))} ~ ${localDay(Date.UTC(2123, 11, 8))}`,
    ])
    // A fingerprint's line may break only between its bytes.
    const md5 = wrapper.findAll('[data-test=fp-value]')[1].element.innerHTML
    expect(md5.replace(/<!--.*?-->|<(?!wbr)[^>]*>/g, '').replace(/<wbr[^>]*>/g, '|')).toBe('AA:|BB')
    await find('reveal').trigger('click')
    expect(host.opened).toEqual([{ action: 'revealItemInDir', target: '/k.jks' }])
  })

  it('explains a key.properties the Gradle file does not use, and a failed read', async () => {
    ;({ host, s } = await freshPage())
    host.fail('project_keystore_info', '密钥库密码错误')
    s.appStore.project = project(signing({ keyProperties: true, storeFile: '/k.jks', storeFileExists: true }))
    wrapper = mount((await import('../src/pages/Signing.vue')).default, { attachTo: document.body })
    await flushPromises()
    expect(find('current-state').text()).toBe('未配置')
    expect(find('read-error').text()).toBe('读取签名失败：密钥库密码错误')
    expect(find('not-patched').text()).toContain('有 android/key.properties，但 build.gradle 还没用上它')
  })

  it('says a release build fails when the keystore the Gradle file signs with is gone', async () => {
    ;({ host, s } = await freshPage())
    host.fail('project_keystore_info', '签名文件不存在: /gone.jks')
    s.appStore.project = project(signing({ keyProperties: true, gradlePatched: true, storeFile: '/gone.jks' }))
    wrapper = mount((await import('../src/pages/Signing.vue')).default, { attachTo: document.body })
    await flushPromises()
    expect(find('current-state').text()).toBe('未配置')
    expect(find('read-error').text()).toBe(
      '读取签名失败：签名文件不存在: /gone.jks build.gradle 用这个签名文件签 release 包，打 release 包会失败。',
    )
  })

  // What a release build does today: signs with the debug key when nothing
  // is set up, fails when the Gradle file reads a properties file that is gone.
  it.each([
    [
      'nothing set up',
      {},
      'unsigned',
      '项目还没有配置 release 签名，现在打的包是 debug 签名，不能上架应用商店，覆盖安装也会出问题。在下面生成一个新签名或者导入已有的。',
    ],
    [
      'the Gradle file reading a missing android/key.properties',
      { gradlePatched: true },
      'properties-missing',
      'build.gradle 已配置 release 签名，但它读取的 android/key.properties 不存在，打 release 包会失败。' +
        '在下面生成一个新签名或者导入已有的，就会写入这个文件。',
    ],
    [
      'the Gradle file taking the release signing only while android/key.properties exists',
      { gradlePatched: true, debugFallback: true },
      'unsigned',
      '项目还没有配置 release 签名，现在打的包是 debug 签名，不能上架应用商店，覆盖安装也会出问题。在下面生成一个新签名或者导入已有的。',
    ],
    [
      'the Gradle file reading a missing file of its own',
      { gradlePatched: true, keyPropertiesFile: 'android/app/signing.properties' },
      'properties-missing',
      'build.gradle 已配置 release 签名，但它读取的 android/app/signing.properties 不存在，打 release 包会失败。',
    ],
  ])('says what a release build signs with: %s', async (_case, record, shown, text) => {
    await open(signing(record))
    expect(find('current-state').text()).toBe('未配置')
    expect(['unsigned', 'properties-missing'].filter((test) => find(test).exists())).toEqual([shown])
    expect(find(shown).text()).toBe(text)
    expect(host.callsOf('project_keystore_info')).toHaveLength(0)
  })

  it('names the properties file the release build signs from', async () => {
    const own = signing({
      keyPropertiesFile: 'android/app/key.properties', keyProperties: true, gradlePatched: true, storeFile: '/k.jks',
      storeFileExists: true,
    })
    await open(own, info())
    expect(find('current-state').text()).toBe('已配置')
    expect(find('properties-file').text()).toBe('release 签名读取自 android/app/key.properties')
    const shown = find('properties-file').find('[data-test=path-text]')
    expect([shown.attributes('title'), shown.find('.path-tail').text()]).toEqual(['android/app/key.properties', 'app/key.properties'])
  })

  // Applying writes android/key.properties, which such a project does not
  // read: the core refuses, so the page does not offer it.
  it('offers no apply to a project that signs from its own properties file', async () => {
    const own = signing({
      keyPropertiesFile: 'android/app/key.properties', keyProperties: true, gradlePatched: true, storeFile: '/k.jks',
      storeFileExists: true,
    })
    await open(own, info())
    expect(find('own-signing').text()).toBe(
      '这个项目的 Gradle 从 android/app/key.properties 读取 release 签名，这里只会写 android/key.properties，' +
        '所以不能自动配置到项目。可以照常生成或读取签名，再把信息填进 android/app/key.properties。',
    )
    const apply = find('apply').element as HTMLInputElement
    expect([apply.checked, apply.disabled]).toEqual([false, true])
    host.reply('generate_keystore', info())
    await find('password').setValue('secret1')
    await find('confirm').setValue('secret1')
    await find('generate').trigger('click')
    await flushPromises()
    expect(host.callsOf('generate_keystore')).toHaveLength(1)
    expect(host.callsOf('apply_signing')).toHaveLength(0)

    await find('tab-import').trigger('click')
    host.dialogAnswers.push('/keys/old.jks')
    await find('pick-store-file').trigger('click')
    await flushPromises()
    await find('store-password').setValue('oldpass')
    host.reply('keystore_info', info())
    await find('read').trigger('click')
    await flushPromises()
    expect(find('apply-import').attributes('disabled')).toBeDefined()
  })

  it('offers apply to a project that signs from android/key.properties or not at all', async () => {
    for (const record of [signing(), signing({ keyProperties: true, gradlePatched: true, storeFile: '/k.jks' })]) {
      await open(record, info())
      expect(find('own-signing').exists()).toBe(false)
      const apply = find('apply').element as HTMLInputElement
      expect([apply.checked, apply.disabled]).toEqual([true, false])
      wrapper.unmount()
    }
  })

  it('checks the password before sending anything', async () => {
    await open()
    await find('password').setValue('12345')
    await find('generate').trigger('click')
    await find('password').setValue('123456')
    await find('confirm').setValue('123457')
    await find('generate').trigger('click')
    expect(toasts()).toEqual([
      ['密码至少 6 位', 'error'],
      ['两次输入的密码不一致', 'error'],
    ])
    expect(host.callsOf('generate_keystore')).toHaveLength(0)
  })

  it('generates, applies with the generated alias and reloads the project', async () => {
    await open()
    const signed = project(signing({ keyProperties: true, gradlePatched: true, storeFile: '/k', storeFileExists: true }))
    host.reply('generate_keystore', info())
    host.reply('apply_signing', ['已写入 android/key.properties', '已配置 release 签名 → android/app/build.gradle.kts'])
    host.reply('load_project', signed)
    host.reply('project_keystore_info', info())

    await find('random').trigger('click')
    const password = (find('password').element as HTMLInputElement).value
    expect((find('confirm').element as HTMLInputElement).value).toBe(password)
    await find('generate').trigger('click')
    await flushPromises()

    expect(host.callsOf('generate_keystore')[0].args.request).toMatchObject({
      output: '/work/shop/android/app/shop.jks', alias: 'upload', password, validityYears: 100, storeType: 'PKCS12',
    })
    expect(host.callsOf('apply_signing')[0].args).toEqual({
      path: '/work/shop', storeFile: '/work/shop/android/app/shop.jks', alias: 'upload',
      storePassword: password, keyPassword: password,
    })
    expect(find('current-state').text()).toBe('已配置')
    expect(find('results').text()).toContain('已写入 android/key.properties')
    expect(toasts().map(([text]) => text)).toEqual([
      '已生成随机密码，请务必记下来', '签名文件已生成', '已配置到项目，release 包将使用这个签名',
    ])
  })

  it('checks an emptied validity on the page and sends nothing', async () => {
    await open()
    await find('password').setValue('secret1')
    await find('confirm').setValue('secret1')
    await find('validity').setValue('')
    await find('generate').trigger('click')
    await flushPromises()
    expect(host.callsOf('generate_keystore')).toHaveLength(0)
    expect(toasts()).toEqual([['有效期要填 1 到 100 之间的整数（年），例如 100', 'error']])
  })

  it('says on its button what runs while keytool works', async () => {
    await open()
    const pending: Record<string, (answer: unknown) => void> = {}
    const held = (cmd: string) => () => new Promise((resolve) => (pending[cmd] = resolve))
    host.reply('generate_keystore', held('generate_keystore'))
    host.reply('apply_signing', held('apply_signing'))
    host.reply('load_project', project())
    await find('password').setValue('secret1')
    await find('confirm').setValue('secret1')
    await find('generate').trigger('click')
    await flushPromises()
    expect(find('generate').text()).toBe('正在生成密钥库…')
    pending.generate_keystore(info())
    await flushPromises()
    expect(find('generate').text()).toBe('正在配置到项目…')
    pending.apply_signing(['已写入 android/key.properties'])
    await flushPromises()
    expect(find('generate').text()).toBe('生成签名')
  })

  it('leaves the project alone when automatic configuration is off', async () => {
    await open()
    host.reply('generate_keystore', info())
    await find('password').setValue('secret1')
    await find('confirm').setValue('secret1')
    await find('apply').setValue(false)
    await find('generate').trigger('click')
    await flushPromises()
    expect(host.callsOf('apply_signing')).toHaveLength(0)
    expect(wrapper.findAll('[data-test=fingerprints]')).toHaveLength(1)
  })

  it('imports a keystore with two keys and applies it with the store password for the key', async () => {
    await open()
    await find('tab-import').trigger('click')
    await find('read').trigger('click')
    expect(toasts()).toEqual([['请选择文件并输入密码', 'info']])

    host.dialogAnswers.push('/keys/old.jks')
    await find('pick-store-file').trigger('click')
    await flushPromises()
    await find('store-password').setValue('oldpass')
    host.reply('keystore_info', info({ alias: 'first', aliases: ['first', 'second'] }))
    expect(find('apply-import').attributes('disabled')).toBeDefined()
    await find('read').trigger('click')
    await flushPromises()
    expect(host.callsOf('keystore_info')[0].args).toEqual({ storeFile: '/keys/old.jks', password: 'oldpass', alias: '' })
    expect(find('import-alias').element.tagName).toBe('SELECT')
    expect((find('import-alias').element as HTMLSelectElement).value).toBe('first')

    host.reply('apply_signing', ['已写入 android/key.properties'])
    host.reply('load_project', project())
    await find('apply-import').trigger('click')
    await flushPromises()
    expect(host.callsOf('apply_signing')[0].args).toEqual({
      path: '/work/shop', storeFile: '/keys/old.jks', alias: 'first', storePassword: 'oldpass', keyPassword: '',
    })

    host.dialogAnswers.push('/keys/other.jks')
    await find('pick-store-file').trigger('click')
    await flushPromises()
    expect(find('apply-import').attributes('disabled')).toBeDefined()
  })

  it('shows the spinner in the button pressed while the others wait', async () => {
    await open()
    await find('tab-import').trigger('click')
    await find('store-file').setValue('/keys/old.jks')
    await find('store-password').setValue('oldpass')
    let answer!: (value: unknown) => void
    host.reply('keystore_info', () => new Promise((resolve) => (answer = resolve)))
    await find('read').trigger('click')
    const spinning = () => ['read', 'apply-import'].filter((button) => find(button).find('.spin').exists())
    expect(spinning()).toEqual(['read'])
    expect(find('apply-import').attributes('disabled')).toBeDefined()
    answer(info())
    await flushPromises()
    expect(spinning()).toEqual([])
    expect(find('read').attributes('disabled')).toBeUndefined()
  })

  it('keeps each tab as typed and runs one keystore action at a time across both', async () => {
    await open()
    let answer!: (value: unknown) => void
    host.reply('generate_keystore', () => new Promise((resolve) => (answer = resolve)))
    await find('password').setValue('secret1')
    await find('confirm').setValue('secret1')
    await find('apply').setValue(false)
    await find('generate').trigger('click')
    await find('tab-import').trigger('click')
    await find('store-file').setValue('/keys/old.jks')
    expect(find('read').attributes('disabled')).toBeDefined()
    answer(info())
    await flushPromises()
    expect(find('read').attributes('disabled')).toBeUndefined()
    await find('tab-new').trigger('click')
    expect((find('password').element as HTMLInputElement).value).toBe('secret1')
    await find('tab-import').trigger('click')
    expect((find('store-file').element as HTMLInputElement).value).toBe('/keys/old.jks')
  })

  it('drops the imported info when reading fails', async () => {
    await open()
    await find('tab-import').trigger('click')
    await find('store-file').setValue('/keys/old.jks')
    await find('store-password').setValue('wrong')
    host.fail('keystore_info', '密钥库密码错误')
    await find('read').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual([['密钥库密码错误', 'error']])
    expect(find('apply-import').attributes('disabled')).toBeDefined()
  })
})
