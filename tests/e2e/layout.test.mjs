// Every page in the real window: each loads its own script when first opened,
// and at the window's default size and at its minimum size labels (buttons,
// tags, field labels, titles) stay on one line and running text wraps without
// leaving one character alone on a line. Each page is kept as a screenshot
// (build/e2e-screenshots/layout-*.png).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { copyFixtureProject, createHome, createSignedInHome, startLocalService, startProgram } from './rig.mjs';

const SIZES = [
  { width: 1180, height: 780 },
  { width: 980, height: 640 },
];

const PAGES = ['项目', '应用信息', '接口地址', '图标生成', '安卓签名', '一键打包', '设置'];

// Runs in the page: the text of every shown label that takes more than one
// line, and of every shown running text with a line that holds a single
// letter or character (punctuation aside). Lines are told apart by the tops
// of the characters' boxes.
const MEASURE = `
const labels = args[0].join(',');
const running = args[1].join(',');
const wordChar = /[\\p{L}\\p{N}]/u;
function linesOf(element, skip) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const lines = [];
  let top = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const inner = skip && node.parentElement.closest(skip);
    if (inner && inner !== element && element.contains(inner)) continue;
    const text = node.textContent;
    for (let i = 0; i < text.length; i++) {
      if (/\\s/.test(text[i])) continue;
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      // A character at the start of a line may also give an empty box at
      // the end of the line before: its own box is the widest.
      const box = Array.from(range.getClientRects()).reduce((a, b) => (b.width > (a?.width ?? 0) ? b : a), null);
      if (!box) continue;
      if (top === null || box.top > top + box.height / 2) {
        lines.push('');
        top = box.top;
      }
      lines[lines.length - 1] += text[i];
    }
  }
  return lines;
}
const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
const problems = [];
for (const element of document.querySelectorAll(labels)) {
  if (!shown(element)) continue;
  const lines = linesOf(element, running);
  if (lines.length > 1) problems.push('label on ' + lines.length + ' lines: ' + lines.join(' / '));
}
for (const element of document.querySelectorAll(running)) {
  if (!shown(element)) continue;
  const lines = linesOf(element, null);
  if (lines.length < 2) continue;
  const lonely = lines.filter((line) => Array.from(line).filter((c) => wordChar.test(c)).length === 1);
  if (lonely.length) problems.push('one character alone: ' + lines.join(' / '));
}
return problems;
`;

// Short labels, then running text (long switch labels wrap like running text).
const LABELS = [
  '.btn', '.tag', '.tab', '.field > label', '.nav-row', '.card-title', '.page-head h1', '.target strong',
  '.preset-row > label', '.switches > label', '.platform strong', '.kv > span:nth-child(odd)',
];
const RUNNING = [
  'p', 'li', '.card-title .sub', '.hint', '.notice > span', 'label.check', '.target .small', '.platform .small',
  '.pending-text strong', '.pending-text .small',
];

async function layoutProblems(program) {
  return program.bridge(MEASURE, LABELS, RUNNING);
}

// Screenshots and measurements wait for the web fonts, which change the layout.
async function capture(program, name) {
  await program.bridge('await document.fonts.ready;');
  return program.screenshot(name);
}

async function resize(program, { width, height }) {
  await program.driver.manage().window().setRect({ width, height });
  await program.waitFor(async () => {
    const window = await program.window();
    return window.width === width && window.height === height;
  }, `the window at ${width}x${height}`);
  await program.waitFor(
    () => program.bridge('return window.innerWidth === args[0];', width),
    `the page at ${width} px`,
  );
}

let signedIn;
let signedOut;
let service;
let scriptsAtStart;

// The names of the scripts and style sheets the page has loaded so far,
// without their hashes. A page's script brings its style sheet in as a link.
const loadedScripts = (program) => program.bridge(`
  return performance.getEntriesByType('resource').map((entry) => entry.name)
    .concat(Array.from(document.querySelectorAll('script[src]'), (script) => script.src))
    .concat(Array.from(document.querySelectorAll('link[href]'), (link) => link.href))
    .map((address) => new URL(address).pathname)
    .filter((name) => /\\.(js|css)$/.test(name))
    .map((name) => name.replace(/^.*\\/|-[\\w-]{8}\\.(js|css)$/g, ''))
    .filter((name, index, all) => all.indexOf(name) === index).sort();`);

before(async () => {
  const home = await createSignedInHome();
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  // One endpoint preset, so that the Build page offers its choice.
  await mkdir(path.join(home.config, 'ks-builder'), { recursive: true });
  await writeFile(
    path.join(home.config, 'ks-builder', 'settings.json'),
    JSON.stringify({ projectPrefs: { [project]: { endpoints: { presets: [{ name: '正式环境', values: {} }] } } } }),
  );
  signedIn = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  await signedIn.answerDialogs(project);
  await (await signedIn.find('[data-test=choose]')).click();
  await signedIn.find('[data-test=project-card]');
  scriptsAtStart = await loadedScripts(signedIn);
});

after(async () => {
  await signedIn?.stop();
  await signedOut?.stop();
  await service?.stop();
});

for (const size of SIZES) {
  const suffix = `${size.width}x${size.height}`;

  test(`every page at ${suffix}: labels on one line, no character alone`, async () => {
    await resize(signedIn, size);
    const problems = [];
    for (const label of PAGES) {
      await signedIn.openPage(label);
      const shot = await capture(signedIn, `layout-${label}-${suffix}`);
      for (const problem of await layoutProblems(signedIn)) problems.push(`${label} (${path.basename(shot)}): ${problem}`);
    }
    assert.deepEqual(problems, []);
  });
}

test('the first page comes with the start-up script, every other page with its own', async () => {
  assert.deepEqual(scriptsAtStart, ['index']);
  const scripts = await loadedScripts(signedIn);
  for (const page of ['AppInfoPage', 'Endpoints', 'Icons', 'Signing', 'Build', 'SettingsPage']) {
    assert.ok(scripts.includes(page), `${page} in ${scripts.join(', ')}`);
  }
});

test('the login page waiting for the browser, at both sizes', async () => {
  service = await startLocalService('account');
  signedOut = await startProgram({ home: await createHome(), env: { KS_ACCOUNT_API_BASE: service.baseUrl } });
  // The agreement's version counts as accepted, as after a first start.
  await signedOut.driver.executeScript("localStorage.setItem('ksb:agreementVersion', '1'); location.reload();");
  await (await signedOut.find('.login .start')).click();
  await signedOut.find('.login .pending');
  const problems = [];
  for (const size of SIZES) {
    await resize(signedOut, size);
    await capture(signedOut, `layout-login-${size.width}x${size.height}`);
    for (const problem of await layoutProblems(signedOut)) problems.push(`${size.width}x${size.height}: ${problem}`);
  }
  assert.deepEqual(problems, []);
});
