// One-click builds in the real window with the fake Flutter tool chain: build
// a fixture project for two Android targets, follow the per-target badges and
// the live console, open the run folder through the opener, then cancel a
// second build half-way and see no process of the fake tool's tree left;
// ticked targets that another project cannot build stay ticked; and the
// README's pictures, from a build of real-sized packages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, fakeFlutterToolChain, startProgram, waitFor } from './rig.mjs';

// Processes whose command line names `text`.
function processesNaming(text) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(text)) found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

test('a build runs with live status and log, opens its folder, and a second one is cancelled half-way', async (t) => {
  const home = await createSignedInHome();
  const { sdk, android } = await fakeFlutterToolChain(home);
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  await writeFile(path.join(project, '.fake-flutter'), 'lines=400\n');
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ANDROID_HOME: android } });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);
  await program.openPage('一键打包');

  await (await program.find('[data-test="target-apk"]')).click();
  await (await program.find('[data-test="target-aab"]')).click();
  assert.equal(await program.textOf('[data-test="target-windows"] .muted'), '需要在 Windows 上打包');
  await waitFor(async () => (await program.textOf('[data-test="start"]')) === '开始打包（2）', 'nothing to install');
  await driver.findElement(By.css('[data-test="start"]')).click();

  await waitFor(async () => (await program.textOf('[data-test="status-aab"]')).startsWith('完成'), 'both targets built');
  assert.match(await program.textOf('[data-test="status-apk"]'), /^完成/);
  const console = await program.textOf('[data-test="console"]');
  assert.match(console, /▶ 开始打包 Android APK/);
  assert.match(console, /✔ Android AAB 打包完成/);
  assert.ok(Number((await program.textOf('[data-test="line-count"]')).split(' ')[0]) > 400);
  const artifacts = await driver.findElements(By.css('[data-test="artifact"] .name'));
  assert.deepEqual(await Promise.all(artifacts.map((a) => a.getText())), ['current_app_1.0.0_1.apk', 'current_app_1.0.0_1.aab']);
  await program.screenshot('build-done');

  await driver.findElement(By.css('[data-test="open-output"]')).click();
  const [opened] = await waitFor(async () => {
    const calls = await program.openerCalls();
    return calls.length ? calls : null;
  }, 'the opener call');
  assert.equal(opened.action, 'openPath');
  assert.equal(path.dirname(opened.target), path.join(project, 'dist'));
  assert.match(path.basename(opened.target), /^current_app_1\.0\.0_1_\d{8}_\d{6}$/);
  assert.ok(statSync(opened.target).isDirectory());

  // The second build hangs in its APK build with two grandchildren.
  await writeFile(path.join(project, '.fake-flutter'), 'slow=apk\n');
  await driver.findElement(By.css('[data-test="start"]')).click();
  const pidsFile = path.join(project, '.fake-flutter.pids');
  await waitFor(async () => (await program.textOf('[data-test="status-apk"]')) === '打包中' && existsSync(pidsFile), 'the slow build');
  await waitFor(async () => (await program.textOf('[data-test="console"]')).includes('###'), 'progress in the console');
  await program.screenshot('build-running');
  const grandchildren = readFileSync(pidsFile, 'utf8').trim().split(/\s+/).map(Number);
  assert.ok(processesNaming(sdk).length > 0, 'the fake flutter runs');

  await driver.findElement(By.css('[data-test="stop"]')).click();
  await waitFor(async () => (await program.textOf('[data-test="status-apk"]')).startsWith('已跳过'), 'the APK skipped');
  assert.equal(await program.textOf('[data-test="status-aab"]'), '已跳过');
  await waitFor(async () => !grandchildren.some(alive) && processesNaming(sdk).length === 0, 'no process of the tree left', 10000);
  assert.equal(await program.textOf('[data-test="stop"]'), '');
  await program.screenshot('build-cancelled');
});

// Each project keeps its Build page while another is open; the page judges
// its cards by its own project, so a project without android/ and ios/ (a
// repository's root) drops none of its ticks, and nothing is stored.
test('ticked targets stay while a project without their folders is open', async (t) => {
  const home = await createSignedInHome();
  await mkdir(path.join(home.config, 'ks-builder'), { recursive: true });
  await writeFile(
    path.join(home.config, 'ks-builder', 'settings.json'),
    JSON.stringify({ remote: { host: 'mac.local', user: 'kestrin', port: 22 } }),
  );
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  const root = path.join(home.root, 'monorepo');
  await mkdir(root);
  await writeFile(path.join(root, 'pubspec.yaml'), 'name: monorepo\n');
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  t.after(() => program.stop());
  const open = async (folder) => {
    await program.openProject(folder);
    await program.openPage('一键打包');
  };
  const ticked = () =>
    program.bridge("return Array.from(document.querySelectorAll('.target.selected'), (card) => card.dataset.test);");

  await open(project);
  await waitFor(async () => (await program.textOf('[data-test="target-ipa"] .muted')) === '通过远程 Mac 打包', 'the remote Mac');
  await (await program.find('[data-test="target-apk"]')).click();
  await (await program.find('[data-test="target-ipa"]')).click();
  assert.deepEqual(await ticked(), ['target-apk', 'target-ipa']);

  await open(root);
  assert.equal(await program.textOf('[data-test="target-apk"] .muted'), '项目没有 android 目录');
  await open(project);
  assert.deepEqual(await ticked(), ['target-apk', 'target-ipa']);
  assert.deepEqual((await program.invoke('get_settings')).value.projectPrefs, {});
});

// Closing the window and quit_app both end the main loop, after which the
// program cancels the running build and its tree ends before the exit.
async function endDuringBuild(t, endProgram) {
  const home = await createSignedInHome();
  const { sdk, android } = await fakeFlutterToolChain(home);
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  await writeFile(path.join(project, '.fake-flutter'), 'slow=apk\n');
  const program = await startProgram({
    home,
    recordExit: true,
    env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ANDROID_HOME: android },
  });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);
  await program.openPage('一键打包');
  await (await program.find('[data-test="target-apk"]')).click();
  await waitFor(async () => (await program.textOf('[data-test="start"]')) === '开始打包（1）', 'nothing to install');
  await driver.findElement(By.css('[data-test="start"]')).click();
  const pidsFile = path.join(project, '.fake-flutter.pids');
  await waitFor(async () => existsSync(pidsFile), 'the slow build');
  const grandchildren = readFileSync(pidsFile, 'utf8').trim().split(/\s+/).map(Number);

  await endProgram(program);
  assert.equal(await program.exitCode(), 0);
  assert.deepEqual(grandchildren.filter(alive), []);
  assert.deepEqual(processesNaming(sdk), []);
}

test('quitting during a build ends the build tree before the program exits', async (t) => {
  // The script's own answer may be lost with the program.
  await endDuringBuild(t, (program) => program.driver.executeScript("window.__KS__.invoke('quit_app', {});").catch(() => {}));
});

test('closing the window during a build ends the build tree before the program exits', async (t) => {
  await endDuringBuild(t, (program) => program.closeWindow());
});

test('the console keeps up with a flood of log lines and shows the newest', async (t) => {
  const home = await createSignedInHome();
  const { android } = await fakeFlutterToolChain(home);
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  const program = await startProgram({
    home,
    eventBurst: 20000,
    env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ANDROID_HOME: android },
  });
  t.after(() => program.stop());
  const { driver } = program;
  await program.openProject(project);
  await program.openPage('一键打包');
  await program.find('[data-test="console"]');

  program.burstEvents();
  // The page answers while the lines arrive, and the console ends on the last one.
  assert.equal(await program.bridge('return 1 + 1;'), 2);
  // The count reaches the cap before the burst has ended: wait for its last line.
  const lastLine = () =>
    driver.executeScript("return [...document.querySelectorAll('[data-test=\"console\"] .log-line')].pop()?.innerText ?? ''");
  await waitFor(async () => (await lastLine()) === 'test line 19999', 'the last line of the burst');
  assert.equal(await program.textOf('[data-test="line-count"]'), '6000 行');
  await program.screenshot('build-flood');
});

// The toasts on screen that overlap a button of the page head, by their text.
async function toastsOverHeadButtons(driver) {
  return driver.executeScript(`
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const buttons = [...document.querySelectorAll('.page-head button')].map((b) => b.getBoundingClientRect());
    return [...document.querySelectorAll('.toast')]
      .filter((t) => buttons.some((b) => overlaps(t.getBoundingClientRect(), b)))
      .map((t) => t.textContent.trim());`);
}

async function noToastLeft(program) {
  await waitFor(async () => (await program.driver.findElements(By.css('.toast'))).length === 0, 'the toasts to go', 15000);
}

// The README's pictures, taken from states a user reaches: the Project page
// of a freshly opened project and the Build page after two Android packages of
// real size were built, each with no toast left over a control
// (build/e2e-screenshots/readme-*.png; docs/ holds copies). The toasts shown
// on the way cover none of the page head's buttons.
test('the README pictures show a user\'s states, and toasts stay off the page heads\' buttons', async (t) => {
  const home = await createSignedInHome();
  const { android } = await fakeFlutterToolChain(home);
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  await writeFile(path.join(project, '.fake-flutter'), 'lines=300\nmegabytes=18\nseconds=4\n');
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ANDROID_HOME: android } });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);
  assert.equal(await program.textOf('[data-test="app-name"]'), 'current_app');
  await noToastLeft(program);
  await program.screenshot('readme-project-page');

  await program.openPage('一键打包');
  await (await program.find('[data-test="target-apk"]')).click();
  await (await program.find('[data-test="target-aab"]')).click();
  await waitFor(async () => (await program.textOf('[data-test="start"]')) === '开始打包（2）', 'nothing to install');
  await driver.findElement(By.css('[data-test="start"]')).click();
  await waitFor(async () => (await program.textOf('[data-test="status-aab"]')).startsWith('完成'), 'both targets built', 60000);
  const sizes = await driver.findElements(By.css('[data-test="artifact"]'));
  assert.equal(sizes.length, 2);
  for (const artifact of sizes) assert.match(await artifact.getText(), /18\.0 MB/);
  assert.deepEqual(await toastsOverHeadButtons(driver), []);

  // A toast of the App info page's head, where 保存 and 还原 stand.
  await program.openPage('应用信息');
  await program.typeInto('[data-test=appName]', '');
  await driver.findElement(By.css('[data-test="save"]')).click();
  await program.waitForToast('应用名称不能为空，请填写后再保存（或点「还原」恢复原来的值）');
  assert.deepEqual(await toastsOverHeadButtons(driver), []);

  await program.openPage('一键打包');
  await noToastLeft(program);
  await program.screenshot('readme-build-page');
});
