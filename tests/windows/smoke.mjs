// The Windows executable's smoke table: `node tests/windows/smoke.mjs
// ks-builder-invoke.exe` runs each command's main path through the
// cross-built program under Wine, one row after another in one fresh Wine
// prefix, against the local account, chat and mirror services and a fake
// `flutter.bat`. Every path the program sees (project, settings, temporary
// folder, output, the tool folder) lies under a folder named "项目 空格".
// Prints one line per row and every failing row's output; exits 1 when a
// row failed.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { copyFixtureProject, sourceDir, startLocalService, startMirror } from '../e2e/rig.mjs';
import { startWineServer, stopWineServer, wine, wineEnv, winPath } from './wine.mjs';

const execFileAsync = promisify(execFile);
const invokeExe = path.resolve(process.argv[2] ?? path.join(sourceDir, 'build/windows/ks-builder-invoke.exe'));
const ROW_TIMEOUT_MS = 60_000;

// Stands in for Flutter: answers the version probe and writes the release
// APK a real `flutter build apk` leaves (run in the project folder).
const FLUTTER_BAT = [
  '@echo off',
  'if "%~1"=="--version" goto version',
  'if "%~1"=="pub" goto pub',
  'if "%~1"=="build" if "%~2"=="apk" goto apk',
  'echo Could not find a command named "%~1". 1>&2',
  'exit /b 64',
  ':version',
  'echo {"frameworkVersion":"3.24.0","channel":"stable","dartSdkVersion":"3.5.0"}',
  'exit /b 0',
  ':pub',
  'echo Got dependencies!',
  'exit /b 0',
  ':apk',
  'echo ###  50%%',
  'mkdir build\\app\\outputs\\flutter-apk',
  'echo apk> build\\app\\outputs\\flutter-apk\\app-release.apk',
  'echo Built build\\app\\outputs\\flutter-apk\\app-release.apk',
  'exit /b 0',
].join('\r\n');

const API_DART = "class Api {\n  static const baseUrl = 'https://test.demo.cn/api/v1';\n}\n";
const USER = { id: 9, name: '烟雾用户', phone: '', email: '' };
const AGREEMENT = { title: '用户协议', content: '协议正文', version: '2026-01' };
const DIAGNOSIS = {
  summary: '缺少 Android SDK',
  cause: '构建找不到 SDK',
  isEnvironmentIssue: true,
  codeIssueHint: '',
  steps: [{ title: '安装 Android SDK', kind: 'install', item: 'android', command: '', explanation: '' }],
};

// The folders of one run: `base` is the folder with the Chinese name.
async function createFolders() {
  const root = await mkdtemp(path.join(tmpdir(), 'ks-win-smoke-'));
  const base = path.join(root, '项目 空格');
  const folders = {
    root,
    base,
    prefix: path.join(root, 'wine-prefix'),
    project: path.join(base, '应用 app'),
    roaming: path.join(base, 'AppData', 'Roaming'),
    local: path.join(base, 'AppData', 'Local'),
    temp: path.join(base, '临时 temp'),
    tools: path.join(base, 'Flutter 工具', 'bin'),
    output: path.join(base, '输出 目录'),
    icon: path.join(base, '图标 icon.png'),
    mirror: path.join(base, 'mirror'),
  };
  for (const name of ['roaming', 'local', 'temp', 'tools', 'output', 'mirror']) {
    await mkdir(folders[name], { recursive: true });
  }
  return folders;
}

async function writeFixtures(folders) {
  await copyFixtureProject('current_app', folders.project);
  await mkdir(path.join(folders.project, 'lib'));
  await writeFile(path.join(folders.project, 'lib', 'api.dart'), API_DART);
  await writeFile(path.join(folders.tools, 'flutter.bat'), FLUTTER_BAT);
  await execFileAsync('/usr/bin/python3', ['-c',
    'import sys; from PIL import Image; Image.new("RGB", (1024, 1024), (30, 120, 200)).save(sys.argv[1])',
    folders.icon]);
}

// The user's folders and temporary folder of the prefix, moved under `base`
// through a registry file (UTF-16, as regedit reads it).
function registryFile(folders) {
  const value = (unixPath) => JSON.stringify(winPath(unixPath));
  const shellFolders = [`"AppData"=${value(folders.roaming)}`, `"Local AppData"=${value(folders.local)}`];
  const lines = [
    'Windows Registry Editor Version 5.00', '',
    '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]', ...shellFolders, '',
    '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]', ...shellFolders, '',
    '[HKEY_CURRENT_USER\\Environment]', `"TEMP"=${value(folders.temp)}`, `"TMP"=${value(folders.temp)}`, '',
  ];
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(lines.join('\r\n'), 'utf16le')]);
}

// One row's output: its events in order and its answer or error, with the
// position of the final line among them.
function parseOutput(stdout) {
  const lines = stdout.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
  const events = lines.filter((line) => 'event' in line);
  const last = lines.at(-1) ?? {};
  return { events, answer: last.answer, error: last.error, finalIsLast: !('event' in last) && lines.length > 0 };
}

const eventsNamed = (events, name) => events.filter((line) => line.event === name).map((line) => line.payload);

function check(condition, what) {
  if (!condition) throw new Error(what);
}

// The table: command, its arguments (a function of the run's context where a
// value comes from an earlier row or a service), and what the answer must
// hold (`expect` throws on a mismatch; `fails` is the expected error text).
function smokeTable(ctx) {
  const { folders } = ctx;
  const project = winPath(folders.project);
  const settings = (extra) => ({
    value: {
      flutterPath: '', outputDir: winPath(folders.output), recentProjects: [], projectPrefs: {},
      ai: { provider: 'custom', apiKey: 'sk-smoke', baseUrl: ctx.chat.baseUrl, model: 'smoke-model' },
      remote: { host: '', user: '', port: 0 }, ...extra,
    },
  });
  const config = {
    appName: '烟雾 应用', versionName: '2.0.0', buildNumber: '7', androidApplicationId: '', iosBundleId: '',
    iosTeamId: '', macosBundleId: '', windowsBinaryName: '', companyName: '', copyright: '',
  };
  const buildRequest = {
    projectPath: project, targets: ['apk'], clean: false, pubGet: true, splitPerAbi: false, obfuscate: false,
    flavor: '', buildName: '', buildNumber: '', dartDefines: '', extraArgs: '', iosExportMethod: '',
    iosNoCodesign: false, macDmg: false, winZip: false, outputDir: winPath(folders.output), endpointChanges: [],
    restoreEndpoints: false, agreementVersion: '',
  };
  const remote = { host: '127.0.0.1', user: 'mac', port: 22 };
  return [
    { name: 'get_settings', expect: ({ answer }) => check(answer.recentProjects.length === 0, 'fresh settings') },
    { name: 'save_settings', args: () => settings({}), expect: ({ answer }) => check(answer === null, 'null answer') },
    {
      name: 'load_project',
      args: { path: project },
      expect: ({ answer }) => {
        check(answer.path === project, `path ${answer.path}`);
        check(answer.pubName === 'current_app', `pubName ${answer.pubName}`);
        check(answer.platforms.includes('windows'), `platforms ${answer.platforms}`);
      },
    },
    { name: 'save_project_prefs', args: { path: project, prefs: { build: { targets: ['apk'] } } } },
    {
      name: 'get_settings',
      expect: ({ answer }) => {
        check(answer.outputDir === winPath(folders.output), `outputDir ${answer.outputDir}`);
        check(answer.recentProjects.includes(project), `recentProjects ${answer.recentProjects}`);
        check(answer.projectPrefs[project]?.build?.targets?.[0] === 'apk', 'the project prefs kept');
        check(answer.ai.apiKey === 'sk-smoke', 'the AI key read back from the credential store');
      },
    },
    {
      name: 'save_project_config',
      args: { path: project, update: config },
      expect: ({ answer }) =>
        check(
          answer.some((change) => !change.kept && change.text.endsWith('pubspec.yaml')),
          `written ${JSON.stringify(answer)}`,
        ),
    },
    {
      name: 'load_project',
      args: { path: project },
      expect: ({ answer }) => check(answer.versionName === '2.0.0' && answer.buildNumber === '7', 'the saved version'),
    },
    {
      name: 'scan_endpoints',
      args: { path: project },
      expect: ({ answer }) => {
        ctx.finding = answer.find((found) => found.value === 'https://test.demo.cn/api/v1');
        check(ctx.finding, `findings ${JSON.stringify(answer)}`);
      },
    },
    {
      name: 'apply_endpoints',
      args: () => ({ path: project, changes: [{ file: ctx.finding.file, line: ctx.finding.line, old: ctx.finding.value, new: 'https://prod.demo.cn/api/v1' }] }),
      expect: async () => {
        const text = await readFile(path.join(folders.project, 'lib', 'api.dart'), 'utf8');
        check(text === API_DART.replace('test.demo.cn', 'prod.demo.cn'), `api.dart now ${text}`);
      },
    },
    {
      name: 'read_image',
      args: { path: winPath(folders.icon) },
      expect: ({ answer }) => check(answer.startsWith('data:image/png;base64,'), `answer ${answer.slice(0, 40)}`),
    },
    {
      name: 'generate_icons',
      args: { path: project, options: { source: winPath(folders.icon), platforms: ['android', 'windows'], background: '#ffffff', androidAdaptive: false, macRounded: false } },
      expect: ({ answer }) => {
        const lines = ['Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸', 'Windows: 已生成 app_icon.ico（16 ~ 256 共 7 种尺寸）'];
        check(JSON.stringify(answer) === JSON.stringify(lines), `answer ${JSON.stringify(answer)}`);
        check(existsSync(path.join(folders.project, 'windows/runner/resources/app_icon.ico')), 'app_icon.ico written');
        check(existsSync(path.join(folders.project, 'android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png')), 'the Android launcher icon written');
      },
    },
    { name: 'cloud_agreement', expect: ({ answer }) => check(answer.title === AGREEMENT.title && answer.version === AGREEMENT.version, JSON.stringify(answer)) },
    { name: 'cloud_account', expect: ({ answer }) => check(answer.loggedIn === false, 'signed out at first') },
    {
      name: 'cloud_web_login_start',
      expect: async ({ answer }) => {
        check(answer.url.startsWith(ctx.account.baseUrl.replace(/\/+$/, '').replace(/\/api.*$/, '')), `url ${answer.url}`);
        ctx.ticket = answer.ticket;
        await ctx.account.control('approve', { ticket: answer.ticket, token: 'smoke-token', user: USER });
      },
    },
    { name: 'cloud_web_login_poll', args: () => ({ ticket: ctx.ticket }), expect: ({ answer }) => check(answer?.user?.name === USER.name, JSON.stringify(answer)) },
    { name: 'cloud_account', expect: ({ answer }) => check(answer.loggedIn && answer.user.name === USER.name, 'the stored sign-in read back') },
    { name: 'cloud_logout' },
    { name: 'cloud_account', expect: ({ answer }) => check(answer.loggedIn === false, 'signed out') },
    {
      name: 'check_env',
      expect: ({ answer }) => {
        check(answer.os === 'windows', `os ${answer.os}`);
        check(answer.flutterPath === winPath(path.join(folders.tools, 'flutter.bat')), `flutterPath ${answer.flutterPath}`);
        check(answer.flutterVersion === '3.24.0' && answer.dartVersion === '3.5.0', 'the versions of the fake Flutter');
      },
    },
    { name: 'ai_test', expect: ({ answer }) => check(typeof answer === 'string' && answer.length > 0, JSON.stringify(answer)) },
    {
      name: 'ai_diagnose',
      before: () => ctx.chat.control('answer', { content: JSON.stringify(DIAGNOSIS) }),
      args: { request: { context: 'build', targets: ['apk'], projectPath: project, logs: 'FAILURE: Build failed with an exception.', previous: '' } },
      expect: ({ answer }) => check(answer.summary === DIAGNOSIS.summary && answer.steps.length === 1, JSON.stringify(answer)),
    },
    {
      name: 'start_build',
      args: { request: buildRequest },
      expect: ({ answer, events, finalIsLast }) => {
        check(answer === null && finalIsLast, 'the answer after the events');
        const [done] = eventsNamed(events, 'build:done');
        check(done?.success === true, `build:done ${JSON.stringify(done)}`);
        const [apk] = done.artifacts;
        check(apk?.target === 'apk' && apk.path.startsWith(winPath(folders.output)), `artifact ${JSON.stringify(apk)}`);
      },
    },
    { name: 'cancel_build' },
    { name: 'remove_recent', args: { path: project } },
    { name: 'get_settings', expect: ({ answer }) => check(!answer.recentProjects.includes(project), 'the project removed') },
  ];
}

// Runs one row; resolves null when it held, else the problem and the
// program's output.
async function runRow(ctx, row) {
  await row.before?.();
  const args = typeof row.args === 'function' ? row.args() : row.args;
  const ran = await wine(ctx.env, [invokeExe, row.name, ...(args === undefined ? [] : [JSON.stringify(args)])], ROW_TIMEOUT_MS);
  const problem = await rowProblem(row, ran);
  return problem && `${problem}\n--- stdout\n${ran.stdout.slice(-4000)}--- stderr\n${ran.stderr.slice(-2000)}`;
}

async function rowProblem(row, ran) {
  let parsed;
  try {
    parsed = parseOutput(ran.stdout);
  } catch (error) {
    return `output is not JSON lines (${error.message})`;
  }
  if (row.fails !== undefined) {
    return parsed.error?.includes(row.fails) ? null : `expected the error "${row.fails}", got ${JSON.stringify(parsed.error ?? parsed.answer)}`;
  }
  if (ran.code !== 0 || parsed.error !== undefined) return `exit ${ran.code}, error ${JSON.stringify(parsed.error)}`;
  try {
    await (row.expect ?? (({ answer }) => check(answer === null, `answer ${JSON.stringify(answer)}`)))(parsed);
    return null;
  } catch (error) {
    return error.message;
  }
}

async function main() {
  const folders = await createFolders();
  const services = [];
  let failed = 0;
  try {
    await writeFixtures(folders);
    const account = await startLocalService('account');
    services.push(account);
    const chat = await startLocalService('chat');
    services.push(chat);
    const mirror = await startMirror(folders.mirror);
    services.push(mirror);
    await account.control('agreement', AGREEMENT);
    const env = wineEnv(folders.prefix, {
      WINEPATH: winPath(folders.tools),
      KS_ACCOUNT_API_BASE: account.baseUrl, KS_ACCOUNT_WEB_BASE: new URL(account.baseUrl).origin,
      ...Object.fromEntries(['KS_JDK_MIRROR', 'KS_JDK_API', 'KS_ANDROID_REPOSITORY', 'KS_FLUTTER_STORAGE_MIRROR', 'KS_PUB_MIRROR']
        .map((name) => [name, mirror.baseUrl])),
    });
    const ctx = { folders, env, account, chat, mirror };
    await startWineServer(env);
    await writeFile(path.join(folders.root, 'folders.reg'), registryFile(folders));
    const regedit = spawn('wine', ['regedit', '/S', winPath(path.join(folders.root, 'folders.reg'))], { env, stdio: 'ignore' });
    const [setupCode] = await once(regedit, 'exit');
    if (setupCode !== 0) throw new Error(`regedit failed with exit code ${setupCode}`);

    for (const [index, row] of smokeTable(ctx).entries()) {
      const started = Date.now();
      const problem = await runRow(ctx, row);
      const label = `${String(index + 1).padStart(2)} ${row.name}`;
      console.log(`${problem ? 'FAIL' : 'ok  '} ${label} (${Date.now() - started} ms)${problem ? `: ${problem}` : ''}`);
      if (problem) failed += 1;
    }
  } finally {
    for (const service of services) await service.stop();
    await stopWineServer(wineEnv(folders.prefix));
    await rm(folders.root, { recursive: true, force: true });
  }
  console.log(failed === 0 ? 'all rows passed' : `${failed} row(s) failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
