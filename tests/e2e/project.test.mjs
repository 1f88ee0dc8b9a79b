// Opening a Flutter project and changing its identity through the real window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, startProgram } from './rig.mjs';

let program;
let home;
let projectPath;

const find = (css) => program.waitFor(async () => {
  const [element] = await program.driver.findElements(By.css(css));
  return element && (await element.isDisplayed()) ? element : null;
}, css);

const textOf = async (css) => (await find(css)).getText();

async function waitForText(css, expected) {
  await program.waitFor(async () => (await textOf(css)) === expected, `${css} to read ${expected}`);
}


before(async () => {
  home = await createSignedInHome();
  projectPath = await copyFixtureProject('kotlin_app', path.join(home.root, 'kotlin_app'));
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
});

after(async () => {
  await program?.stop();
});

test('open a project with the folder chooser, rename it on the app info page and see the summary change', async () => {
  await program.openProject(projectPath);
  assert.equal(await textOf('[data-test=app-name]'), 'kotlin_app');
  assert.equal(await textOf('[data-test=version]'), 'v1.0.0+1');
  assert.equal(await textOf('[data-test=android-id]'), 'com.example.kotlin_app');
  const [request] = await program.dialogRequests();
  assert.equal(request.kind, 'open');
  assert.equal(request.options.title, '选择 Flutter 项目目录');

  await (await find('[data-test=go-info]')).click();
  // The template's platforms disagree on the name and the copyright: the page
  // says which values a save of either would replace.
  await waitForText('[data-test=places-appName]', 'iOS 显示名称现在是 Kotlin App，保存后一并改为新名称');
  assert.equal(await textOf('[data-test=places-copyright]'),
    'Windows 版权现在是 Copyright (C) 2024 com.example. All rights reserved.，保存后一并改为新的版权信息');
  await program.screenshot('project-app-info-places');
  await program.typeInto('[data-test=appName]', 'Kotlin Shop');
  await program.typeInto('[data-test=versionName]', '2.0.0');
  await (await find('[data-test=save]')).click();
  await program.waitFor(async () => (await textOf('[data-test=changes]')).includes('版本号 → pubspec.yaml'), 'the change list');
  assert.match(await textOf('[data-test=changes]'), /iOS 显示名称 → ios\/Runner\/Info.plist/);
  assert.equal(await program.shown('[data-test=places-appName]'), null, 'every platform now holds the saved name');
  await program.screenshot('project-app-info-saved');

  await program.openPage('项目');
  await waitForText('[data-test=app-name]', 'Kotlin Shop');
  assert.equal(await textOf('[data-test=version]'), 'v2.0.0+1');
  await program.screenshot('project-summary-after-save');

  const pubspec = await readFile(path.join(projectPath, 'pubspec.yaml'), 'utf8');
  assert.match(pubspec, /^version: 2\.0\.0\+1$/m);
  const mainCpp = await readFile(path.join(projectPath, 'windows/runner/main.cpp'), 'utf8');
  assert.match(mainCpp, /window\.Create\(L"Kotlin Shop", origin, size\)/);

  // The project went to the top of the recent list.
  const settings = await program.invoke('get_settings');
  assert.equal(settings.value.recentProjects[0], projectPath);
});

// A pubspec without a version line builds as 1.0.0+1: both project cards
// show that version, as for any project.
test('a pubspec without a version line shows 1.0.0+1', async () => {
  const root = await copyFixtureProject('kotlin_app', path.join(home.root, 'unversioned'));
  const pubspec = path.join(root, 'pubspec.yaml');
  await writeFile(pubspec, (await readFile(pubspec, 'utf8')).replace(/^version:.*\n/m, ''));

  await program.openPage('项目');
  await program.answerDialogs(root);
  await (await find('[data-test=choose]')).click();
  await program.waitFor(async () => (await textOf('.project-card .project-text')).includes('v1.0.0+1'), 'the sidebar card');
  assert.equal(await textOf('[data-test=version]'), 'v1.0.0+1');
});
