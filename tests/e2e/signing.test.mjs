// The Signing page in the real window with the real keytool: create a
// keystore for a fresh project, let the page wire it into the release build,
// and see the project card report release signing as configured.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, startProgram, waitFor } from './rig.mjs';

test('a keystore made on the Signing page signs the project release build', async (t) => {
  const home = await createSignedInHome();
  const project = await copyFixtureProject('kotlin_app', path.join(home.root, 'kotlin_app'));
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);
  await waitFor(async () => (await program.textOf('[data-test="signing-state"]')).startsWith('未配置'), 'unsigned project');

  await program.openPage('安卓签名');
  await waitFor(async () => (await program.textOf('[data-test="current-state"]')) === '未配置', 'the Signing page');
  const output = await driver.findElement(By.css('[data-test="output"]'));
  const keystore = path.join(project, 'android', 'app', 'kotlin_app.jks');
  assert.equal(await output.getAttribute('value'), keystore);

  await driver.findElement(By.css('[data-test="random"]')).click();
  const password = await driver.findElement(By.css('[data-test="password"]')).getAttribute('value');
  assert.match(password, /^[A-HJ-NP-Za-km-np-z2-9]{16}$/);
  await driver.findElement(By.css('[data-test="generate"]')).click();

  await waitFor(async () => (await program.textOf('[data-test="current-state"]')) === '已配置', 'configured signing', 60000);
  const results = await program.textOf('[data-test="results"]');
  assert.match(results, /已写入 android\/key.properties/);
  assert.match(results, /已配置 release 签名 → android\/app\/build.gradle.kts/);
  await waitFor(async () => (await driver.findElements(By.css('[data-test="fingerprints"]'))).length === 2,
    'fingerprints of the current and of the generated keystore');
  assert.ok(existsSync(keystore));
  const properties = await readFile(path.join(project, 'android', 'key.properties'), 'utf8');
  assert.equal(properties, `storePassword=${password}\nkeyPassword=${password}\nkeyAlias=upload\nstoreFile=kotlin_app.jks\n`);
  // The file the release build reads from shows whole.
  const source = await program.bridge(`const tail = document.querySelector('[data-test=properties-file] .path-tail');
    return [tail.textContent, tail.scrollWidth <= tail.clientWidth];`);
  assert.deepEqual(source, ['android/key.properties', true]);
  await program.screenshot('signing-after-generate');

  await program.openPage('项目');
  await waitFor(async () => (await program.textOf('[data-test="signing-state"]')) === '已配置 · upload', 'the card says configured');
  await program.screenshot('signing-project-card');
});

// A project whose Gradle file already signs its release build from
// key.properties, which is missing: a release build would fail, and applying
// a keystore writes the file; the Gradle file only gets its release line in
// the form with "=".
test('a release signing whose key.properties is missing is said so, and applying writes it', async (t) => {
  const home = await createSignedInHome();
  const project = await copyFixtureProject('groovy_app', path.join(home.root, 'share_app'));
  const gradleFile = path.join(project, 'android', 'app', 'build.gradle');
  const fixtures = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../fixtures');
  const gradle = await readFile(path.join(fixtures, 'signing/gradle/groovy_loader_in_signing_config/build.gradle'), 'utf8');
  await writeFile(gradleFile, gradle);
  await rm(path.join(project, 'android', 'key.properties'));
  const program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  t.after(() => program.stop());
  const { driver } = program;

  await program.openProject(project);
  await waitFor(async () => (await program.textOf('[data-test="signing-state"]')) === '未配置（签名文件不存在，release 包会打包失败）',
    'the card says a release build fails');

  await program.openPage('安卓签名');
  await waitFor(async () => (await program.textOf('[data-test="properties-missing"]')) ===
    'build.gradle 已配置 release 签名，但它读取的 android/key.properties 不存在，打 release 包会失败。' +
      '在下面生成一个新签名或者导入已有的，就会写入这个文件。', 'the missing file named');
  assert.equal(await program.shown('[data-test="unsigned"]'), null);
  await program.screenshot('signing-properties-missing');

  await driver.findElement(By.css('[data-test="random"]')).click();
  await driver.findElement(By.css('[data-test="generate"]')).click();
  await waitFor(async () => (await program.textOf('[data-test="current-state"]')) === '已配置', 'configured signing', 60000);
  assert.match(await program.textOf('[data-test="results"]'), /已配置 release 签名 → android\/app\/build.gradle/);
  assert.equal(await readFile(gradleFile, 'utf8'),
    gradle.replace('signingConfig signingConfigs.release', 'signingConfig = signingConfigs.release'));
  assert.ok(existsSync(path.join(project, 'android', 'key.properties')), 'key.properties written');
});
