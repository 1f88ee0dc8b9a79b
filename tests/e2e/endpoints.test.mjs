// The Endpoints page in the real window: open a project, change one address,
// save, and find it changed in the file and in the rescan.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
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

  await program.answerDialogs(project);
  const chooser = await waitFor(async () => (await driver.findElements(By.css('[data-test="choose"]')))[0], 'project chooser');
  await chooser.click();
  await waitFor(async () => (await driver.findElements(By.css('[data-test="project-card"]'))).length > 0, 'open project');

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
});
