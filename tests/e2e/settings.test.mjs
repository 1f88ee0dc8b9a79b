// The Settings page is one for every project and shows what is stored: a
// change made while another project is open (the AI service saved by its
// connection test, the remote Mac) shows on return, and a save there stores
// only what was changed on the page, never an older copy of the rest.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';

import { copyFixtureProject, createSignedInHome, startLocalService, startProgram, waitFor } from './rig.mjs';

const KEY = 'sk-e2e-service-b';
let service;
let program;

before(async () => {
  service = await startLocalService('chat');
});

after(async () => {
  await program?.stop();
  await service?.stop();
});

const settingsFile = () => path.join(program.home.config, 'ks-builder/settings.json');
const stored = async () => JSON.parse(await readFile(settingsFile(), 'utf8'));
const valueOf = async (css) => (await program.find(css)).getAttribute('value');

async function openProject(folder) {
  await program.openProject(folder);
  await program.openPage('设置');
}

test('settings stored while another project was open show on return and survive its save', async () => {
  const home = await createSignedInHome();
  const projectA = await copyFixtureProject('current_app', path.join(home.root, '项目 A', 'current_app'));
  const projectB = await copyFixtureProject('kotlin_app', path.join(home.root, 'kotlin_app'));
  const flutterFolder = path.join(home.root, 'flutter');
  await mkdir(flutterFolder);
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });

  await openProject(projectA);
  await program.typeInto('[data-test="flutter"]', flutterFolder);
  await (await program.find('[data-test="save"]')).click();
  await waitFor(async () => (await stored()).flutterPath === flutterFolder, 'the Flutter folder stored');

  await openProject(projectB);
  await (await program.find('[data-test="provider"] option[value="custom"]')).click();
  await program.typeInto('[data-test="apiKey"]', KEY);
  await program.typeInto('[data-test="baseUrl"]', service.baseUrl);
  await program.typeInto('[data-test="model"]', 'local-model');
  await program.typeInto('[data-test="remoteHost"]', 'mac.local');
  await program.typeInto('[data-test="remoteUser"]', 'kestrin');
  await (await program.find('[data-test="ai-test"]')).click();
  await program.waitForToast('local-model：连接成功');

  await openProject(projectA);
  const shown = {
    provider: await valueOf('[data-test="provider"]'),
    apiKey: await valueOf('[data-test="apiKey"]'),
    baseUrl: await valueOf('[data-test="baseUrl"]'),
    model: await valueOf('[data-test="model"]'),
    host: await valueOf('[data-test="remoteHost"]'),
    user: await valueOf('[data-test="remoteUser"]'),
    flutter: await valueOf('[data-test="flutter"]'),
  };
  assert.deepEqual(shown, {
    provider: 'custom',
    apiKey: KEY,
    baseUrl: service.baseUrl,
    model: 'local-model',
    host: 'mac.local',
    user: 'kestrin',
    flutter: flutterFolder,
  });

  await program.typeInto('[data-test="output"]', path.join(home.root, 'out'));
  await (await program.find('[data-test="save"]')).click();
  await waitFor(async () => (await stored()).outputDir === path.join(home.root, 'out'), 'the output folder stored');
  const file = await stored();
  assert.deepEqual(file.ai, { provider: 'custom', apiKey: '', baseUrl: service.baseUrl, model: 'local-model' });
  assert.deepEqual(file.remote, { host: 'mac.local', user: 'kestrin', port: 0 });
  assert.equal(file.flutterPath, flutterFolder);
  assert.equal((await program.invoke('get_settings')).value.ai.apiKey, KEY, 'the key stays in the keyring');

  // A change stored by another instance while the page is hidden shows when it shows again.
  await program.openPage('项目');
  const { recentProjects, projectPrefs, ...now } = (await program.invoke('get_settings')).value;
  const changed = await program.invoke('change_settings', { before: now, after: { ...now, ai: { ...now.ai, model: 'model-2' } } });
  assert.deepEqual(changed, { ok: true, value: true });
  await program.openPage('设置');
  await waitFor(async () => (await valueOf('[data-test="model"]')) === 'model-2', 'the model stored elsewhere shown');
});
