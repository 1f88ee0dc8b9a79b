// The Windows window host under Wine (and Xvfb), one case per run:
//   node tests/windows/windows_host_test.mjs page|window ks-builder.exe STAND-IN.dll
//   node tests/windows/windows_host_test.mjs missing-runtime ks-builder-windows.zip
// page: the program beside the loader stand-in (webview2_standin/), which
//   plays the page; its log must show the interface served whole, the
//   lockdown, answers, events and the drop, and nothing for foreign or
//   keyless messages.
// window: the same with the stand-in idle; the window, found by its title,
//   opens at its inner size, holds its minimum when made smaller, and closes.
// missing-runtime: the program of the distribution zip, built without test
//   hooks, unpacked (with Microsoft's own loader, which finds no WebView2
//   runtime under Wine), and the same without the loader: a message box
//   titled with the product name, which the test closes as a person would,
//   then the message on standard error and exit code 101.
// Every case runs in a Wine prefix of its own, from a folder whose name holds
// Chinese characters and a space. Prints each problem; exits 1 on any.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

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

function runProgram(ctx, exe, scenario) {
  return wine({ ...ctx.env, KS_WEBVIEW2_STANDIN_SCENARIO: scenario }, [winPath(exe)], RUN_TIMEOUT_MS);
}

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
  for (const name of ['AreDevToolsEnabled', 'AreDefaultContextMenusEnabled', 'AreBrowserAcceleratorKeysEnabled']) {
    check(lastSetting(log, name) === false, `${name} turned off`);
  }
  const navigation = (uri) => log.find((entry) => entry.call === 'navigationStarting' && entry.uri === uri);
  check(navigation(`${OWN_ORIGIN}/index.html`)?.cancelled === false, 'the own start page allowed');
  check(navigation('https://example.com/')?.cancelled === true, 'the navigation to another origin cancelled');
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
}

async function pageCase(ctx) {
  const exe = await installProgram(ctx, standInDll);
  const ran = await runProgram(ctx, exe, 'page');
  const log = await readJsonLines(ctx.standInLog);
  check(ran.code === 0, `exit code ${ran.code}: ${ran.stderr.slice(-2000)}`);
  const faults = log.filter((entry) => ['unsupported', 'wrong-thread', 'timeout', 'unfiltered', 'bad-post'].includes(entry.call));
  check(faults.length === 0, `the stand-in saw: ${JSON.stringify(faults)}`);
  await checkInterfaceServed(log);
  checkLockdown(log);
  checkPageTraffic(log);
  check(log.some((entry) => entry.call === 'closeWindow') && log.at(-1)?.call === 'Close', 'the view closed with the window');
  check((await readJsonLines(ctx.openerLog)).length === 0, 'nothing handed to the system');
}

const x11 = async (program, args) => (await execFileAsync(program, args)).stdout;
const lastBounds = async (ctx) => (await readJsonLines(ctx.standInLog)).filter((entry) => entry.call === 'bounds').at(-1);
const size = (bounds) => bounds && `${bounds.right - bounds.left}x${bounds.bottom - bounds.top}`;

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
  await x11('xdotool', ['windowfocus', '--sync', id]);
  await x11('xdotool', ['key', 'alt+F4']);
  const ran = await running;
  check(ran.code === 0, `exit code ${ran.code} after closing: ${ran.stderr.slice(-2000)}`);
}

// The start-up message box, found by its title while the program runs, closed
// with its default button. Resolves false when the program ended without one.
async function closeMessageBox(running) {
  let ended = false;
  running.then(() => { ended = true; });
  const id = await waitFor(async () => {
    if (ended) return 'ended';
    return (await x11('xdotool', ['search', '--onlyvisible', '--name', `^${PRODUCT_NAME}$`])).trim().split('\n')[0];
  }, 'the message box by its title', RUN_TIMEOUT_MS);
  if (id === 'ended') return false;
  await x11('xdotool', ['windowfocus', '--sync', id]);
  await x11('xdotool', ['key', 'Return']);
  return true;
}

const MISSING_RUNTIME_ROWS = [
  { name: 'with Microsoft\'s loader', removeLoader: false, says: ['WebView2', RUNTIME_PAGE] },
  { name: 'without a loader', removeLoader: true, says: ['WebView2', RUNTIME_PAGE] },
];

async function missingRuntimeCase(ctx) {
  const unpacked = path.join(ctx.root, '解压 目录');
  await execFileAsync('unzip', ['-q', zipFile, '-d', unpacked]);
  const entries = (await readdir(unpacked)).sort();
  check(JSON.stringify(entries) === '["WebView2Loader.dll","ks-builder.exe"]', `the zip holds ${entries}`);
  const exe = path.join(unpacked, 'ks-builder.exe');
  for (const row of MISSING_RUNTIME_ROWS) {
    if (row.removeLoader) await rm(path.join(unpacked, 'WebView2Loader.dll'));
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

const cases = { page: pageCase, window: windowCase, 'missing-runtime': missingRuntimeCase };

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
