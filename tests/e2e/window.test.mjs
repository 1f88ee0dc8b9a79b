// The window, the bridge between page and core, and what the host refuses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { startProgram } from './rig.mjs';

const execFileAsync = promisify(execFile);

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
    // The shell as a person first sees it, shot with its Chinese text.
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

  test('the opener opens existing folders, reveals absolute paths, and refuses the rest', async () => {
    const run = (action, target) =>
      program.bridge("return ks.opener(args[0], args[1]).then(() => 'ok', (e) => e);", action, target);
    // A file is never opened with its handler (that would run a script or
    // a desktop entry); only folders are.
    for (const target of ['/etc/passwd', '/tmp/no-such-folder', '/bin/sh']) {
      assert.equal(await run('openPath', target), `Not allowed to open path ${target}`);
    }
    assert.equal(await run('openPath', '/tmp\u0000/etc/passwd'), 'not an absolute path: /tmp\u0000/etc/passwd');
    assert.equal(await run('openPath', '/tmp'), 'ok');
    assert.equal(await run('revealItemInDir', '/tmp/x.apk'), 'ok');
    assert.equal(await run('openPath', 'relative/dir'), 'not an absolute path: relative/dir');
    const calls = await program.openerCalls();
    assert.deepEqual(calls.slice(-2), [
      { action: 'openPath', target: '/tmp' },
      { action: 'revealItemInDir', target: '/tmp/x.apk' },
    ]);
  });

  test('only the bridge of the main frame is answered, never another frame', async () => {
    // A blank frame of the page (same origin, so its script could be any
    // content the page shows) sees the message handler too; what it sends
    // must change nothing. So must a message without the bridge.
    const message = (path) => JSON.stringify({ id: 1, type: 'invoke', cmd: 'save_project_prefs', args: { path, prefs: 1 } });
    await program.bridge(`
      const blank = document.createElement('iframe');
      blank.id = 'blank-frame';
      document.body.append(blank);
      blank.contentWindow.webkit.messageHandlers.ks.postMessage(args[0]);
      const script = blank.contentDocument.createElement('script');
      script.textContent = 'webkit.messageHandlers.ks.postMessage(' + JSON.stringify(args[1]) + ')';
      blank.contentDocument.body.append(script);
      window.webkit.messageHandlers.ks.postMessage(args[2]);`,
    message('from-blank-frame'), message('from-script-in-frame'), message('from-main-frame-without-bridge'));
    // A real call after them: every message before it has been handled.
    await program.invoke('save_project_prefs', { path: 'from-bridge', prefs: 1 });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const { projectPrefs } = (await program.invoke('get_settings')).value;
    assert.deepEqual(Object.keys(projectPrefs), ['from-bridge']);
    await program.bridge("document.getElementById('blank-frame').remove();");
  });

  test('a right click offers no menu that reloads or leaves the page; text fields keep copy and paste', async () => {
    const xdotool = (...args) => execFileAsync('xdotool', args.map(String));
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    // Where an element sits on the screen (the window is at the top left,
    // without a window manager's frame).
    const centre = (id) =>
      program.bridge("const r = document.getElementById(args[0]).getBoundingClientRect(); " +
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", id);
    await program.bridge(`
      window.__notReloaded = true;
      const input = document.createElement('input');
      input.id = 'menu-field';
      input.value = 'copy me';
      input.style.cssText = 'position:fixed;left:400px;top:300px;width:200px;z-index:9999';
      document.body.append(input);
      const plain = document.createElement('div');
      plain.id = 'menu-plain';
      plain.textContent = 'plain text';
      plain.style.cssText = 'position:fixed;left:400px;top:400px;width:200px;height:40px;z-index:9999;background:#fff';
      document.body.append(plain);`);

    // On plain page content: no menu, so the keys that would pick its first
    // entry (Reload) do nothing.
    const [px, py] = await centre('menu-plain');
    await xdotool('mousemove', px, py);
    await xdotool('click', 3);
    await pause(500);
    await xdotool('key', 'Down', 'Return');
    await pause(1000);
    assert.equal(await program.driver.executeScript('return window.__notReloaded === true'), true);

    // In a text field with its text selected: the menu offers the clipboard,
    // and its first entry (Cut) works.
    await program.bridge("const f = document.getElementById('menu-field'); f.focus(); f.select();");
    const [fx, fy] = await centre('menu-field');
    await xdotool('mousemove', fx, fy);
    await xdotool('click', 3);
    await pause(500);
    await xdotool('key', 'Down', 'Return');
    await program.waitFor(
      () => program.driver.executeScript("return document.getElementById('menu-field').value === ''"),
      'the cut from the menu',
    );
    assert.equal(await program.driver.executeScript('return window.__notReloaded === true'), true);
    await program.bridge("document.getElementById('menu-field').remove(); document.getElementById('menu-plain').remove();");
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
