// Signing in and out through the real window, against the local account
// service: agreement with its reading countdown, the web sign-in by ticket,
// the main interface with the user's name, and the sign-out question.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { By, Key } from 'selenium-webdriver';

import { createHome, startLocalService, startProgram } from './rig.mjs';

const AGREEMENT = { title: '用户协议与免责声明', content: '第一条 测试条款。', version: '2026.12' };
const USER = { id: 42, name: '测试用户', phone: '13800000000', email: '' };

let service;
let program;
let home; // kept for the restart

const serviceEnv = () => ({ KS_ACCOUNT_API_BASE: service.baseUrl, KS_ACCOUNT_WEB_BASE: service.baseUrl });

const shown = (css) => program.shown(css);
const find = (css) => program.find(css);

// The text of a displayed element. WebDriver's own text reading gives "" for
// the sidebar's one-line, ellipsis-clipped names, so this reads the content.
async function textOf(css) {
  const element = await shown(css);
  return element && (await program.driver.executeScript('return arguments[0].textContent.trim()', element));
}

async function waitForText(css, expected) {
  let last;
  await program.waitFor(async () => (last = await textOf(css)) === expected, `${css} to read ${expected}`).catch((error) => {
    throw new Error(`${error.message} (last read: ${JSON.stringify(last)})`);
  });
}

const loginPageShown = async () => (await shown('.login .start')) !== null;

before(async () => {
  service = await startLocalService('account');
  await service.control('agreement', AGREEMENT);
});

after(async () => {
  await program?.stop();
  await service?.stop();
});

test('a signed-out start accepts the agreement, signs in by ticket and signs out again', async () => {
  home = await createHome();
  program = await startProgram({ home, env: serviceEnv() });

  // The agreement stands over the login page; accepting waits for the reading
  // countdown.
  await waitForText('[role=dialog] h2', AGREEMENT.title);
  assert.equal(await textOf('[role=dialog] .dialog-body'), AGREEMENT.content);
  const accept = await find('[role=dialog] .accept');
  assert.equal(await accept.isEnabled(), false);
  assert.match(await accept.getText(), /^请阅读 \d 秒$/);
  assert.ok(await loginPageShown(), 'the login page under the agreement');
  await program.screenshot('account-agreement-countdown');

  // The page behind is inert: Tab stays among the dialog's buttons (while the
  // countdown runs, only "不同意并退出"), so Enter never reaches the sign-in
  // button under it.
  const focusInDialog = () => program.driver.executeScript(
    "const a = document.activeElement; return a !== null && a.closest('[role=dialog]') !== null;");
  assert.equal(await program.driver.executeScript("return document.querySelector('.login').inert"), true);
  for (let press = 0; press < 6; press++) {
    await program.driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(await focusInDialog(), true, `focus after Tab ${press + 1}`);
  }
  assert.deepEqual(await program.openerCalls(), [], 'no sign-in started under the agreement');
  await program.waitFor(async () => (await accept.isEnabled()) && (await accept.getText()) === '我已阅读并同意', 'the countdown to end');
  await accept.click();
  await program.waitFor(async () => (await program.driver.findElements(By.css('[role=dialog]'))).length === 0, 'the agreement to close');

  // Sign in: the browser gets the web page of a fresh ticket; the program
  // polls until the test approves it on the service.
  await (await find('.login .start')).click();
  await find('.login .pending');
  const [call] = await program.waitFor(async () => {
    const calls = await program.openerCalls();
    return calls.length > 0 ? calls : null;
  }, 'the opener call');
  const [ticket] = await service.control('tickets');
  assert.deepEqual(call, { action: 'openUrl', target: `${service.baseUrl}/builder-login?ticket=${ticket}` });
  await service.control('approve', { ticket, token: 'e2e-signed-in-token', user: USER });

  await waitForText('.account-name', USER.name);
  assert.equal(await textOf('.account-contact'), USER.phone);
  await program.screenshot('account-signed-in');
  const account = await program.invoke('cloud_account');
  assert.equal(account.value.loggedIn, true);

  // Sign out through the question; the login page comes back.
  await program.answerDialogs(true);
  await (await find('.account .logout')).click();
  await program.waitFor(loginPageShown, 'the login page after signing out');
  const question = (await program.dialogRequests()).at(-1);
  assert.equal(question.options.title, '退出登录');
  assert.equal((await program.invoke('cloud_account')).value.loggedIn, false);
  await program.screenshot('account-signed-out');
  await program.stop();
  program = null;
});

test('a restart over the same home does not ask for the accepted agreement again', async () => {
  assert.ok(home, 'the first test ran');
  program = await startProgram({ home, env: serviceEnv() });
  await find('.login .start');
  // The agreement link on the login page appears once the agreement loaded;
  // only then is its absence as a dialog meaningful.
  await program.waitFor(async () => {
    for (const link of await program.driver.findElements(By.css('.login .links button'))) {
      if ((await link.getText()) === '《用户协议与免责声明》') return true;
    }
    return false;
  }, 'the agreement link');
  assert.equal((await program.driver.findElements(By.css('[role=dialog]'))).length, 0);
  await program.stop();
  program = null;
});

// `make try` (scripts/try-signed-in): the stand-in approves every sign-in
// itself, so a person signs in with the button alone.
test('the stand-in of make try signs a person in without any other step', async () => {
  const standIn = await startLocalService('account', ['--approve-every-sign-in']);
  try {
    program = await startProgram({
      home: await createHome(),
      env: { KS_ACCOUNT_API_BASE: standIn.baseUrl, KS_ACCOUNT_WEB_BASE: standIn.baseUrl },
    });
    const accept = await find('[role=dialog] .accept');
    await program.waitFor(async () => (await accept.getText()) === '我已阅读并同意', 'the countdown to end');
    await accept.click();
    await (await find('.login .start')).click();
    await waitForText('.account-name', '开发用替身账号');

    await program.screenshot('account-stand-in-signed-in');
  } finally {
    await program?.stop();
    program = null;
    await standIn.stop();
  }
});
