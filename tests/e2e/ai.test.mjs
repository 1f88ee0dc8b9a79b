// The AI assistant in the real window, against the local chat-completions
// service: the Settings page saves a key (into the keyring, never the file),
// tests the connection and shows the service's answer or failure; a failed
// log is diagnosed, the unsafe step it proposes is refused with the reason and
// the allowed one runs with a live log.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { createSignedInHome, startLocalService, startProgram } from './rig.mjs';

const KEY = 'sk-e2e-secret-key';
let service;
let program;

before(async () => {
  service = await startLocalService('chat');
  // No account service is reachable; nothing here needs one.
  program = await startProgram({ home: await createSignedInHome(), env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
});

after(async () => {
  await program?.stop();
  await service?.stop();
});

const find = (css) => program.find(css);


async function openSettings() {
  await program.openPage('设置');
  await find('[data-test=ai-card]');
}

test('the Settings page saves the key and tests the connection', async () => {
  await openSettings();
  const test = await find('[data-test=ai-test]');
  assert.equal(await test.isEnabled(), false, 'no test without a key');
  assert.equal(await program.textOf('[data-test=ai-test-needs-key]'), '填好 API Key 才能测试连接');
  // Under the pointer it keeps its disabled look (without the transition, so
  // the colours read are the final ones).
  const look = () =>
    program.bridge(`const button = document.querySelector('[data-test=ai-test]');
      button.style.transition = 'none';
      const style = getComputedStyle(button);
      return { hovered: button.matches(':hover'), colours: [style.color, style.borderColor, style.backgroundColor] };`);
  const away = await look();
  await program.driver.actions().move({ origin: test }).perform();
  assert.deepEqual(await look(), { hovered: true, colours: away.colours });
  await (await find('[data-test=apiKey]')).sendKeys(KEY);
  await (await find('[data-test=baseUrl]')).sendKeys(service.baseUrl);
  await test.click();
  await program.waitForToast('deepseek-chat：连接成功');
  await program.screenshot('ai-settings-connected');

  const [request] = await service.control('requests');
  assert.equal(request.target, '/v1/chat/completions');
  assert.equal(request.headers.Authorization, `Bearer ${KEY}`);
  const settingsFile = path.join(program.home.config, 'ks-builder/settings.json');
  const stored = JSON.parse(await readFile(settingsFile, 'utf8'));
  assert.equal(stored.ai.apiKey, '');
  assert.equal(stored.ai.baseUrl, service.baseUrl);
  assert.ok(!(await readFile(settingsFile, 'utf8')).includes(KEY), 'the key stays out of the file');
  assert.equal((await program.invoke('get_settings')).value.ai.apiKey, KEY);

  await service.control('reply', { status: 401, body: JSON.stringify({ error: { message: `bad key ${KEY}` } }) });
  await test.click();
  await program.waitForToast('API Key 无效或没有权限（401）：bad key ***');
  await service.control('reply', { status: 429, body: '{}' });
  await test.click();
  await program.waitForToast('请求太频繁或额度用完，请稍后再试');
  await program.screenshot('ai-settings-rate-limited');
});

test('a failed log is diagnosed, its unsafe step refused and its allowed step run with a live log', async () => {
  const allowed = 'echo 清理完成 && git --version';
  const unsafe = 'sudo gem install cocoapods';
  await service.control('answer', {
    content: '```json\n' + JSON.stringify({
      summary: 'Gradle 缓存损坏',
      cause: '缓存文件不完整',
      isEnvironmentIssue: true,
      codeIssueHint: '',
      steps: [
        { title: '提权安装', kind: 'command', command: unsafe, explanation: '' },
        { title: '清理', kind: 'command', command: allowed, explanation: '' },
      ],
    }) + '\n```',
  });
  const log = 'FAILURE: Build failed with an exception.\n* What went wrong: Could not open cp_settings';
  const diagnosis = await program.invoke('ai_diagnose', {
    request: { context: 'setup', targets: [], projectPath: '', logs: log, previous: '' },
  });
  assert.ok(diagnosis.ok, diagnosis.error);
  assert.deepEqual(
    diagnosis.value.steps.map((step) => [step.command, step.allowed, step.blockReason]),
    [[unsafe, false, '需要管理员权限，请复制到终端自己执行'], [allowed, true, '']],
  );
  const sent = JSON.parse((await service.control('requests')).at(-1).body);
  assert.match(sent.messages[1].content, /【日志（末尾）】\nFAILURE: Build failed/);

  assert.deepEqual(await program.invoke('ai_run_step', { command: unsafe, cwd: '' }), {
    ok: false,
    error: '需要管理员权限，请复制到终端自己执行',
  });

  await program.bridge('window.__aiEvents = []; ks.onEvent((name, payload) => { if (name.startsWith("ai:")) window.__aiEvents.push([name, payload]); });');
  assert.deepEqual(await program.invoke('ai_run_step', { command: allowed, cwd: '' }), { ok: true, value: null });
  const events = await program.waitFor(async () => {
    const seen = await program.bridge('return window.__aiEvents;');
    return seen.some(([name]) => name === 'ai:done') && seen;
  }, 'ai:done');
  const lines = events.filter(([name]) => name === 'ai:log').map(([, payload]) => `${payload.level} ${payload.line}`);
  // No project is open: the step runs in the home folder, and its $ line says so.
  assert.match(lines[0], /^cmd \$ echo 清理完成 && git --version（没有打开的项目，在用户主文件夹 .+ 中执行）$/);
  assert.ok(lines.includes('info 清理完成'), lines.join('\n'));
  assert.ok(lines.some((line) => line.startsWith('info git version')), lines.join('\n'));
  assert.equal(lines.at(-1), 'ok ✔ 执行成功');
  assert.deepEqual(events.at(-1), ['ai:done', true]);
});
