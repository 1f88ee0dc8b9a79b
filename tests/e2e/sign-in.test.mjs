// Signing in through the real window: agreement, web login ticket approved on
// the local account service, the main interface, and signing out.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { By, until } from 'selenium-webdriver';

import { createHome, sourceDir, startProgram, waitFor } from './rig.mjs';

const serviceBinary = path.join(sourceDir, 'build/default/tests/ks-test-account-service');

async function startAccountService() {
  const child = spawn(serviceBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  const { baseUrl } = JSON.parse(line);
  const control = async (method, route, body) => {
    const reply = await fetch(`${baseUrl}/__control/${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.ok(reply.ok, `${route}: HTTP ${reply.status}`);
    return reply.json().catch(() => null);
  };
  return { child, baseUrl, control };
}

let service;
let program;
let home;
let programEnv;

before(async () => {
  service = await startAccountService();
  await service.control('POST', 'agreement', { title: 'Kestrin网用户协议', content: '第一条\n第二条', version: '2026.12' });
  home = await createHome();
  programEnv = { KS_ACCOUNT_API_BASE: service.baseUrl, KS_ACCOUNT_WEB_BASE: service.baseUrl };
  program = await startProgram({ home, env: programEnv });
});

after(async () => {
  await program?.stop();
  service?.child.kill();
});

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()='${text}']`);
const loginHeading = byText('h2', '登录Kestrin网账号');

test('a new user accepts the agreement, signs in on the web site and signs out again', async () => {
  const { driver } = program;
  const accept = await driver.wait(until.elementLocated(By.css('button.accept')), 30_000);
  assert.equal(await accept.getText(), '请阅读 5 秒');
  assert.equal(await accept.isEnabled(), false);
  await driver.wait(until.elementTextIs(accept, '我已阅读并同意'), 15_000);
  await accept.click();
  await driver.wait(async () => (await driver.findElements(By.css('.mask'))).length === 0, 10_000);
  assert.equal(await driver.executeScript('return localStorage.getItem("ksb:agreementVersion")'), '2026.12');
  await driver.findElement(loginHeading);

  await (await driver.findElement(byText('button', '去官网授权登录'))).click();
  const opened = await waitFor(async () => (await program.openerCalls()).find((call) => call.action === 'openUrl'), 'the sign-in page');
  assert.match(opened.target, /\/builder-login\?ticket=/);
  await driver.wait(until.elementLocated(By.css('.pending')), 10_000);
  await service.control('POST', 'approve', { token: 'tok-e2e', user: { id: 5, name: '李四', phone: '13900000000', email: '' } });

  const accountName = () => driver.executeScript('return document.querySelector(".account-name")?.textContent');
  await waitFor(async () => (await accountName()) === '李四', "the signed-in user's name");
  await program.screenshot('signed-in');

  await program.answerDialogs(true);
  await (await driver.findElement(By.css('button.logout'))).click();
  await driver.wait(until.elementLocated(loginHeading), 15_000);
  const [question] = await program.dialogRequests();
  assert.equal(question.kind, 'ask');
  assert.equal(question.options.title, '退出登录');
  assert.equal(question.options.message, '退出后需要重新登录才能使用，确定退出吗？');
});

test('the accepted agreement stays accepted after a restart', async () => {
  await program.stop();
  program = await startProgram({ home, env: programEnv });
  const { driver } = program;
  await driver.wait(until.elementLocated(loginHeading), 30_000);
  // The agreement is fetched at start-up: give it the time to arrive.
  await waitFor(() => driver.executeScript('return document.querySelector("a.muted-link:nth-child(2)") !== null'), 'the agreement link');
  assert.equal((await driver.findElements(By.css('.mask'))).length, 0);
});
