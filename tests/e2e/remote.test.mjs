// The remote Mac card of the Settings page in the real window, against the
// tests' SSH server with fake macOS tools (ks-test-mac-server): the
// workstation's key is made and shown, the Mac is told to trust it, and the
// connection check shows what the Mac has.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { appendFile, readFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { By } from 'selenium-webdriver';

import { createSignedInHome, sourceDir, startProgram } from './rig.mjs';

let mac;
let macProcess;
let program;

before(async () => {
  macProcess = spawn(path.join(sourceDir, 'build/default/tests/ks-test-mac-server'), [], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: macProcess.stdout }), 'line');
  mac = JSON.parse(line);
  program = await startProgram({
    home: await createSignedInHome(),
    env: { PATH: `${mac.clientBin}:${process.env.PATH}`, KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' },
  });
});

after(async () => {
  await program?.stop();
  if (macProcess && macProcess.exitCode === null) {
    macProcess.kill('SIGTERM');
    await once(macProcess, 'exit');
  }
});

const find = (css) => program.find(css);


async function openSettings() {
  await program.openPage('设置');
  await find('[data-test=remote-card]');
}

test('the Settings page makes the key, checks the local Mac and shows its tools', async () => {
  await openSettings();
  const check = await find('[data-test=remote-check]');
  assert.equal(await check.isEnabled(), false, 'no check without a host and a user');

  // Before the copy the card says where the key pair lies and that a missing one is made there.
  const ssh = path.join(program.home.home, '.ssh');
  assert.equal(existsSync(path.join(ssh, 'id_ed25519')), false);
  assert.equal(
    await program.textOf('[data-test=key-hint]'),
    '复制的是本机用户目录下 .ssh/id_ed25519.pub 里的公钥；还没有这对密钥时，会先在那里新建一对（私钥 id_ed25519，公钥 id_ed25519.pub）。',
  );
  await (await find('[data-test=remote-key]')).click();
  const key = await (await find('[data-test=public-key]')).getText();
  assert.match(key, /^ssh-ed25519 \S+ kestrinnet-builder$/);
  assert.equal(key, (await readFile(path.join(ssh, 'id_ed25519.pub'), 'utf8')).trim());
  assert.equal(existsSync(path.join(ssh, 'id_ed25519')), true);
  await appendFile(path.join(mac.home, '.ssh/authorized_keys'), `${key}\n`);

  await program.typeInto('[data-test=remoteHost]', ' 127.0.0.1 ');
  await program.typeInto('[data-test=remoteUser]', mac.user);
  await program.typeInto('[data-test=remotePort]', String(mac.port));
  await check.click();
  await program.waitForToast('连接成功，可以打包 iOS 了');
  const pairs = await program.driver.findElements(By.css('[data-test=remote-result] .remote-pair'));
  assert.deepEqual(await Promise.all(pairs.map((pair) => pair.getText())), [
    'macOS 14.5',
    'Flutter Flutter 3.24.5 • channel stable • https://github.com/flutter/flutter.git',
    'Xcode Xcode 15.4',
    'CocoaPods 1.15.2',
  ]);
  await program.screenshot('settings-remote-mac-checked');

  const saved = JSON.parse(await readFile(path.join(program.home.config, 'ks-builder/settings.json'), 'utf8'));
  assert.deepEqual(saved.remote, { host: '127.0.0.1', user: mac.user, port: mac.port });
});

test('a Mac that does not trust the key sends the user to the key setup', async () => {
  await program.typeInto('[data-test=remoteUser]', 'nobody');
  await (await find('[data-test=remote-check]')).click();
  await program.waitForToast('免密登录还没配置好：请在「设置 → 远程 Mac」点「配置免密登录」，输入一次 Mac 的登录密码');
  assert.equal(await program.shown('[data-test=remote-result]'), null);
});

test('a port out of range is refused in Chinese before anything is saved', async () => {
  await openSettings();
  const settingsFile = path.join(program.home.config, 'ks-builder/settings.json');
  const before = await readFile(settingsFile, 'utf8');
  await program.typeInto('[data-test=remotePort]', '70000');
  assert.equal(await (await find('[data-test=port-error]')).getText(), 'SSH 端口要填 1 到 65535 之间的数字');
  await (await find('[data-test=remote-check]')).click();
  await program.waitForToast('SSH 端口要填 1 到 65535 之间的数字');
  await program.screenshot('settings-remote-port-refused');
  assert.equal(await readFile(settingsFile, 'utf8'), before);
});
