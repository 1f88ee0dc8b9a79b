// The window, the bridge between page and core, and what the host refuses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram } from './rig.mjs';

describe('the program window', () => {
  let program;
  before(async () => {
    program = await startProgram({ eventBurst: 20000 });
  });
  after(async () => {
    await program?.stop();
  });

  test('has the configured title and size; the document keeps its own title', async () => {
    assert.equal(await program.driver.getTitle(), 'Kestrin网');
    const window = await program.window();
    assert.deepEqual(
      { title: window.title, width: window.width, height: window.height },
      { title: 'Kestrin网 · Flutter 一键打包', width: 1180, height: 780 },
    );
    assert.deepEqual({ minWidth: window.minWidth, minHeight: window.minHeight }, { minWidth: 980, minHeight: 640 });
    // The shell as a person first sees it, for review with its Chinese text.
    await program.waitFor(
      () => program.bridge("await document.fonts.ready; return document.querySelector('#app').children.length > 0;"),
      'the interface to mount',
    );
    await program.screenshot('shell-default-size');
  });

  test('serves the embedded interface on its own scheme and nothing else', async () => {
    assert.equal(await program.driver.getCurrentUrl(), 'ks://app/index.html');
    const missing = await program.bridge(
      "return fetch('/no-such-file.js').then((r) => 'status ' + r.status, () => 'refused');",
    );
    assert.notEqual(missing, 'status 200');
  });

  test('commands reach the core and answer with their JSON value', async () => {
    const settings = await program.invoke('get_settings');
    assert.equal(settings.ok, true);
    assert.deepEqual(Object.keys(settings.value).sort(), ['ai', 'flutterPath', 'outputDir', 'projectPrefs', 'recentProjects', 'remote']);
    assert.equal(settings.value.ai.provider, 'deepseek');
    // A wrong argument shape is refused before the handler runs.
    const refused = await program.invoke('remove_recent', { path: 5 });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^invalid args `path` for command `remove_recent`: /);
  });

  test('a command name outside the table is refused with the host text', async () => {
    for (const name of ['no_such_command', 'QUIT_APP', 'quit_app ']) {
      assert.deepEqual(await program.invoke(name, {}), { ok: false, error: `Command ${name} not found` });
    }
  });

  test('core events reach the page, every one and in order', async () => {
    await program.bridge(`
      window.__lines = [];
      ks.onEvent((name, payload) => { if (name === 'build:log') window.__lines.push(payload); });`);
    program.burstEvents();
    await program.waitFor(
      async () => (await program.driver.executeScript('return window.__lines.length')) >= 20000,
      'all events',
    );
    const check = await program.driver.executeScript(`
      return window.__lines.length === 20000 &&
        window.__lines.every((p, i) => p.line === 'test line ' + i && p.level === 'info' &&
                                        Object.keys(p).join() === 'line,level');`);
    assert.equal(check, true);
    // The page still answers at once after the flood.
    assert.equal(await program.bridge('return 1 + 1;'), 2);
  });

  test('the opener opens only http, https, mailto and tel URLs', async () => {
    const cases = [
      ['https://example.com/login?ticket=1', true],
      ['http://127.0.0.1:8080/x', true],
      ['HTTPS://example.com/', true],
      ['mailto:team@example.com', true],
      ['tel:+86-10-1234', true],
      ['file:///etc/passwd', false],
      ['ftp://example.com/file', false],
      ['javascript:alert(1)', false],
      ['https://example.com/\nrm -rf', false],
    ];
    for (const [url, allowed] of cases) {
      const outcome = await program.bridge(
        "return ks.opener('openUrl', args[0]).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));",
        url,
      );
      assert.deepEqual(outcome, allowed ? { ok: true, v: null } : { ok: false, e: `Not allowed to open url ${url}` }, url);
    }
    const logged = (await program.openerCalls()).map((call) => call.target);
    assert.deepEqual(logged, cases.filter(([, allowed]) => allowed).map(([url]) => url));
  });

  test('the opener opens and reveals absolute paths only', async () => {
    const run = (action, target) =>
      program.bridge("return ks.opener(args[0], args[1]).then(() => 'ok', (e) => e);", action, target);
    assert.equal(await run('openPath', '/tmp'), 'ok');
    assert.equal(await run('revealItemInDir', '/tmp/x.apk'), 'ok');
    assert.equal(await run('openPath', 'relative/dir'), 'not an absolute path: relative/dir');
    const calls = await program.openerCalls();
    assert.deepEqual(calls.slice(-2), [
      { action: 'openPath', target: '/tmp' },
      { action: 'revealItemInDir', target: '/tmp/x.apk' },
    ]);
  });

  test('dialogs answer with what the person chose, and log what was asked', async () => {
    await program.answerDialogs('/home/me/app', ['/a.png', '/b.webp'], '/out/release.jks', true, false);
    const filters = [{ name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp'] }];
    const answers = await program.bridge(`return [
      await ks.dialog('open', { directory: true, title: '选择 Flutter 项目' }),
      await ks.dialog('open', { multiple: true, filters: args[0] }),
      await ks.dialog('save', { title: '签名文件保存位置', defaultPath: '/out' }),
      await ks.dialog('ask', { title: '退出登录', message: '确定要退出登录吗？' }),
      await ks.dialog('ask', { message: '再问一次' }),
      await ks.dialog('open', {}),
    ];`, filters);
    assert.deepEqual(answers, ['/home/me/app', ['/a.png', '/b.webp'], '/out/release.jks', true, false, null]);
    const requests = await program.dialogRequests();
    assert.deepEqual(requests[1], { kind: 'open', options: { multiple: true, filters } });
    assert.deepEqual(requests[3].options, { title: '退出登录', message: '确定要退出登录吗？' });
  });

  test('a dialog with malformed options is refused', async () => {
    const outcome = await program.bridge(`return Promise.all([
      ks.dialog('open', { title: 5 }).catch((e) => e),
      ks.dialog('ask', {}).catch((e) => e),
      ks.dialog('print', {}).catch((e) => e),
    ]);`);
    assert.deepEqual(outcome, [
      'invalid dialog option title: expected a string',
      'a question needs a message',
      'unknown dialog kind print',
    ]);
  });

  test('the page cannot navigate away from its own pages', async () => {
    for (const target of ['file:///etc/passwd', 'https://example.com/', 'data:text/html,<p>x</p>']) {
      await program.driver.executeScript('location.href = arguments[0];', target);
      // A refused navigation leaves the page as it was; a page of its own
      // still answers through the bridge.
      assert.deepEqual(await program.invoke('no_such_command'), {
        ok: false,
        error: 'Command no_such_command not found',
      });
      assert.equal(await program.driver.getCurrentUrl(), 'ks://app/index.html', target);
    }
    await program.bridge("const a = document.createElement('a'); a.href = 'https://example.com/docs'; " +
      "a.target = '_blank'; a.id = 'ext'; a.textContent = 'docs'; document.body.append(a);");
    const before = (await program.openerCalls()).length;
    await program.driver.findElement({ id: 'ext' }).click();
    await program.waitFor(async () => (await program.openerCalls()).length > before, 'the link to reach the opener');
    assert.deepEqual((await program.openerCalls()).at(-1), { action: 'openUrl', target: 'https://example.com/docs' });
    assert.equal(await program.driver.getCurrentUrl(), 'ks://app/index.html');
    await program.bridge("document.getElementById('ext').remove();");
  });
});
