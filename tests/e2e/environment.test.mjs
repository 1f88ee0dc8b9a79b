// The build environment through the real window: the Project page reports a
// missing JDK, its install button downloads and unpacks one from the local
// download mirror with a live log, and the row turns present; a failed
// installation's log goes to the AI doctor (the local chat service), which
// refuses the unsafe step it proposes and runs the allowed one.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { By } from 'selenium-webdriver';

import { createSignedInHome, startLocalService, startMirror, startProgram, toolsOnlyPath } from './rig.mjs';

const execFileAsync = promisify(execFile);
const LISTING = 'Adoptium/17/jdk/x64/linux';
const ARCHIVE = 'OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz';

let mirror;
let chat;
let program;
let home;

// A JDK 17 archive with its keytool and its digest file, and the mirror's
// listing naming both.
async function fillMirror(root) {
  const tree = path.join(root, 'tree');
  const bin = path.join(tree, 'jdk-17.0.9+9', 'bin');
  await mkdir(bin, { recursive: true });
  await writeFile(path.join(bin, 'keytool'), '#!/bin/sh\necho keytool\n');
  await chmod(path.join(bin, 'keytool'), 0o755);
  const served = path.join(root, 'mirror');
  await mkdir(path.join(served, LISTING), { recursive: true });
  await execFileAsync('tar', ['-czf', path.join(served, LISTING, ARCHIVE), '-C', tree, '.']);
  const digest = createHash('sha256').update(await readFile(path.join(served, LISTING, ARCHIVE))).digest('hex');
  await writeFile(path.join(served, LISTING, `${ARCHIVE}.sha256.txt`), `${digest}  ${ARCHIVE}\n`);
  await writeFile(
    path.join(served, LISTING, 'index.html'),
    `<a href="${ARCHIVE}">${ARCHIVE}</a>\n<a href="${ARCHIVE}.sha256.txt">${ARCHIVE}.sha256.txt</a>\n`,
  );
  return served;
}

before(async () => {
  home = await createSignedInHome();
  mirror = await startMirror(await fillMirror(home.root));
  // An AI key found in the file is moved into the keyring at the first read.
  chat = await startLocalService('chat');
  const ai = { provider: 'deepseek', apiKey: 'sk-e2e-doctor', baseUrl: chat.baseUrl, model: '' };
  await writeFile(path.join(home.config, 'ks-builder', 'settings.json'), JSON.stringify({ ai }));
  const mirrorEnv = Object.fromEntries(
    ['KS_JDK_MIRROR', 'KS_JDK_API', 'KS_ANDROID_REPOSITORY', 'KS_FLUTTER_STORAGE_MIRROR', 'KS_PUB_MIRROR'].map((name) => [
      name,
      mirror.baseUrl,
    ]),
  );
  program = await startProgram({
    home,
    env: {
      ...mirrorEnv,
      // Without the machine's own JDK: only the driver and the archive tool the installer runs.
      PATH: await toolsOnlyPath(home, ['WebKitWebDriver', 'bsdtar', 'sh']),
      KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9',
    },
  });
});

after(async () => {
  await program?.stop();
  await mirror?.stop();
  await chat?.stop();
});

const text = (css) => program.driver.executeScript('return document.querySelector(arguments[0])?.innerText.trim() ?? null', css);
const markOf = async (id) =>
  (await program.driver.findElement(By.css(`[data-test=env-${id}] .mark`))).getAttribute('class');

test('a missing JDK is installed from the mirror with a live log and the row turns present', async () => {
  await program.waitFor(async () => (await program.driver.findElements(By.css('[data-test=env-jdk]'))).length > 0, 'the JDK row');
  assert.match(await markOf('jdk'), /\bno\b/);
  assert.equal(await text('[data-test=env-jdk] .env-value'), '安卓打包、生成签名需要');
  await program.screenshot('environment-jdk-missing');

  await program.driver.findElement(By.css('[data-test=env-jdk] [data-test=env-install]')).click();
  await program.waitFor(async () => /\byes\b/.test(await markOf('jdk')), 'the JDK row to turn present');

  // The log shows its lines at its next flush, which may come after the row changed.
  await program.waitFor(async () => /✔ JDK 17 安装完成/.test((await text('[data-test=setup-log]')) ?? ''), 'the log');
  const log = await text('[data-test=setup-log]');
  assert.match(log, /▶ JDK 17/);
  assert.ok(log.includes(`下载 ${mirror.baseUrl}/${LISTING}/${ARCHIVE}`), log);
  assert.match(log, /下载进度 100%/);
  assert.match(log, /✔ JDK 17 安装完成/);
  const keytool = path.join(home.data, 'Programs/Java/jdk-17.0.9+9/bin/keytool');
  // The path is shown shortened in the middle, whole on hover.
  const shownPath = await program.driver.executeScript("return document.querySelector('[data-test=env-jdk] [data-test=path-text]').title");
  assert.equal(shownPath, keytool);
  assert.equal(await text('[data-test=env-jdk] [data-test=env-status]'), '完成');
  await program.screenshot('environment-jdk-installed');
});

test('a failed installation shows its message on the row and leaves room for the AI doctor', async () => {
  // The mirror has no Android command-line tools.
  await program.driver.findElement(By.css('[data-test=env-android] [data-test=env-install]')).click();
  await program.waitFor(async () => (await text('[data-test=env-android] [data-test=env-status]')) === '失败', 'the failure');
  assert.equal(await text('[data-test=env-android] [data-test=env-note]'), '下载失败，请检查网络后重试');
  assert.match(await markOf('android'), /\bno\b/);
  await program.waitFor(
    async () => (await program.driver.findElements(By.css('[data-test=ai-doctor-slot]'))).length > 0,
    'the AI doctor place',
  );
  assert.match(await text('[data-test=setup-log]'), /✖ Android SDK：下载失败，请检查网络后重试/);
  await program.screenshot('environment-android-failed');
});

test('the AI doctor diagnoses the failed log, refuses the unsafe step and runs the allowed one', async () => {
  const allowed = 'echo 缓存已清理';
  const unsafe = 'sudo rm -rf /opt/android';
  await chat.control('answer', {
    content: JSON.stringify({
      summary: '下载 Android 命令行工具失败',
      cause: '镜像上没有这个文件',
      isEnvironmentIssue: true,
      codeIssueHint: '',
      steps: [
        { title: '删掉旧的 SDK', kind: 'command', command: unsafe, explanation: '' },
        { title: '清理下载缓存', kind: 'command', command: allowed, explanation: '' },
      ],
    }),
  });
  await program.driver.findElement(By.css('[data-test=ai-doctor] [data-test=diagnose]')).click();
  const steps = await program.waitFor(async () => {
    const found = await program.driver.findElements(By.css('[data-test=ai-doctor] [data-test=step]'));
    return found.length === 2 && found;
  }, 'the two repair steps');
  assert.equal(await text('[data-test=ai-doctor] [data-test=verdict] .summary'), '下载 Android 命令行工具失败');
  assert.equal(
    await (await steps[0].findElement(By.css('[data-test=blocked]'))).getText(),
    '已拦截：需要管理员权限，请复制到终端自己执行',
  );
  assert.equal((await steps[0].findElements(By.css('[data-test=run]'))).length, 0, 'the unsafe step cannot run');
  const sent = JSON.parse((await chat.control('requests')).at(-1).body);
  assert.match(sent.messages[1].content, /下载失败，请检查网络后重试/);

  await (await steps[1].findElement(By.css('[data-test=run]'))).click();
  await program.waitFor(async () => /\bok\b/.test(await steps[1].getAttribute('class')), 'the allowed step to succeed');
  // The log view takes its lines in batches.
  await program.waitFor(async () => {
    const log = await text('[data-test=ai-doctor] .repair-log');
    return log !== null && log.includes('缓存已清理') && log.includes('✔ 执行成功');
  }, 'the repair log');
  await program.screenshot('environment-ai-doctor');
});

test('each missing component says where it downloads from, and a re-check that finds it replaces the failure', async () => {
  assert.equal(await text('[data-test=env-android] [data-test=env-source]'), `下载来源：${new URL(mirror.baseUrl).host}`);
  assert.equal(await text('[data-test=env-jdk] [data-test=env-source]'), null, 'a present component says nothing');
  assert.ok(!(await text('[data-test=env-card]')).includes('国内镜像'));

  await mkdir(path.join(home.data, 'Android', 'Sdk', 'platform-tools'), { recursive: true });
  await program.driver.findElement(By.css('[data-test=env-recheck]')).click();
  await program.waitFor(async () => /\byes\b/.test(await markOf('android')), 'the Android row to turn present');
  await program.waitFor(async () => (await text('[data-test=env-status]')) === null, 'the earlier tags to go');
  assert.equal(await text('[data-test=env-note]'), null);
  assert.deepEqual(await program.driver.findElements(By.css('[data-test=ai-doctor-slot]')), []);
  await program.screenshot('environment-rechecked');
});
