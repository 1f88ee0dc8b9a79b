// Every page in the real window: each loads its own script when first opened,
// and at the window's default size and at its minimum size labels (buttons,
// tags, field labels, titles) stay on one line, running text wraps without
// leaving one character alone on a line and without cutting one of the
// interface's terms (ui/src/terms.ts), no box scrolls or spills sideways, and
// no placeholder or chosen option is cut. The pages are measured in the
// states a user reaches: with a project deep in the file system and another
// of the same name, a JDK and an Android SDK in deep folders, long server
// addresses, and after a failed installation. A path shortened in the middle
// always shows its kept end, an identity field its usual value, and
// addresses, paths and fingerprints break only between their parts. No toast
// lies over a control, wherever the page is scrolled, and no control moves
// when the page answers the user (the first edit of an address, a wrong port
// and its mending; a ticked target moves nothing above the notice it brings,
// which shows in sight above the options). Each page is kept as a screenshot
// (build/e2e-screenshots/layout-*.png).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { promisify } from 'node:util';

import {
  copyFixtureProject,
  createHome,
  createSignedInHome,
  fakeFlutterToolChain,
  sourceDir,
  startLocalService,
  startMirror,
  startProgram,
  toolsOnlyPath,
} from './rig.mjs';

const SIZES = [
  { width: 1180, height: 780 },
  { width: 980, height: 640 },
];

const PAGES = ['项目', '应用信息', '接口地址', '图标生成', '安卓签名', '一键打包', '设置'];

// The interface's own pattern of its terms (with what joins them to their
// neighbours), taken from its source.
async function termPattern() {
  const ts = createRequire(path.join(sourceDir, 'ui', 'package.json'))('typescript');
  const source = await readFile(path.join(sourceDir, 'ui', 'src', 'terms.ts'), 'utf8');
  const options = { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } };
  const { TERM_PATTERN } = await import(`data:text/javascript,${encodeURIComponent(ts.transpileModule(source, options).outputText)}`);
  return TERM_PATTERN.source;
}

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
const describe = (element) =>
  element.tagName.toLowerCase() + (element.className && typeof element.className === 'string' ? '.' + element.className.trim().split(/\\s+/).join('.') : '') +
  ' "' + (element.textContent ?? '').trim().slice(0, 40) + '"';

// Terms: in the inline text of each block (text inside a nested block is that
// block's), every character gets its line (a blank the line of the character
// before it); a term whose first and last characters lie on different lines
// is cut.
const termPattern = new RegExp(args[2], 'gu');
const isInline = (element) => getComputedStyle(element).display.startsWith('inline') && !/^(INPUT|SELECT|TEXTAREA|BUTTON)$/.test(element.tagName);
const blockOf = (node) => {
  let element = node.parentElement;
  while (element.parentElement && isInline(element)) element = element.parentElement;
  return element;
};
const blocks = new Set();
const textWalker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = textWalker.nextNode(); node; node = textWalker.nextNode()) {
  if (!node.textContent.trim() || node.parentElement.closest('.log, textarea, select, script, style')) continue;
  const block = blockOf(node);
  if (shown(block)) blocks.add(block);
}
const range = document.createRange();
for (const block of blocks) {
  let text = '';
  const lineOf = [];
  let line = -1;
  let top = null;
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (blockOf(node) !== block) continue;
    for (let i = 0; i < node.textContent.length; i++) {
      const c = node.textContent[i];
      if (!/\\s/.test(c)) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = Array.from(range.getClientRects()).reduce((a, b) => (b.width > (a?.width ?? 0) ? b : a), null);
        if (box && (top === null || box.top > top + box.height / 2)) {
          line++;
          top = box.top;
        }
      }
      text += c;
      lineOf.push(line);
    }
  }
  for (const match of text.matchAll(termPattern)) {
    const first = match.index + match[0].search(/\\S/);
    const last = match.index + match[0].trimEnd().length - 1;
    if (lineOf[first] !== lineOf[last]) problems.push('term cut: "' + match[0] + '" in ' + describe(block));
  }
}

// Paths shortened in the middle: their kept end shows whole.
for (const shownPath of document.querySelectorAll('[data-test=path-text]')) {
  const tail = shownPath.querySelector('.path-tail');
  if (shown(shownPath) && tail.scrollWidth > tail.clientWidth + 1) problems.push('path end cut: ' + shownPath.title);
}

// Sideways: the window, a box that scrolls, or a card its content spills out of.
if (document.documentElement.scrollWidth > document.documentElement.clientWidth) problems.push('the window scrolls sideways');
for (const element of document.querySelectorAll('body *')) {
  if (!shown(element) || element.matches('input, textarea, select')) continue;
  const overflowX = getComputedStyle(element).overflowX;
  const scrolls = overflowX === 'auto' || overflowX === 'scroll';
  if ((scrolls || element.matches('.card')) && element.scrollWidth > element.clientWidth + 1) {
    problems.push((scrolls ? 'scrolls sideways by ' : 'spills out by ') + (element.scrollWidth - element.clientWidth) + ' px: ' + describe(element));
  }
}

// Cut texts of form controls: an empty input's placeholder, a select's choice.
const canvas = document.createElement('canvas').getContext('2d');
const room = (control, reserve) => {
  const style = getComputedStyle(control);
  canvas.font = style.font;
  return control.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - reserve;
};
for (const input of document.querySelectorAll('input[placeholder]')) {
  if (!shown(input) || input.value !== '' || !input.placeholder) continue;
  const space = room(input, 0);
  if (canvas.measureText(input.placeholder).width > space + 1) problems.push('placeholder cut: ' + input.placeholder);
}
for (const input of document.querySelectorAll(args[4])) {
  if (!shown(input) || input.value === '') continue;
  if (canvas.measureText(input.value).width > room(input, 0) + 1) problems.push('value cut: ' + input.value);
}
for (const select of document.querySelectorAll('select')) {
  const chosen = select.selectedOptions[0]?.textContent.trim();
  if (!shown(select) || !chosen) continue;
  // The arrow of the select takes about 18 px.
  const space = room(select, 18);
  if (canvas.measureText(chosen).width > space + 1) problems.push('choice cut: ' + chosen);
}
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
// Addresses, paths and fingerprints: no line ends between two letters or
// digits of a name or a byte, before its "@" ("Icon-App-50x50" / "@1x.png"),
// nor after a hyphen inside a name ("storage.flutter-" / "io.cn").
for (const element of document.querySelectorAll(args[3])) {
  if (!shown(element)) continue;
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let top = null;
  let before = '';
  let beforeHyphen = '';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (let i = 0; i < node.textContent.length; i++) {
      const c = node.textContent[i];
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const box = Array.from(range.getClientRects()).reduce((a, b) => (b.width > (a?.width ?? 0) ? b : a), null);
      if (!box || /\\s/.test(c)) {
        before = ' ';
        beforeHyphen = ' ';
        continue;
      }
      const inName = /\\w/.test(before) || (before === '-' && /\\w/.test(beforeHyphen));
      if (top !== null && box.top > top + box.height / 2 && inName && /[\\w@]/.test(c)) {
        problems.push('broken inside a word: "' + element.textContent.trim().slice(0, 80) + '" before "' + node.textContent.slice(i, i + 12) + '"');
      }
      if (top === null || box.top > top + box.height / 2) top = box.top;
      beforeHyphen = before;
      before = c;
    }
  }
}
return problems;
`;

// Where addresses, paths and fingerprints are shown in running text.
const BROKEN_ONLY_AT_SEPARATORS = [
  '.env-value', '.note', '.env-error', '[data-test=fp-value]', '.login .error', '.project-card .path', '.toast-text',
  '[data-test=env-source]', '[data-test=result-line]',
];

// Fields whose usual values show whole: the app's identity (ids, names).
const VALUES_SHOWN_WHOLE = '.app-info input.mono';

// Short labels, then running text (long switch labels wrap like running text).
const LABELS = [
  '.btn', '.tag', '.tab', '.field > label', '.nav-row', '.card-title', '.page-head h1', '.target strong',
  '.preset-row > label', '.switches > label', '.platform strong', '.kv > span:nth-child(odd)',
];
const RUNNING = [
  'p', 'li', '.card-title .sub', '.hint', '.notice > span', 'label.check', '.target .small', '.platform .small',
  '.pending-text strong', '.pending-text .small',
];

let terms;

async function layoutProblems(program) {
  return program.bridge(MEASURE, LABELS, RUNNING, terms, BROKEN_ONLY_AT_SEPARATORS, VALUES_SHOWN_WHOLE);
}

// What the user points at, types into or reads off a control: buttons,
// fields, links, field labels, shown paths and the logs.
const CONTROLS = 'button, input, select, textarea, a, label, [data-test=path-text], .log';

// Runs in the page: the part of an element left in sight by the boxes that
// clip it (a page scrolls in its own box), or null when none is.
const VISIBLE_BOX = `
function visibleBox(element) {
  let { left, top, right, bottom } = element.getBoundingClientRect();
  for (let box = element.parentElement; box; box = box.parentElement) {
    const style = getComputedStyle(box);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const clip = box.getBoundingClientRect();
    left = Math.max(left, clip.left);
    top = Math.max(top, clip.top);
    right = Math.min(right, clip.right);
    bottom = Math.min(bottom, clip.bottom);
  }
  return right - left > 0.5 && bottom - top > 0.5 ? { left, top, right, bottom } : null;
}
const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
`;

// Runs in the page: the controls a toast lies over. Two toasts, a short one
// and an error of three lines, are put where the toasts show, and every box
// that scrolls is measured at its top and at its end.
const TOASTS_OVER_CONTROLS = `${VISIBLE_BOX}
const stack = Array.from(document.querySelectorAll('.toast-stack')).find(shown);
if (!stack) return ['no place for toasts'];
const scope = Array.from(stack.attributes).filter((attribute) => attribute.name.startsWith('data-v-'));
const toasts = [['toast toast-ok', '已复制'], ['toast toast-error', '打包失败，请查看日志\\n没能写入 D:\\\\projects\\\\app\\\\android\\\\key.properties\\n拒绝访问']]
  .map(([className, text]) => {
    const toast = document.createElement('div');
    const span = document.createElement('span');
    toast.className = className;
    span.className = 'toast-text';
    span.textContent = text;
    toast.append(span);
    for (const element of [toast, span]) for (const attribute of scope) element.setAttribute(attribute.name, '');
    stack.append(toast);
    return toast;
  });
const scrollers = Array.from(document.querySelectorAll('body *')).filter((element) =>
  /auto|scroll/.test(getComputedStyle(element).overflowY) && element.scrollHeight > element.clientHeight);
const problems = new Set();
for (const end of [false, true]) {
  for (const scroller of scrollers) scroller.scrollTop = end ? scroller.scrollHeight : 0;
  const toastBoxes = toasts.map((toast) => toast.getBoundingClientRect());
  for (const control of document.querySelectorAll(args[0])) {
    if (!shown(control) || control.closest('.toast-stack')) continue;
    const box = visibleBox(control);
    if (box && toastBoxes.some((toast) => box.left < toast.right && toast.left < box.right && box.top < toast.bottom && toast.top < box.bottom)) {
      problems.add('under a toast: ' + control.tagName.toLowerCase() + ' "' + (control.textContent || control.placeholder || control.value || '').trim().slice(0, 30) + '"');
    }
  }
}
for (const scroller of scrollers) scroller.scrollTop = 0;
for (const toast of toasts) toast.remove();
return Array.from(problems);
`;

async function toastProblems(program) {
  return program.bridge(TOASTS_OVER_CONTROLS, CONTROLS);
}

// Runs in the page: keeps the place of every control in sight (with a second
// selector, of those above the first element it finds).
const RECORD_PLACES = `${VISIBLE_BOX}
const limit = args[1] ? document.querySelector(args[1]).getBoundingClientRect().top : Infinity;
window.__placesBefore = Array.from(document.querySelectorAll(args[0]))
  .filter((control) => shown(control) && visibleBox(control) && control.getBoundingClientRect().bottom <= limit)
  .map((control) => [control, control.getBoundingClientRect().toJSON()]);
`;

// Runs in the page: the recorded controls still shown whose place changed.
const MOVED_CONTROLS = `
const moved = [];
for (const [control, before] of window.__placesBefore) {
  if (!control.isConnected || control.getClientRects().length === 0) continue;
  const after = control.getBoundingClientRect();
  const shift = ['left', 'top', 'width', 'height'].map((side) => Math.round(after[side] - before[side]));
  if (shift.some((change) => Math.abs(change) > 0)) {
    const name = control.dataset.test || control.id || control.textContent.trim().slice(0, 20) || control.className;
    moved.push(control.tagName.toLowerCase() + ' "' + name + '" by ' + shift.join(','));
  }
}
return moved;
`;

// Records where each control of the page is (or each element `selector`
// finds; with `above`, only those above the first element it finds), makes
// the change and tells which of them moved or changed size.
async function controlsMovedBy(program, change, { selector = CONTROLS, above = '' } = {}) {
  await program.bridge(RECORD_PLACES, selector, above);
  await change();
  return program.bridge(MOVED_CONTROLS);
}

// The controls inside the element `scope` finds.
const controlsIn = (scope) => CONTROLS.split(', ').map((control) => `${scope} ${control}`).join(', ');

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
let bare;
let service;
let mirror;
let scriptsAtStart;
let deepProject;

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

// Server addresses as real apps hold them: long hosts and paths.
const CONFIG_DART = `class Config {
  static const String baseUrl = 'https://collectionapi.metmuseum.org/public/collection/v1';
  static const String searchUrl = 'https://collectionapi.metmuseum.org/public/collection/v1/search?hasImages=true';
  static const String imageHost = 'https://images.metmuseum.org/CRDImages/ep/original';
  static const String socketUrl = 'wss://realtime-gateway.staging.example-company-internal.com/ws/v2';
}
`;

// Tool chains installed deep in the file system: a JDK in a folder named as
// on Windows, an Android SDK in a long Linux folder.
const JDK_FOLDER = 'C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.13.11-hotspot';
let keytool;
let androidSdk;

async function installDeepToolChains(root) {
  const tools = path.join(root, 'workstation-provisioning', 'shared-toolchains', 'managed-by-it-department');
  const jdk = path.join(tools, JDK_FOLDER);
  await mkdir(path.join(jdk, 'bin'), { recursive: true });
  keytool = path.join(jdk, 'bin', 'keytool');
  await symlink('/usr/bin/keytool', keytool);
  androidSdk = path.join(tools, 'android-sdk-linux', 'commandline-installations', 'android-sdk-36');
  await mkdir(path.join(androidSdk, 'platform-tools'), { recursive: true });
  return { JAVA_HOME: jdk, ANDROID_HOME: androidSdk };
}

before(async () => {
  terms = await termPattern();
  const home = await createSignedInHome();
  const toolChains = await installDeepToolChains(home.root);
  // Two projects named "app", the one used deep in the file system.
  const deep = path.join(home.root, 'clients', 'metropolitan-museum-collection', 'mobile-apps', 'flutter', 'app');
  const other = await copyFixtureProject('current_app', path.join(home.root, 'demo', 'app'));
  const project = await copyFixtureProject('current_app', deep);
  deepProject = project;
  // An application id of the usual length of a real app's.
  const gradle = path.join(project, 'android', 'app', 'build.gradle.kts');
  await writeFile(gradle, (await readFile(gradle, 'utf8')).replace('applicationId = "com.example.current_app"', 'applicationId = "com.example.legacy_flavor_app"'));
  const configFolder = path.join(project, 'lib', 'src', 'core', 'network', 'environment');
  await mkdir(configFolder, { recursive: true });
  await writeFile(path.join(configFolder, 'remote_endpoint_configuration.dart'), CONFIG_DART);
  // One endpoint preset, so that the Build page offers its choice.
  await mkdir(path.join(home.config, 'ks-builder'), { recursive: true });
  await writeFile(
    path.join(home.config, 'ks-builder', 'settings.json'),
    JSON.stringify({ projectPrefs: { [project]: { endpoints: { presets: [{ name: '正式环境', values: {} }] } } } }),
  );
  signedIn = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ...toolChains } });
  for (const folder of [other, project]) await signedIn.openProject(folder);
  await signedIn.find('[data-test=project-card]');
  scriptsAtStart = await loadedScripts(signedIn);
});

after(async () => {
  await signedIn?.stop();
  await signedOut?.stop();
  await bare?.stop();
  await service?.stop();
  await mirror?.stop();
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

  test(`every page at ${suffix}: no control under a toast, at the top and at the end`, async () => {
    await resize(signedIn, size);
    const problems = [];
    for (const label of PAGES) {
      await signedIn.openPage(label);
      await signedIn.bridge('await document.fonts.ready;');
      for (const problem of await toastProblems(signedIn)) problems.push(`${label}: ${problem}`);
    }
    assert.deepEqual(problems, []);
  });
}

test('no control moves when the page answers an edit, a wrong port or a ticked target', async () => {
  await resize(signedIn, SIZES[1]);
  const moved = {};

  await signedIn.openPage('接口地址');
  const address = await signedIn.find('input.address');
  moved.firstEdit = await controlsMovedBy(signedIn, async () => {
    await address.sendKeys('/v2');
    await signedIn.waitFor(async () => (await signedIn.textOf('.endpoints .save')).includes('（1）'), 'the count of edits');
  });
  await (await signedIn.find('.endpoints .revert')).click();

  await signedIn.openPage('设置');
  const port = await signedIn.find('[data-test=remotePort]');
  await signedIn.bridge("document.querySelector('[data-test=remote-card]').scrollIntoView({ block: 'center' });");
  moved.portError = await controlsMovedBy(signedIn, async () => {
    await signedIn.typeInto(port, '70000');
    await signedIn.waitFor(() => signedIn.shown('[data-test=port-error]'), 'the message');
  });
  moved.portMended = await controlsMovedBy(signedIn, async () => {
    await signedIn.typeInto(port, '22');
    await signedIn.waitFor(async () => (await signedIn.shown('[data-test=port-error]')) === null, 'the message gone');
  });

  await signedIn.openPage('一键打包');
  const apk = await signedIn.find('[data-test=target-apk]');
  if (await signedIn.shown('[data-test=unsigned]')) {
    await apk.click();
    await signedIn.waitFor(async () => (await signedIn.shown('[data-test=unsigned]')) === null, 'APK not chosen');
  }
  // The notice comes between the cards and the options: what lies above it,
  // where the pointer is, stays; it is in sight, above the options.
  moved.unsignedNotice = await controlsMovedBy(
    signedIn,
    async () => {
      await apk.click();
      await signedIn.waitFor(() => signedIn.shown('[data-test=unsigned]'), 'the notice');
    },
    { above: '[data-test=build-options]' },
  );
  await capture(signedIn, 'layout-build-unsigned-980x640');
  const noticePlace = await signedIn.bridge(`${VISIBLE_BOX}
    const notice = document.querySelector('[data-test=unsigned]');
    const seen = visibleBox(notice);
    return {
      inSight: seen !== null && seen.bottom - seen.top === notice.getBoundingClientRect().height,
      aboveOptions: notice.getBoundingClientRect().bottom <= document.querySelector('[data-test=build-options]').getBoundingClientRect().top,
    };`);

  assert.deepEqual(moved, { firstEdit: [], portError: [], portMended: [], unsignedNotice: [] });
  assert.deepEqual(noticePlace, { inSight: true, aboveOptions: true });
});

test('the first page comes with the start-up script, every other page with its own', async () => {
  assert.deepEqual(scriptsAtStart, ['index']);
  const scripts = await loadedScripts(signedIn);
  for (const page of ['AppInfoPage', 'Endpoints', 'Icons', 'Signing', 'Build', 'SettingsPage']) {
    assert.ok(scripts.includes(page), `${page} in ${scripts.join(', ')}`);
  }
});

test('two projects named "app" are told apart; long paths keep their last folders and show whole on hover', async () => {
  await signedIn.openPage('项目');
  const names = await signedIn.bridge(
    "return Array.from(document.querySelectorAll('[data-test=recent-name]'), (name) => name.textContent.trim());",
  );
  assert.deepEqual(names, ['flutter/app', 'demo/app']);
  // The shown path of a field: its whole text on hover, its kept end, and
  // whether its start gives way to an ellipsis.
  const shownPath = (selector) =>
    signedIn.bridge(
      `const shown = document.querySelector(args[0]).parentElement.querySelector('[data-test=path-text]');
       const head = shown.querySelector('.path-head');
       return [shown.title, shown.querySelector('.path-tail').textContent, head.scrollWidth > head.clientWidth];`,
      selector,
    );
  const deep = (await signedIn.invoke('get_settings', {})).value.recentProjects[0];
  await signedIn.openPage('一键打包');
  assert.deepEqual(await shownPath('[data-test=output]'), [`${deep}/dist`, 'app/dist', true]);
  await signedIn.openPage('安卓签名');
  const [whole, tail, shortened] = await shownPath('.signing-page [data-test=output]');
  assert.ok(whole.startsWith(`${deep}/android/app/`) && whole.endsWith('.jks'), whole);
  assert.match(tail, /^app\/[^/]+\.jks$/);
  assert.equal(shortened, true);
});

test('the environment cards show the folders of a deep JDK and Android SDK, at both sizes', async () => {
  // Each shown path of the environment cards: its whole text on hover, its
  // kept end, and whether its start gives way to an ellipsis.
  const shownPaths = () =>
    signedIn.bridge(`return Array.from(document.querySelectorAll('[data-test=env-card] [data-test=path-text]'), (shown) => {
      const head = shown.querySelector('.path-head');
      return [shown.title, shown.querySelector('.path-tail').textContent, head.scrollWidth > head.clientWidth];
    });`);
  const seen = [];
  for (const size of SIZES) {
    await resize(signedIn, size);
    for (const page of ['项目', '设置']) {
      await signedIn.openPage(page);
      await signedIn.bridge("document.querySelector('[data-test=env-card]').scrollIntoView({ block: 'center' });");
      await capture(signedIn, `layout-env-${page}-${size.width}x${size.height}`);
      const paths = await shownPaths();
      seen.push([size.width, page, paths.find(([whole]) => whole === keytool), paths.find(([whole]) => whole === androidSdk)]);
    }
  }
  const jdk = [keytool, 'jdk-17.0.13.11-hotspot/bin/keytool', true];
  const sdk = [androidSdk, 'commandline-installations/android-sdk-36', true];
  assert.deepEqual(seen, [
    [1180, '项目', jdk, sdk],
    [1180, '设置', jdk, sdk],
    [980, '项目', jdk, sdk],
    [980, '设置', jdk, sdk],
  ]);
});

// A logo drawn by Debian's ImageMagick, smaller than advised, so that the
// results hold a warning as well.
async function drawLogo(file) {
  await promisify(execFile)('/usr/bin/convert', ['-size', '512x512', 'xc:none', '-fill', '#2563eb', '-draw', 'circle 256,256 256,60', file]);
  return file;
}

test('choosing an image and generating the icons moves no control and keeps the page within the window, at both sizes', async () => {
  const logo = await drawLogo(path.join(signedIn.home.root, 'logo-512.png'));
  const moved = {};
  const problems = [];
  for (const size of SIZES) {
    const suffix = `${size.width}x${size.height}`;
    await resize(signedIn, size);
    await signedIn.openPage('图标生成');
    await signedIn.bridge("document.querySelector('.page').scrollTop = 0;");
    await signedIn.answerDialogs(logo);
    moved[`choose ${suffix}`] = await controlsMovedBy(signedIn, async () => {
      await (await signedIn.find('[data-test=source]')).click();
      await signedIn.waitFor(() => signedIn.shown('[data-test=tiles]'), 'the preview tiles');
    });
    const generate = await signedIn.find('[data-test=generate]');
    moved[`generate ${suffix}`] = await controlsMovedBy(signedIn, async () => {
      await generate.click();
      await signedIn.waitForToast('图标已生成并写入项目');
    });
    await signedIn.bridge("document.querySelector('[data-test=results]').scrollIntoView({ block: 'end', behavior: 'instant' });");
    const shot = await capture(signedIn, `layout-icons-results-${suffix}`);
    for (const problem of await layoutProblems(signedIn)) problems.push(`${suffix} (${path.basename(shot)}): ${problem}`);
  }
  assert.deepEqual({ moved, problems }, {
    moved: { 'choose 1180x780': [], 'generate 1180x780': [], 'choose 980x640': [], 'generate 980x640': [] },
    problems: [],
  });
});

test('choosing another AI provider moves no field, at both sizes', async () => {
  const moved = {};
  for (const size of SIZES) {
    await resize(signedIn, size);
    await signedIn.openPage('设置');
    await signedIn.bridge("document.querySelector('[data-test=ai-card]').scrollIntoView({ block: 'center' });");
    for (const provider of ['custom', 'qwen', 'deepseek']) {
      moved[`${provider} ${size.width}`] = await controlsMovedBy(signedIn, () =>
        signedIn.bridge(
          `const select = document.querySelector('[data-test=provider]');
           select.value = args[0];
           select.dispatchEvent(new Event('change'));
           await new Promise((resolve) => requestAnimationFrame(resolve));`,
          provider,
        ),
      );
    }
  }
  assert.deepEqual(moved, {
    'custom 1180': [], 'qwen 1180': [], 'deepseek 1180': [], 'custom 980': [], 'qwen 980': [], 'deepseek 980': [],
  });
});

test('a bulk replace, saved, leaves the fields of the bulk card in place, at both sizes', async () => {
  // Each time the longest address of the list is replaced by one of another length.
  const replacements = ['wss://ws.example.cn', 'https://museum-api.metmuseum.cn'];
  const moved = {};
  for (const [index, size] of SIZES.entries()) {
    await resize(signedIn, size);
    await signedIn.openPage('接口地址');
    await signedIn.find('.bulk .replace-from');
    await signedIn.bridge(
      `const select = document.querySelector('.bulk .replace-from');
       const longest = Array.from(select.options).reduce((a, b) => (b.value.length > a.value.length ? b : a));
       select.value = longest.value;
       select.dispatchEvent(new Event('change'));`,
    );
    await signedIn.typeInto('.bulk .replace-to', replacements[index]);
    moved[`${size.width}`] = await controlsMovedBy(
      signedIn,
      async () => {
        await (await signedIn.find('.bulk .replace')).click();
        await (await signedIn.find('.endpoints .save')).click();
        await signedIn.waitFor(
          () => signedIn.bridge("return Array.from(document.querySelectorAll('.bulk .replace-from option'), (o) => o.value).includes(args[0]);",
            replacements[index]),
          'the saved address in the list',
        );
      },
      { selector: controlsIn('.bulk') },
    );
  }
  assert.deepEqual(moved, { 1180: [], 980: [] });
});

// A project of its own for each size, so that each starts unsigned.
test('generating and applying a keystore keeps the form in place, at both sizes', async () => {
  const moved = {};
  for (const size of SIZES) {
    const project = await copyFixtureProject('current_app', path.join(signedIn.home.root, `signing-${size.width}`, 'app'));
    await signedIn.openProject(project);
    await resize(signedIn, size);
    await signedIn.openPage('安卓签名');
    await signedIn.waitFor(async () => (await signedIn.textOf('[data-test=current-state]')) === '未配置', 'an unsigned project');
    await (await signedIn.find('[data-test=random]')).click();
    const generate = await signedIn.find('[data-test=generate]');
    // In the middle, so that the click scrolls nothing, and once the toasts
    // of earlier steps are gone: a page scrolled to its end follows the
    // room they leave.
    await signedIn.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", generate);
    await signedIn.waitFor(async () => (await signedIn.shown('.toast')) === null, 'no toast', 15000);
    moved[`${size.width}`] = await controlsMovedBy(
      signedIn,
      async () => {
        await generate.click();
        await signedIn.waitFor(async () => (await signedIn.textOf('[data-test=current-state]')) === '已配置', 'configured signing', 60000);
        await signedIn.waitFor(async () => (await signedIn.driver.findElements({ css: '[data-test=fingerprints]' })).length === 2, 'both fingerprint lists');
      },
      { selector: controlsIn('.signing-page .tabs ~ *') },
    );
    await capture(signedIn, `layout-signing-applied-${size.width}x${size.height}`);
  }
  assert.deepEqual(moved, { 1180: [], 980: [] });
});

test('a failed build brings the AI doctor above the log, moving nothing above it, at both sizes', async (t) => {
  const home = await createSignedInHome();
  const { android } = await fakeFlutterToolChain(home);
  const project = await copyFixtureProject('current_app', path.join(home.root, 'current_app'));
  await writeFile(path.join(project, '.fake-flutter'), 'fail=apk\nseconds=3\n');
  const builder = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9', ANDROID_HOME: android } });
  t.after(() => builder.stop());
  await builder.openProject(project);
  await builder.openPage('一键打包');
  await (await builder.find('[data-test=target-apk]')).click();

  const seen = {};
  for (const size of SIZES) {
    await resize(builder, size);
    await (await builder.find('[data-test=start]')).click();
    // Running: no doctor yet (a new run hides the last one's).
    await builder.waitFor(async () => (await builder.shown('[data-test=ai-doctor]')) === null && (await builder.shown('[data-test=stop]')), 'the build running');
    await builder.bridge("document.querySelector('[data-test=console]').scrollIntoView({ block: 'nearest' });");
    const moved = await controlsMovedBy(
      builder,
      () => builder.waitFor(() => builder.shown('[data-test=ai-doctor]'), 'the AI doctor', 60000),
      { above: '.build-page .console' },
    );
    const doctorAboveLog = await builder.bridge(
      "return document.querySelector('[data-test=ai-doctor]').getBoundingClientRect().bottom <= document.querySelector('.build-page .console').getBoundingClientRect().top;",
    );
    await capture(builder, `layout-build-failed-${size.width}x${size.height}`);
    seen[`${size.width}`] = { moved, doctorAboveLog, problems: await layoutProblems(builder) };
  }
  const sound = { moved: [], doctorAboveLog: true, problems: [] };
  assert.deepEqual(seen, { 1180: sound, 980: sound });
});

test('a download source breaks between the parts of its host name only, at both sizes', async (t) => {
  const home = await createSignedInHome();
  // No Flutter on this machine, and the download sources as shipped.
  const program = await startProgram({
    home,
    env: { PATH: await toolsOnlyPath(home, ['WebKitWebDriver', 'sh']), KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' },
  });
  t.after(() => program.stop());
  await program.find('[data-test=env-flutter] [data-test=env-source]');
  const problems = [];
  for (const size of SIZES) {
    await resize(program, size);
    await program.bridge("document.querySelector('[data-test=env-card]').scrollIntoView({ block: 'center' });");
    const shot = await capture(program, `layout-env-sources-${size.width}x${size.height}`);
    for (const problem of await layoutProblems(program)) problems.push(`${size.width}x${size.height} (${path.basename(shot)}): ${problem}`);
  }
  assert.deepEqual(problems, []);
});

test('the Project page after a failed Flutter installation, at both sizes', async () => {
  const home = await createSignedInHome();
  // The mirror has no Flutter release list; the machine has no Flutter.
  mirror = await startMirror(home.root);
  bare = await startProgram({
    home,
    env: {
      KS_FLUTTER_STORAGE_MIRROR: `${mirror.baseUrl}/flutter-storage-mirror/of/a/very/long/address`,
      PATH: await toolsOnlyPath(home, ['WebKitWebDriver', 'sh']),
      KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9',
    },
  });
  await (await bare.find('[data-test=env-flutter] [data-test=env-install]')).click();
  await bare.waitFor(async () => (await bare.textOf('[data-test=env-flutter] [data-test=env-status]')) === '失败', 'the failure');
  const problems = [];
  for (const size of SIZES) {
    await resize(bare, size);
    await capture(bare, `layout-failed-install-${size.width}x${size.height}`);
    for (const problem of await layoutProblems(bare)) problems.push(`${size.width}x${size.height}: ${problem}`);
  }
  assert.deepEqual(problems, []);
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
    for (const problem of await toastProblems(signedOut)) problems.push(`${size.width}x${size.height}: ${problem}`);
  }
  assert.deepEqual(problems, []);
});

test('a toast raised while the agreement dialog is open shows above its mask and beside its buttons, at both sizes', async () => {
  // A new version of the agreement: the blocking dialog, over the login page.
  await signedOut.driver.executeScript("localStorage.setItem('ksb:agreementVersion', 'an older version'); location.reload();");
  await signedOut.find('.mask .dialog');
  const found = {};
  for (const size of SIZES) {
    await resize(signedOut, size);
    // An error nobody caught becomes an error toast.
    await signedOut.bridge("Promise.reject(new Error('没能读取账户信息：拒绝访问'));");
    await signedOut.waitForToast('没能读取账户信息：拒绝访问');
    await capture(signedOut, `layout-toast-over-dialog-${size.width}x${size.height}`);
    found[`${size.width}`] = await signedOut.bridge(`${VISIBLE_BOX}
      const toast = Array.from(document.querySelectorAll('.toast')).find(shown);
      const box = toast.getBoundingClientRect();
      // Toasts take no clicks, so the point finds them only for this look.
      toast.style.pointerEvents = 'auto';
      const topmost = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
      toast.style.pointerEvents = '';
      const covered = Array.from(document.querySelectorAll('.dialog button')).filter((button) => {
        const b = button.getBoundingClientRect();
        return b.left < box.right && box.left < b.right && b.top < box.bottom && box.top < b.bottom;
      });
      return { onTop: toast.contains(topmost), buttonsUnder: covered.map((button) => button.textContent.trim()) };`);
  }
  assert.deepEqual(found, { 1180: { onTop: true, buttonsUnder: [] }, 980: { onTop: true, buttonsUnder: [] } });
});
