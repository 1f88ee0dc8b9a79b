// The Endpoints page in the real window: open a project, change one address,
// save, and find it changed in the file and in the rescan.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { createSignedInHome, startProgram, waitFor } from './rig.mjs';

const API_DART = "class Api {\n  static const baseUrl = 'https://test.demo.cn/api/v1';\n}\n";

async function fixtureProject(home) {
  const project = path.join(home.root, 'demo_app');
  await mkdir(path.join(project, 'lib'), { recursive: true });
  await writeFile(path.join(project, 'pubspec.yaml'), 'name: demo_app\nversion: 1.0.0+1\n');
  await writeFile(path.join(project, 'lib/api.dart'), API_DART);
  return project;
}

async function addressFields(driver) {
  return driver.findElements(By.css('.finding input.address'));
}

test('an address edited on the Endpoints page is written and found again', async (t) => {
  const home = await createSignedInHome();
  const project = await fixtureProject(home);
  // No account service is reachable; the page under test needs none.
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);

  const rows = await driver.findElements(By.css('.nav-row'));
  const labels = await Promise.all(rows.map((row) => row.getText()));
  await rows[labels.findIndex((label) => label.includes('接口地址'))].click();

  const [field] = await waitFor(async () => {
    const fields = await addressFields(driver);
    return fields.length === 1 && fields;
  }, 'the finding');
  assert.equal(await field.getAttribute('value'), 'https://test.demo.cn/api/v1');
  await field.clear();
  await field.sendKeys('https://prod.demo.cn/api/v1');
  await waitFor(async () => (await driver.findElements(By.css('.finding.changed'))).length === 1, 'the changed mark');
  await driver.findElement(By.css('button.save')).click();

  await waitFor(async () => {
    const fields = await addressFields(driver);
    const changed = await driver.findElements(By.css('.finding.changed'));
    return fields.length === 1 && changed.length === 0 && (await fields[0].getAttribute('value')) === 'https://prod.demo.cn/api/v1';
  }, 'the rescan with the new address');
  assert.equal(await readFile(path.join(project, 'lib/api.dart'), 'utf8'), API_DART.replace('test.demo.cn', 'prod.demo.cn'));
  await program.screenshot('endpoints-after-save');

  // A preset that cannot be stored (settings.json read-only) shows only the
  // failure, and the list stays as it was; once the file is writable the
  // same save goes through.
  const settingsFile = path.join(home.config, 'ks-builder', 'settings.json');
  const toasts = () => driver.executeScript(
    "return [...document.querySelectorAll('.toast')].map((t) => [[...t.classList].find((c) => /^toast-(ok|info|error)$/.test(c)), t.textContent.trim()])");
  const toastCount = (await toasts()).length;
  await chmod(settingsFile, 0o444);
  await driver.findElement(By.css('.preset-name')).sendKeys('正式环境');
  await driver.findElement(By.css('button.save-preset')).click();
  const [failure] = await waitFor(async () => (await toasts()).slice(toastCount).length > 0 && (await toasts()).slice(toastCount), 'the failure');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(failure, ['toast-error', `写入失败 ${settingsFile}: 没有权限访问这个文件或文件夹，请检查它的权限或换一个位置再试（Permission denied (os error 13)）`]);
  assert.deepEqual((await toasts()).slice(toastCount), [failure], 'only the failure');
  assert.equal((await driver.findElements(By.css('.preset'))).length, 0);
  await program.screenshot('endpoints-preset-not-stored');

  await chmod(settingsFile, 0o644);
  await driver.findElement(By.css('button.save-preset')).click();
  await waitFor(async () => (await driver.findElements(By.css('.preset'))).length === 1, 'the stored preset');
  const stored = JSON.parse(await readFile(settingsFile, 'utf8')).projectPrefs[project].endpoints.presets;
  assert.deepEqual(stored.map((preset) => preset.name), ['正式环境']);
});
