// The Windows window host under Wine (and Xvfb), one case per run:
//   node tests/windows/windows_host_test.mjs page|window|startup-failures ks-builder.exe STAND-IN.dll
//   node tests/windows/windows_host_test.mjs missing-runtime ks-builder-windows.zip
// page: the program beside the loader stand-in (webview2_standin/), which
//   plays the page; its log must show the interface served whole, the
//   lockdown (the context menus, the person's link handed to the opener),
//   answers, events and the drop, nothing for foreign or keyless messages,
//   the page's two questions of a double click one after the other (the
//   test answers the real dialogs) after the message's handler returned and
//   the keyboard handed back to the page, the page loaded again after its
//   renderer ended with what was under way delivered only once it listens
//   again, a busy renderer asked about once and never reloaded by itself, a
//   renderer ending at once after every reload given up with a message, and
//   no fault (a rule of WebView2 broken); the bridge script the window
//   injects then runs here against a chrome.webview of the test's.
// window: the same with the stand-in idle; the window, found by its title,
//   opens at its inner size, holds its minimum when made smaller, tells the
//   view when it moves, hides the view while minimised, shows it and hands
//   it the keyboard when restored, and closes; then, on screens whose work
//   area is smaller than the window at their DPI (125 % on 1600x1000, and,
//   smaller than its minimum too, 125 % on 1366x768, with and without a task
//   bar, 175 % on 1920x1080), it opens, is made smaller and is maximised
//   within the work area.
// startup-failures: the start-up failures the window host tells apart (no
//   loader, the environment refused, the data folder blocked, a setting or
//   subscription of the view refused): each message and exit code 101.
// missing-runtime: the program of the distribution zip, built without test
//   hooks, unpacked into its folder (with Microsoft's own loader, which finds no WebView2
//   runtime under Wine), and the same without the loader: a message box
//   titled with the product name, which the test closes as a person would,
//   then the message on standard error and exit code 101.
// Every case runs in a Wine prefix of its own, from a folder whose name holds
// Chinese characters and a space. Prints each problem; exits 1 on any.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir, userInfo } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import vm from 'node:vm';

import { sourceDir, waitFor } from '../e2e/rig.mjs';
import { startWineServer, stopWineServer, wine, wineEnv, winPath } from './wine.mjs';

const execFileAsync = promisify(execFile);
const [caseName, ...caseArgs] = process.argv.slice(2);
const [programExe, standInDll] = caseArgs; // page, window
const [zipFile] = caseArgs; // missing-runtime
const OWN_ORIGIN = 'https://ks-builder.invalid';
const TITLE = 'Kestrin网 · Flutter 一键打包';
const PRODUCT_NAME = 'Kestrin网';
const RUN_TIMEOUT_MS = 180_000;
const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
const DROPPED = ['C:\\构建 输出\\app-release.apk', 'C:\\users\\Public\\Documents'];
const RUNTIME_PAGE = 'https://developer.microsoft.com/microsoft-edge/webview2/';
const QUESTION_TITLE = '测试问题';
const INCOMPLETE_FILES = '程序文件不完整';
const FOCUS_PROGRAMMATIC = 0;
const RENDER_PROCESS_EXITED = 1;
const PAGE_READY = 'ks-page-ready';
const PERSONS_LINK = 'https://example.com/guide';

const problems = [];
const check = (condition, what) => { if (!condition) problems.push(what); };
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function readJsonLines(file) {
  const text = await readFile(file, 'utf8').catch(() => '');
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// The program and a loader DLL in a folder of their own.
async function installProgram(ctx, loaderDll) {
  const folder = path.join(ctx.root, '程序 目录');
  await mkdir(folder, { recursive: true });
  await copyFile(programExe, path.join(folder, 'ks-builder.exe'));
  await copyFile(loaderDll, path.join(folder, 'WebView2Loader.dll'));
  return path.join(folder, 'ks-builder.exe');
}

function runProgram(ctx, exe, scenario, extraEnv = {}) {
  return wine({ ...ctx.env, KS_WEBVIEW2_STANDIN_SCENARIO: scenario, ...extraEnv }, [winPath(exe)], RUN_TIMEOUT_MS);
}

const FAULTS = ['unsupported', 'wrong-thread', 'timeout', 'unfiltered', 'bad-post', 'fault'];
const faultsOf = (log) => log.filter((entry) => FAULTS.includes(entry.call));
const indexOf = (log, predicate, from = 0) => {
  const found = log.slice(from).findIndex(predicate);
  return found < 0 ? -1 : from + found;
};

// The batches the host posted, as items, in order.
const postedItems = (log) => log.filter((entry) => entry.call === 'post').flatMap((entry) => JSON.parse(entry.json));
const reply = (items, id) => items.find((item) => item.reply === id);
const lastSetting = (log, name) => log.filter((entry) => entry.call === 'setting' && entry.name === name).at(-1)?.value;

async function distFiles(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => path.join(entry.path ?? entry.parentPath, entry.name));
}

async function checkInterfaceServed(log) {
  const dist = path.join(sourceDir, 'ui/dist');
  const files = await distFiles(dist);
  check(files.length > 0, `no built interface in ${dist}`);
  for (const file of files) {
    const name = path.relative(dist, file).split(path.sep).join('/');
    const response = log.find((entry) => entry.call === 'response' && entry.uri === `${OWN_ORIGIN}/${name}`);
    const bytes = await readFile(file);
    check(response?.status === 200 && response.sha256 === sha256(bytes) && response.size === bytes.length,
      `${name} served as in ui/dist: ${JSON.stringify(response)}`);
    const type = response?.contentType.split(';')[0].trim();
    check(type === CONTENT_TYPES[path.extname(name)], `${name} has the content type ${type}`);
  }
}

function checkLockdown(log) {
  check(log.some((entry) => entry.call === 'filter' && entry.uri === `${OWN_ORIGIN}/*` && entry.context === 0),
    'every request of the own origin filtered');
  check(log.some((entry) => entry.call === 'Navigate' && entry.uri === `${OWN_ORIGIN}/index.html`), 'the start page navigated to');
  const switchedOff = ['AreDevToolsEnabled', 'AreBrowserAcceleratorKeysEnabled', 'IsZoomControlEnabled',
    'IsPinchZoomEnabled', 'IsSwipeNavigationEnabled', 'IsGeneralAutofillEnabled', 'IsStatusBarEnabled'];
  for (const name of switchedOff) check(lastSetting(log, name) === false, `${name} turned off`);
  const menus = [
    { editable: true, selection: false, shown: ['cut', 'copy', 'paste', 'selectAll'] },
    { editable: false, selection: true, shown: ['copy'] },
    { editable: false, selection: false, shown: [] },
  ];
  for (const { editable, selection, shown } of menus) {
    const menu = log.find((entry) => entry.call === 'contextMenu' && entry.editable === editable && entry.selection === selection);
    check(JSON.stringify(menu?.shown) === JSON.stringify(shown),
      `the context menu (editable: ${editable}, selection: ${selection}): ${JSON.stringify(menu)}`);
  }
  const navigation = (uri) => log.find((entry) => entry.call === 'navigationStarting' && entry.uri === uri);
  check(navigation(`${OWN_ORIGIN}/index.html`)?.cancelled === false, 'the own start page allowed');
  check(navigation('https://example.com/')?.cancelled === true, 'the navigation to another origin cancelled');
  check(navigation(PERSONS_LINK)?.cancelled === true, 'the link the person followed cancelled in the view');
  const newWindow = log.find((entry) => entry.call === 'newWindowRequested');
  check(newWindow?.handled === true && newWindow.newWindow === false, `no new window: ${JSON.stringify(newWindow)}`);
  check(log.find((entry) => entry.call === 'permissionRequested')?.state === 'deny', 'the permission request denied');
  check(log.find((entry) => entry.call === 'downloadStarting')?.cancelled === true, 'the download cancelled');
}

function checkPageTraffic(log) {
  const items = postedItems(log);
  for (const id of [1, 5]) {
    const answer = reply(items, id);
    check(answer?.ok === true && Array.isArray(answer.value?.recentProjects), `get_settings answered (${id}): ${JSON.stringify(answer)}`);
  }
  const events = items.filter((item) => 'event' in item).map((item) => item.event);
  check(events.includes('ai:log') && events.includes('ai:done') && reply(items, 2)?.ok === true,
    `the task's events and answer: ${JSON.stringify(events)}`);
  const drop = items.find((item) => 'drop' in item);
  check(JSON.stringify(drop?.drop) === JSON.stringify(DROPPED), `the drop: ${JSON.stringify(drop)}`);
  check(!reply(items, 3) && !reply(items, 4), 'no answer to another origin or to a message without the key');
  const refused = reply(items, 6);
  check(refused?.ok === false && typeof refused.value === 'string', `the ftp URL refused: ${JSON.stringify(refused)}`);
  for (const id of [7, 9]) check(reply(items, id)?.value === true, `the question answered yes: ${JSON.stringify(reply(items, id))}`);
  const replyAt = (id) => items.findIndex((item) => item.reply === id);
  check(replyAt(7) >= 0 && replyAt(9) > replyAt(7), 'the double click\'s second question opened once the first was answered');
  check(reply(items, 8)?.ok === true, `a command answered after the reload: ${JSON.stringify(reply(items, 8))}`);
}

const step = (log, name) => indexOf(log, (entry) => entry.call === 'step' && entry.name === name);
const between = (log, from, to) => log.slice(step(log, from), step(log, to));
const posted = (entry, has) => entry.call === 'post' && JSON.parse(entry.json).some(has);

// The keyboard goes back to the page once the question closed; a failed
// renderer has the start page loaded again, and what was under way then (a
// task's answer and events) reaches the page only once the new page said it
// listens.
function checkRecovery(log) {
  const focus = indexOf(log, (entry) => entry.call === 'MoveFocus' && entry.reason === FOCUS_PROGRAMMATIC, step(log, 'dialog'));
  check(step(log, 'dialog') >= 0 && focus >= 0 && focus < step(log, 'renderer failure'), 'the page has the keyboard after the dialog');
  const failed = indexOf(log, (entry) => entry.call === 'processFailed' && entry.kind === RENDER_PROCESS_EXITED);
  const reload = indexOf(log, (entry) => entry.call === 'Navigate' && entry.uri === `${OWN_ORIGIN}/index.html`, failed);
  check(failed >= 0 && reload > failed, 'the start page loaded again after the renderer ended');
  const ready = indexOf(log, (entry) => entry.call === 'message' && entry.text === PAGE_READY, failed);
  const answers = [13, 12].map((id) => indexOf(log, (entry) => posted(entry, (item) => item.reply === id), failed));
  const event = indexOf(log, (entry) => posted(entry, (item) => 'event' in item), failed);
  check(ready > reload && answers.every((answer) => answer > ready) && event > ready,
    `the answers (${answers}) and the task's events (${event}) reach the page after its new ready notice (${ready})`);
}

// A busy renderer: one question while WebView2 keeps telling it, none again
// right after "wait" (the test's Return), and never a reload of its own.
// A renderer that ends again at once after each reload: reloads, then a
// message, then no more reloads.
function checkRendererTrouble(log) {
  const questions = (entries) => entries.filter((entry) => entry.call === 'modal' && entry.open);
  const navigates = (entries) => entries.filter((entry) => entry.call === 'Navigate');
  const busy = between(log, 'renderer busy', 'renderer still busy');
  const stillBusy = between(log, 'renderer still busy', 'lockdown');
  check(questions(busy).length === 1 && navigates(busy).length === 0,
    `a busy renderer: one question, no reload: ${JSON.stringify(busy)}`);
  check(questions(stillBusy).length === 0 && navigates(stillBusy).length === 0,
    `still busy right after "wait": no question, no reload: ${JSON.stringify(stillBusy)}`);
  const ending = between(log, 'renderer keeps ending', 'settle');
  const told = indexOf(ending, (entry) => entry.call === 'modal' && entry.open);
  check(navigates(ending).length > 0 && told >= 0 && navigates(ending.slice(told)).length === 0,
    `a renderer that keeps ending: reloads, then a message and no more: ${JSON.stringify(ending)}`);
}

// The bridge script the window injected, run as the page runs it, against a
// chrome.webview that records what the page posts and delivers the host's
// batches: it says it is ready with the notice the stand-in posts, sends
// calls with the key, resolves answers, hands on events and posts drops.
async function checkInjectedScript(log) {
  const script = log.find((entry) => entry.call === 'script')?.text;
  check(typeof script === 'string', 'the injected script logged');
  if (typeof script !== 'string') return;
  const posted = [];
  const listeners = { webview: [], window: [] };
  const webview = {
    postMessage: (text) => posted.push({ text }),
    postMessageWithAdditionalObjects: (text, files) => posted.push({ text, files }),
    addEventListener: (type, listener) => listeners.webview.push({ type, listener }),
  };
  const page = { location: { protocol: 'https:', host: 'ks-builder.invalid' }, console, chrome: { webview } };
  page.window = page;
  page.addEventListener = (type, listener) => listeners.window.push({ type, listener });
  vm.runInNewContext(script, page);
  const deliver = (items) => listeners.webview.filter((entry) => entry.type === 'message')
    .forEach((entry) => entry.listener({ data: items }));
  const readyNotice = log.find((entry) => entry.call === 'message')?.text;
  check(posted[0]?.text === readyNotice && listeners.webview.length === 1,
    `the page says it is ready once it listens: ${JSON.stringify(posted[0])} (the stand-in posts ${readyNotice})`);
  const key = script.match(/"([0-9a-f]{32})"\);\s*$/)?.[1];
  const answer = page.__KS__.invoke('get_settings', { full: true });
  const call = posted[1]?.text ?? '';
  check(key !== undefined && call.startsWith(key), `the call starts with the key: ${call}`);
  const message = JSON.parse(call.slice(key?.length ?? 0) || 'null');
  check(message?.type === 'invoke' && message.cmd === 'get_settings' && message.args.full === true, `the call: ${call}`);
  const events = [];
  page.__KS__.onEvent((event, payload) => events.push([event, payload]));
  deliver([{ reply: message?.id, ok: true, value: { theme: 'dark' } }, { event: 'ai:log', payload: 'line' }]);
  check((await answer)?.theme === 'dark', 'the answer resolves the call');
  check(JSON.stringify(events) === '[["ai:log","line"]]', `the event handed on: ${JSON.stringify(events)}`);
  const drop = listeners.window.find((entry) => entry.type === 'drop');
  drop?.listener({ dataTransfer: { files: ['file-one'] } });
  const dropped = posted.at(-1);
  check(dropped?.text === `${key}{"type":"drop"}` && dropped.files?.[0] === 'file-one', `the drop: ${JSON.stringify(dropped)}`);
}

// Presses Return in the visible window titled `title` (a dialog's default
// button) until it is gone. A window xdotool finds may not be viewable yet,
// and focusing it then fails (BadMatch from SetInputFocus), so each step is
// tried again while the window is there. Resolves whether a key was pressed:
// false when `ended()` says the program ended without showing the window.
async function pressReturnUntilClosed(title, what, timeoutMs, ended = () => false) {
  const visibleWindow = async () =>
    (await x11('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => '')).trim().split('\n')[0];
  let pressed = false;
  await waitFor(async () => {
    const id = await visibleWindow();
    if (!id) return pressed || ended();
    await x11('xdotool', ['windowfocus', '--sync', id]);
    await x11('xdotool', ['key', '--window', id, 'Return']);
    pressed = true;
    return false;
  }, what, timeoutMs);
  return pressed;
}

// Answers with its default button (Return) every visible window titled one
// of `titles` until `running` settles.
async function answerWindowsWhileRunning(titles, running) {
  let ended = false;
  running.finally(() => { ended = true; });
  while (!ended) {
    for (const title of titles) {
      const id = (await x11('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => '')).trim().split('\n')[0];
      if (!id) continue;
      await x11('xdotool', ['windowfocus', '--sync', id]).then(() => x11('xdotool', ['key', '--window', id, 'Return']))
        .catch(() => {}); // not viewable yet, or gone meanwhile
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

async function pageCase(ctx) {
  const exe = await installProgram(ctx, standInDll);
  const running = runProgram(ctx, exe, 'page');
  // The page's questions, the busy page's question and the message of a
  // renderer that keeps ending.
  const answering = answerWindowsWhileRunning([QUESTION_TITLE, PRODUCT_NAME], running);
  const ran = await running;
  await answering;
  const log = await readJsonLines(ctx.standInLog);
  check(ran.code === 0, `exit code ${ran.code}: ${ran.stderr.slice(-2000)}`);
  check(faultsOf(log).length === 0, `the stand-in saw: ${JSON.stringify(faultsOf(log))}`);
  await checkInterfaceServed(log);
  checkLockdown(log);
  checkPageTraffic(log);
  checkRecovery(log);
  checkRendererTrouble(log);
  await checkInjectedScript(log);
  check(log.some((entry) => entry.call === 'closeWindow') && log.at(-1)?.call === 'Close', 'the view closed with the window');
  const handed = await readJsonLines(ctx.openerLog);
  check(JSON.stringify(handed) === JSON.stringify([{ action: 'openUrl', target: PERSONS_LINK }]),
    `only the link the person followed handed to the system: ${JSON.stringify(handed)}`);
}

// An X client of the test; bounded, as `windowfocus --sync` waits for the focus
// to arrive.
const x11 = async (program, args) => (await execFileAsync(program, args, { timeout: 15_000 })).stdout;
const lastBounds = async (ctx) => (await readJsonLines(ctx.standInLog)).filter((entry) => entry.call === 'bounds').at(-1);
const size = (bounds) => bounds && `${bounds.right - bounds.left}x${bounds.bottom - bounds.top}`;

// Minimises or restores the window as a person does from the keyboard: its
// system menu (Alt+Space), then the item's letter (Mi&nimize, &Restore); the
// screen has no window manager to ask. A key pressed before the menu opened
// is lost, so the step is tried again (Escape first closes a menu left open)
// until the stand-in's log shows `heard`. Resolves the log's length before
// the step.
async function systemMenuStep(ctx, id, letter, heard) {
  const mark = (await readJsonLines(ctx.standInLog)).length;
  const seen = async () => (await readJsonLines(ctx.standInLog)).slice(mark).some(heard);
  await waitFor(async () => {
    await x11('xdotool', ['windowfocus', '--sync', id]);
    await x11('xdotool', ['key', 'Escape', 'alt+space']);
    await x11('xdotool', ['key', letter]);
    return waitFor(seen, 'the step', 5_000).catch(() => false);
  }, `the system menu's ${letter}`, 60_000);
  return mark;
}

async function windowCase(ctx) {
  const exe = await installProgram(ctx, standInDll);
  const running = runProgram(ctx, exe, 'idle');
  const id = await waitFor(async () => (await x11('xdotool', ['search', '--name', `^${TITLE}$`])).trim().split('\n')[0],
    'the window by its title', 60_000);
  const info = await x11('xwininfo', ['-id', id]);
  check(info.includes(`"${TITLE}"`), `the window's title: ${info}`);
  check(/Width: 1180\b/.test(info) && /Height: 780\b/.test(info), `the inner size: ${info}`);
  const first = await waitFor(() => lastBounds(ctx), 'the view', 30_000);
  check(size(first) === '1180x780', `the view fills the window: ${JSON.stringify(first)}`);
  await x11('xdotool', ['windowsize', id, '700', '400']);
  const held = await waitFor(async () => {
    const bounds = await lastBounds(ctx);
    return size(bounds) !== '1180x780' && bounds;
  }, 'the view resized with the window', 20_000).catch(() => null);
  check(size(held) === '980x640', `made smaller, the window holds 980x640: ${JSON.stringify(held)}`);
  const logAfter = async (mark, call) => (await readJsonLines(ctx.standInLog)).slice(mark).find((entry) => entry.call === call);
  const beforeMove = (await readJsonLines(ctx.standInLog)).length;
  await x11('xdotool', ['windowmove', id, '40', '30']);
  await waitFor(() => logAfter(beforeMove, 'positionChanged'), 'the view told of the move', 20_000)
    .catch(() => check(false, 'the view told of the move'));
  // Minimised, the view is hidden; restored, it is shown again and, its
  // window active again, has the keyboard.
  const visible = (value) => (entry) => entry.call === 'visible' && entry.value === value;
  await systemMenuStep(ctx, id, 'n', visible(false)).catch(() => check(false, 'the view hidden when minimised'));
  const restored = await systemMenuStep(ctx, id, 'r', visible(true))
    .catch(() => check(false, 'the view shown again when restored'));
  const focused = async () => (await readJsonLines(ctx.standInLog)).slice(restored)
    .some((entry) => entry.call === 'MoveFocus' && entry.reason === FOCUS_PROGRAMMATIC);
  if (restored !== undefined) {
    await waitFor(focused, 'the keyboard', 20_000)
      .catch(() => check(false, 'the view has the keyboard once the window is active again'));
  }
  await closeWindow(id, running);
  await checkScreenRows(ctx, exe);
}

async function closeWindow(id, running) {
  await x11('xdotool', ['windowfocus', '--sync', id]);
  await x11('xdotool', ['key', 'alt+F4']);
  const ran = await running;
  check(ran.code === 0, `exit code ${ran.code} after closing: ${ran.stderr.slice(-2000)}`);
}

// Screens on which the window's first size, scaled to the DPI, is larger
// than the work area, and on all but the first its minimum too: the minimum
// gives way to the work area. Each row runs on an X screen of its size (the work area, where
// given, set as a window manager sets it: the root's _NET_WORKAREA, which
// Wine reads for the monitor's work area), with the Wine server started
// again for that screen. The window opens within the work area, centred,
// at its inner width or the work area's; made smaller, it holds the
// minimum, or the work area's height where that is less; maximised, it
// stays within the work area.
const SCREEN_ROWS = [
  { name: '125 % on 1600x1000', dpi: 120, screen: [1600, 1000] },
  { name: '125 % on 1366x768', dpi: 120, screen: [1366, 768] },
  { name: '175 % on 1920x1080', dpi: 168, screen: [1920, 1080] },
  { name: '125 % on 1366x768 above a task bar', dpi: 120, screen: [1366, 768], workArea: [0, 0, 1366, 728] },
];
const INNER = [1180, 780];
const MINIMUM = [980, 640];

// An Xvfb screen of `width` x `height` on a display number it picks itself
// (-displayfd), kept as it is when its last client leaves (-noreset: the
// root's work area stays); resolves { display, stop }.
async function startScreen([width, height]) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let said = '';
  let stderr = '';
  server.stdio[3].on('data', (chunk) => { said += chunk; });
  server.stderr.on('data', (chunk) => { stderr += chunk; });
  const stop = async () => {
    if (server.exitCode === null && server.signalCode === null) {
      const gone = once(server, 'exit');
      server.kill();
      await gone;
    }
  };
  const number = await waitFor(() => said.match(/^(\d+)\n/)?.[1], 'the X screen', 30_000)
    .catch(async (error) => { await stop(); throw new Error(`${error.message}: ${stderr}`); });
  return { display: `:${number}`, stop };
}

// Runs `work` with the X clients of the test (xdotool, xwininfo, xprop) on
// `display`.
async function onDisplay(display, work) {
  const before = process.env.DISPLAY;
  process.env.DISPLAY = display;
  try {
    return await work();
  } finally {
    process.env.DISPLAY = before;
  }
}

// The client area of the window `id` in screen pixels: { left, top, width, height }.
async function clientArea(id) {
  const info = await x11('xwininfo', ['-id', id]);
  const number = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))?.[1]);
  return {
    left: number('Absolute upper-left X'), top: number('Absolute upper-left Y'),
    width: number('Width'), height: number('Height'),
  };
}

const within = (area, [left, top, width, height]) => area.left >= left && area.top >= top &&
  area.left + area.width <= left + width && area.top + area.height <= top + height;
const shown = (area) => `${area.left},${area.top} ${area.width}x${area.height}`;

async function checkScreenRow(ctx, exe, row) {
  const workArea = row.workArea ?? [0, 0, ...row.screen];
  const scaled = (length) => Math.round((length * row.dpi) / 96);
  for (const key of ['HKCU\\Control Panel\\Desktop', 'HKCC\\Software\\Fonts']) {
    await wine(ctx.env, ['reg', 'add', key, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', String(row.dpi), '/f'], 60_000);
  }
  await rm(ctx.standInLog, { force: true });
  const running = runProgram(ctx, exe, 'idle');
  const id = await waitFor(async () => (await x11('xdotool', ['search', '--name', `^${TITLE}$`])).trim().split('\n')[0],
    `${row.name}: the window by its title`, 60_000);
  const bounds = await waitFor(() => lastBounds(ctx), `${row.name}: the view`, 30_000);
  const first = await clientArea(id);
  check(within(first, workArea), `${row.name}: the window opens within the work area ${workArea}: ${shown(first)}`);
  check(size(bounds) === `${first.width}x${first.height}`,
    `${row.name}: the view fills the window: ${size(bounds)}, the window ${shown(first)}`);
  // Beside the client area: the frame, and the room left in the work area.
  const [leftRoom, rightRoom] = [first.left - workArea[0], workArea[0] + workArea[2] - first.left - first.width];
  check(Math.abs(leftRoom - rightRoom) <= 2, `${row.name}: the window is centred: ${shown(first)}`);
  // Filling the work area's width leaves no more room than a frame's, 8 pixels at 96 DPI.
  check(first.width === scaled(INNER[0]) || (first.width < scaled(INNER[0]) && leftRoom <= scaled(8)),
    `${row.name}: the window has its inner width or fills the work area's: ${shown(first)}`);

  await x11('xdotool', ['windowsize', id, '700', '400']);
  const smaller = await waitFor(async () => {
    const now = await lastBounds(ctx);
    return size(now) !== size(bounds) && now;
  }, `${row.name}: the view resized with the window`, 20_000).catch(() => null);
  check(size(smaller) === `${scaled(MINIMUM[0])}x${Math.min(scaled(MINIMUM[1]), first.height)}`,
    `${row.name}: made smaller, the window holds the minimum or the work area's height: ${size(smaller)}`);

  const mark = await systemMenuStep(ctx, id, 'x', (entry) => entry.call === 'bounds')
    .catch(() => check(false, `${row.name}: the window maximised`));
  if (mark !== undefined) {
    const maximised = await clientArea(id);
    check(within(maximised, workArea), `${row.name}: maximised, the window is within the work area: ${shown(maximised)}`);
  }
  await closeWindow(id, running);
}

// Each row on a screen of its own, with the prefix's Wine server started
// again for it; the server of the test's own screen is back after.
async function checkScreenRows(ctx, exe) {
  for (const row of SCREEN_ROWS) {
    const screen = await startScreen(row.screen);
    const rowCtx = { ...ctx, env: { ...ctx.env, DISPLAY: screen.display } };
    try {
      await onDisplay(screen.display, async () => {
        // Before Wine's first process on the screen, which reads the work area.
        if (row.workArea) {
          await x11('xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', row.workArea.join(', ')]);
        }
        await stopWineServer(ctx.env);
        await startWineServer(rowCtx.env);
        await checkScreenRow(rowCtx, exe, row);
      });
    } finally {
      await stopWineServer(rowCtx.env);
      await screen.stop();
    }
  }
  await startWineServer(ctx.env);
}

// The start-up message box, found by its title while the program runs, closed
// with its default button. Resolves false when the program ended without one.
async function closeMessageBox(running) {
  let ended = false;
  running.then(() => { ended = true; });
  return pressReturnUntilClosed(PRODUCT_NAME, 'the message box closed', RUN_TIMEOUT_MS, () => ended);
}

const MISSING_RUNTIME_ROWS = [
  { name: 'with Microsoft\'s loader', removeLoader: false, says: ['WebView2', RUNTIME_PAGE] },
  { name: 'without a loader', removeLoader: true, says: [INCOMPLETE_FILES, 'WebView2Loader.dll'] },
];

async function missingRuntimeCase(ctx) {
  const unpacked = path.join(ctx.root, '解压 目录');
  await execFileAsync('unzip', ['-q', zipFile, '-d', unpacked]);
  const folder = path.join(unpacked, 'ks-builder');
  const entries = (await readdir(folder)).sort();
  check(JSON.stringify(entries) === '["WebView2Loader.dll","ks-builder.exe","licenses"]', `the zip's folder holds ${entries}`);
  const exe = path.join(folder, 'ks-builder.exe');
  for (const row of MISSING_RUNTIME_ROWS) {
    if (row.removeLoader) await rm(path.join(folder, 'WebView2Loader.dll'));
    const running = runProgram(ctx, exe, 'idle');
    const boxShown = await closeMessageBox(running);
    const ran = await running;
    const outcome = `exit code ${ran.code}, standard error: ${ran.stderr.slice(-1000)}`;
    check(boxShown, `${row.name}: a message box titled ${PRODUCT_NAME}; ${outcome}`);
    check(ran.code === 101, `${row.name}: ${outcome}`);
    const said = row.says.every((part) => ran.stderr.includes(part)) && /[\u4e00-\u9fff]/.test(ran.stderr);
    check(said, `${row.name}: the message on standard error; ${outcome}`);
  }
}

// The start-up failures the program tells apart, each told once the window's
// loop ended (the stand-in sees no dialog inside a handler) and ending with 101.
async function startupFailuresCase(ctx) {
  const localAppData = path.join(ctx.env.WINEPREFIX, 'drive_c/users', userInfo().username, 'AppData/Local');
  const rows = [
    { name: 'no loader', loader: false, says: [INCOMPLETE_FILES, 'WebView2Loader.dll', 'zip', '0x8007007E'] },
    { name: 'runtime missing', environment: '0x80070002', says: ['WebView2', RUNTIME_PAGE, '0x80070002'] },
    { name: 'environment refused', environment: '0x80004005', says: ['WebView2', '0x80004005'] },
    { name: 'data folder blocked', blockDataFolder: true, says: ['com.kestrinnet.builder\\webview'] },
    ...['get_Settings', 'put_AreDevToolsEnabled', 'add_WebMessageReceived'].map((method) =>
      ({ name: `${method} refused`, refuse: method, says: ['WebView2', '0x8000FFFF'] })),
  ];
  for (const row of rows) {
    const exe = await installProgram(ctx, standInDll);
    if (row.loader === false) await rm(path.join(path.dirname(exe), 'WebView2Loader.dll'));
    const blocker = path.join(localAppData, 'com.kestrinnet.builder');
    if (row.blockDataFolder) {
      await rm(blocker, { recursive: true, force: true });
      await mkdir(localAppData, { recursive: true });
      await writeFile(blocker, 'not a folder');
    }
    await rm(ctx.dialogLog, { force: true });
    await rm(ctx.standInLog, { force: true });
    const ran = await runProgram(ctx, exe, 'idle', {
      ...(row.environment ? { KS_WEBVIEW2_STANDIN_ENVIRONMENT_RESULT: row.environment } : {}),
      ...(row.refuse ? { KS_WEBVIEW2_STANDIN_REFUSE: row.refuse } : {}),
    });
    if (row.blockDataFolder) await rm(blocker, { force: true });
    const message = (await readJsonLines(ctx.dialogLog)).find((entry) => entry.kind === 'startup-error')?.message ?? '';
    check(ran.code === 101, `${row.name}: exit code ${ran.code}`);
    check(/[\u4e00-\u9fff]/.test(message) && row.says.every((part) => message.includes(part)),
      `${row.name}: the message ${JSON.stringify(message)} names ${row.says}`);
    const standInLog = await readJsonLines(ctx.standInLog);
    check(faultsOf(standInLog).length === 0, `${row.name}: the stand-in saw a fault`);
    if (row.refuse) {
      check(standInLog.some((entry) => entry.call === 'refused' && entry.method === row.refuse), `${row.name}: the call was made`);
    }
  }
}

const cases = {
  page: pageCase, window: windowCase, 'startup-failures': startupFailuresCase, 'missing-runtime': missingRuntimeCase,
};

async function main() {
  if (!cases[caseName]) throw new Error(`unknown case ${caseName}`);
  const base = await mkdtemp(path.join(tmpdir(), 'ks-windows-host-'));
  const root = path.join(base, '窗口 测试');
  const ctx = {
    root,
    standInLog: path.join(root, 'stand-in.jsonl'),
    dialogLog: path.join(root, 'dialogs.jsonl'),
    openerLog: path.join(root, 'opener.jsonl'),
  };
  ctx.env = wineEnv(path.join(base, 'wine-prefix'), {
    DISPLAY: process.env.DISPLAY ?? '', XAUTHORITY: process.env.XAUTHORITY ?? '',
    KS_WEBVIEW2_STANDIN_LOG: winPath(ctx.standInLog),
    KS_TEST_DIALOG_LOG: winPath(ctx.dialogLog),
    KS_TEST_OPENER_LOG: winPath(ctx.openerLog),
  });
  try {
    await mkdir(root, { recursive: true });
    await startWineServer(ctx.env);
    await cases[caseName](ctx);
  } catch (error) {
    problems.push(error.stack);
  } finally {
    await stopWineServer(ctx.env);
    if (problems.length > 0) console.log(`stand-in log:\n${await readFile(ctx.standInLog, 'utf8').catch(() => '(none)')}`);
    await rm(base, { recursive: true, force: true });
  }
  for (const problem of problems) console.log(`FAIL ${problem}`);
  console.log(problems.length === 0 ? `WindowsHost.${caseName} passed` : `${problems.length} problem(s)`);
  process.exitCode = problems.length === 0 ? 0 : 1;
}

await main();
