// The build environment through the real window: the Project page reports a
// missing JDK, its install button downloads and unpacks one from the local
// download mirror with a live log, and the row turns present.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, mkdir, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';

import { By } from 'selenium-webdriver';

import { createSignedInHome, sourceDir, startProgram } from './rig.mjs';

const execFileAsync = promisify(execFile);
const LISTING = 'Adoptium/17/jdk/x64/linux';
const ARCHIVE = 'OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz';

let mirror;
let program;
let home;

// The local download mirror as its own process, serving `root`.
async function startMirror(root) {
  const child = spawn(path.join(sourceDir, 'build/default/tests/ks-test-mirror-server'), [root], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  return {
    baseUrl: JSON.parse(line).baseUrl,
    async stop() {
      child.kill('SIGTERM');
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// A JDK 17 archive with its keytool, and the mirror's listing naming it.
async function fillMirror(root) {
  const tree = path.join(root, 'tree');
  const bin = path.join(tree, 'jdk-17.0.9+9', 'bin');
  await mkdir(bin, { recursive: true });
  await writeFile(path.join(bin, 'keytool'), '#!/bin/sh\necho keytool\n');
  await chmod(path.join(bin, 'keytool'), 0o755);
  const served = path.join(root, 'mirror');
  await mkdir(path.join(served, LISTING), { recursive: true });
  await execFileAsync('tar', ['-czf', path.join(served, LISTING, ARCHIVE), '-C', tree, '.']);
  await writeFile(path.join(served, LISTING, 'index.html'), `<a href="${ARCHIVE}">${ARCHIVE}</a>\n`);
  return served;
}

// A search path without the machine's own JDK: only the driver and the
// archive tool the installer runs.
async function toolFolder(root) {
  const tools = path.join(root, 'tools');
  await mkdir(tools, { recursive: true });
  for (const tool of ['WebKitWebDriver', 'bsdtar']) await symlink(`/usr/bin/${tool}`, path.join(tools, tool));
  return tools;
}

before(async () => {
  home = await createSignedInHome();
  mirror = await startMirror(await fillMirror(home.root));
  const mirrorEnv = Object.fromEntries(
    ['KS_JDK_MIRROR', 'KS_JDK_API', 'KS_ANDROID_REPOSITORY', 'KS_FLUTTER_STORAGE_MIRROR', 'KS_PUB_MIRROR'].map((name) => [
      name,
      mirror.baseUrl,
    ]),
  );
  program = await startProgram({
    home,
    env: { ...mirrorEnv, PATH: await toolFolder(home.root), KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' },
  });
});

after(async () => {
  await program?.stop();
  await mirror?.stop();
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

  const log = await text('[data-test=setup-log]');
  assert.match(log, /▶ JDK 17/);
  assert.ok(log.includes(`下载 ${mirror.baseUrl}/${LISTING}/${ARCHIVE}`), log);
  assert.match(log, /下载进度 100%/);
  assert.match(log, /✔ JDK 17 安装完成/);
  const keytool = path.join(home.data, 'Programs/Java/jdk-17.0.9+9/bin/keytool');
  assert.equal(await text('[data-test=env-jdk] .env-value'), keytool);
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
