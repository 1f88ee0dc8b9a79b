// The end-to-end rig: the real ks-builder window under Xvfb, driven through
// WebKitWebDriver, with a temporary home, test-driven dialogs and opener, and
// fake tools first on PATH. Run the tests with `make test-e2e` (it provides
// Xvfb and a private D-Bus session with an unlocked keyring).
//
// Helper API (for every area's end-to-end tests):
//
//   createHome() -> Home
//     A fresh temporary HOME with its XDG folders: {root, home, config, data,
//     cache}. Pass it to startProgram; pass it again to restart the program
//     over the same files.
//
//   createSignedInHome() -> Home
//     A fresh home whose account file holds a clear-text token and a user,
//     which counts as signed in (the program moves the token into the keyring
//     on its first read). Start it with KS_ACCOUNT_API_BASE pointing nowhere
//     (http://127.0.0.1:9) when no account service is wanted.
//
//   copyFixtureProject(name, destination) -> destination
//     Copies the project tree tests/fixtures/projects/<name> to destination,
//     with its manifest under the name Flutter requires (pubspec.yaml).
//
//   startProgram({home?, env?, eventBurst?, recordExit?, binary?}) -> Program
//     Starts WebKitWebDriver and, through it, ks-builder --automation, and
//     waits until the interface has loaded. `binary` starts another build of
//     the program instead (devBinaryPath: the development host, which loads
//     the interface from http://localhost:1420/). `env` adds variables (a
//     test's local server address, say); `eventBurst` = N lets
//     Program.burstEvents() make the host emit N "build:log" events;
//     `recordExit` runs the program through a wrapper that keeps its exit
//     code for Program.exitCode().
//
//   Program:
//     driver                  the selenium-webdriver WebDriver of the window
//     home                    the Home it runs in
//     pid                     the ks-builder process id
//     invoke(cmd, args)       calls a command through the page's bridge;
//                             resolves {ok: true, value} or {ok: false, error}
//     bridge(script, ...args) runs an async script in the page with
//                             `ks` = window.__KS__ and `args`; resolves its
//                             value (a script that throws resolves {thrown})
//     answerDialogs(...values) queues native dialog answers (a path, a list
//                             of paths, null for cancel, true/false for a
//                             question), consumed in order
//     dialogRequests()        every dialog request so far: [{kind, options}]
//     openerCalls()           every allowed opener call: [{action, target}]
//     window()                the X window: {title, width, height, minWidth,
//                             minHeight}
//     screenshot(name)        saves build/e2e-screenshots/<name>.png
//     closeWindow()           asks the window to close, as a window manager's
//                             close button does (ks-test-close-window)
//     exitCode()              (with recordExit) waits for the program's end
//                             and resolves its exit code
//     waitFor(fn, what)       polls fn() until it gives a truthy value
//     shown(css)              the first displayed element for the selector,
//                             or null
//     find(css)               waits for shown(css), scrolls it whole into
//                             its page's box and resolves the element
//     textOf(css)             the first matching element's text, '' without one
//     typeInto(field, text)   empties the field (a selector for find, or an
//                             element) as a person does, with Ctrl+A and
//                             Backspace, then types the text
//     openPage(label)         waits for the sidebar row holding the label,
//                             clicks it and waits until the page is shown
//     waitForToast(text)      waits until a toast shows exactly this text
//     openProject(folder)     opens the folder through the Project page's
//                             chooser (answering its dialog) and waits until
//                             it is the open project
//     stop()                  ends the session, the program and the driver
//
//   startLocalService(name, args?) -> Service
//     Starts build/default/tests/ks-test-<name>-service (the local account or
//     chat service) with the given arguments and waits until it is ready:
//     {baseUrl, control(what, body?) (GET without a body, else POST; resolves
//     the parsed answer), stop()}.
//
//   childPids(pid) -> [pid...]
//     The direct child processes of a process (none once it has ended).
//
//   startDragSource(program, paths) -> {dropped(), stop()}
//     Opens a small window (ks-test-drag-source) to the right of the program
//     that offers the paths as a text/uri-list for dragging; dropped() waits
//     until a drag from it has ended.
//
//   dragOntoWindow()
//     Drags with the real pointer (xdotool) from the drag source to the
//     middle of the program window and drops there.
//
//   toolsOnlyPath(home, tools) -> folder
//     A folder in the home holding only the named programs of /usr/bin (as
//     links), to pass as PATH: a machine without Flutter, Java or the fake
//     tools. WebKitWebDriver must be among them.
//
//   fakeFlutterToolChain(home) -> {sdk, android}
//     A Flutter SDK folder whose bin/flutter is the fake (ks-test-flutter),
//     chosen in the home's settings, and an Android SDK folder the
//     environment check accepts (pass it as ANDROID_HOME).
//
//   runProgram({home?, env?, args?, timeoutMs?}) -> {code, stdout, stderr}
//     Runs ks-builder without WebDriver and waits for its end (start-up
//     failure checks).
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { appendFile, cp, mkdtemp, mkdir, readFile, rename, rm, symlink, writeFile } from 'node:fs/promises';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';

import { By, Capabilities, Key, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

const execFileAsync = promisify(execFile);

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const binaryPath = process.env.KS_BUILDER_BINARY ?? path.join(sourceDir, 'build/default/src/host/ks-builder');
export const devBinaryPath = path.join(path.dirname(binaryPath), 'ks-builder-dev');
export const screenshotDir = path.join(sourceDir, 'build/e2e-screenshots');
const fakeToolsDir = path.join(sourceDir, 'tests/fake-tools');

const POLL_MS = 50;
const WAIT_MS = 30_000;

const createdHomes = [];
process.on('exit', () => {
  for (const root of createdHomes) rmSync(root, { recursive: true, force: true });
});

export async function createHome() {
  const root = await mkdtemp(path.join(tmpdir(), 'ks-e2e-'));
  createdHomes.push(root);
  const home = path.join(root, 'home');
  const folders = {
    root,
    home,
    config: path.join(home, '.config'),
    data: path.join(home, '.local/share'),
    cache: path.join(home, '.cache'),
  };
  for (const folder of [folders.config, folders.data, folders.cache]) await mkdir(folder, { recursive: true });
  return folders;
}

export async function createSignedInHome() {
  const home = await createHome();
  const folder = path.join(home.config, 'ks-builder');
  await mkdir(folder, { recursive: true });
  const account = { token: 'e2e-token', user: { id: 7, name: '测试用户', phone: '', email: '' } };
  await writeFile(path.join(folder, 'account.json'), JSON.stringify(account));
  return home;
}

export async function copyFixtureProject(name, destination) {
  await cp(path.join(sourceDir, 'tests/fixtures/projects', name), destination, { recursive: true });
  await rename(path.join(destination, 'project-manifest.yaml'), path.join(destination, 'pubspec.yaml'));
  return destination;
}

export async function fakeFlutterToolChain(home) {
  const sdk = path.join(home.root, 'flutter');
  await mkdir(path.join(sdk, 'bin'), { recursive: true });
  await symlink(path.join(sourceDir, 'build/default/tests/ks-test-flutter'), path.join(sdk, 'bin', 'flutter'));
  const android = path.join(home.root, 'android-sdk');
  await mkdir(path.join(android, 'platform-tools'), { recursive: true });
  await mkdir(path.join(home.config, 'ks-builder'), { recursive: true });
  await writeFile(path.join(home.config, 'ks-builder', 'settings.json'), JSON.stringify({ flutterPath: sdk }));
  return { sdk, android };
}

export async function toolsOnlyPath(home, tools) {
  const folder = path.join(home.root, 'tools');
  await mkdir(folder, { recursive: true });
  for (const tool of tools) await symlink(`/usr/bin/${tool}`, path.join(folder, tool));
  return folder;
}

// The environment of the program: only the home, display, session bus and
// test files; fake tools first on PATH.
function programEnv(home, files, extra) {
  const inherited = ['DISPLAY', 'XAUTHORITY', 'DBUS_SESSION_BUS_ADDRESS', 'LANG', 'LC_ALL', 'TZ'];
  const env = {};
  for (const name of inherited) if (process.env[name] !== undefined) env[name] = process.env[name];
  const pathEntries = [process.env.PATH ?? '/usr/bin:/bin'];
  if (existsSync(fakeToolsDir)) pathEntries.unshift(fakeToolsDir);
  Object.assign(env, {
    HOME: home.home,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: home.cache,
    TMPDIR: home.root,
    PATH: pathEntries.join(':'),
    ...files,
    ...extra,
  });
  return env;
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor(fn, what, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

// One of the local test servers as its own process: it prints its address
// as a JSON line and runs until SIGTERM.
async function startServerProgram(name, args) {
  const child = spawn(path.join(sourceDir, `build/default/tests/${name}`), args, {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  return {
    baseUrl: JSON.parse(line).baseUrl,
    async stop() {
      child.kill('SIGTERM');
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

export async function startLocalService(name, args = []) {
  const server = await startServerProgram(`ks-test-${name}-service`, args);
  const origin = new URL(server.baseUrl).origin;
  return {
    ...server,
    async control(what, body) {
      const response = await fetch(`${origin}/__control/${what}`, {
        method: body === undefined ? 'GET' : 'POST',
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`control ${what}: ${response.status}`);
      const text = await response.text();
      return text ? JSON.parse(text) : null;
    },
  };
}

// The local download mirror, serving the files under `root`.
export function startMirror(root) {
  return startServerProgram('ks-test-mirror-server', [root]);
}

async function readJsonLines(file) {
  if (!existsSync(file)) return [];
  const text = await readFile(file, 'utf8');
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

export function childPids(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
      readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The X window of the program: its title and size from xwininfo, its
// minimum size from the WM_NORMAL_HINTS that xprop reads. GTK keeps small
// helper windows of the same class (the client leader, a drag window), so
// the largest one is the program window.
async function xWindow() {
  const { stdout: tree } = await execFileAsync('xwininfo', ['-root', '-tree']);
  const windows = tree
    .split('\n')
    .filter((entry) => entry.includes('("ks-builder"'))
    .map((entry) => entry.match(/^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)/))
    .filter(Boolean);
  if (windows.length === 0) return null;
  const area = (match) => Number(match[3]) * Number(match[4]);
  const [, id, windowTitle, width, height] = windows.reduce((largest, match) =>
    area(match) > area(largest) ? match : largest,
  );
  const { stdout: hints } = await execFileAsync('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  const minimum = hints.match(/minimum size: (\d+) by (\d+)/);
  return {
    id,
    title: windowTitle,
    width: Number(width),
    height: Number(height),
    minWidth: minimum ? Number(minimum[1]) : null,
    minHeight: minimum ? Number(minimum[2]) : null,
  };
}

// Saves the X window as PNG: what the X server shows, through xwd and
// netpbm. WebDriver's own screenshot waits for a composited frame, which never
// comes from a view that renders without hardware acceleration.
async function captureWindow(id, file) {
  const stages = [
    spawn('xwd', ['-id', id, '-silent'], { stdio: ['ignore', 'pipe', 'pipe'] }),
    spawn('xwdtopnm', ['-quiet'], { stdio: ['pipe', 'pipe', 'pipe'] }),
    spawn('pnmtopng', [], { stdio: ['pipe', 'pipe', 'pipe'] }),
  ];
  stages[0].stdout.pipe(stages[1].stdin);
  stages[1].stdout.pipe(stages[2].stdin);
  const chunks = [];
  stages[2].stdout.on('data', (chunk) => chunks.push(chunk));
  const failures = await Promise.all(
    stages.map(
      (stage) =>
        new Promise((resolve) => {
          let errors = '';
          stage.stderr.on('data', (chunk) => (errors += chunk));
          stage.on('error', (error) => resolve(`${stage.spawnfile}: ${error.message}`));
          stage.on('close', (code) => resolve(code === 0 ? null : `${stage.spawnfile} exited ${code}: ${errors}`));
        }),
    ),
  );
  const failure = failures.find(Boolean);
  if (failure) throw new Error(`cannot capture window ${id}: ${failure}`);
  await writeFile(file, Buffer.concat(chunks));
}

export async function startProgram({ home, env = {}, eventBurst = 0, recordExit = false, binary = binaryPath } = {}) {
  home ??= await createHome();
  const files = {
    KS_TEST_DIALOG_ANSWERS: path.join(home.root, 'dialog-answers.jsonl'),
    KS_TEST_DIALOG_LOG: path.join(home.root, 'dialog-requests.jsonl'),
    KS_TEST_OPENER_LOG: path.join(home.root, 'opener-calls.jsonl'),
  };
  await writeFile(files.KS_TEST_DIALOG_ANSWERS, '');
  await rm(files.KS_TEST_DIALOG_LOG, { force: true });
  await rm(files.KS_TEST_OPENER_LOG, { force: true });
  if (eventBurst > 0) files.KS_TEST_EVENT_BURST = String(eventBurst);
  if (recordExit) {
    files.KS_E2E_REAL_BINARY = binary;
    files.KS_E2E_EXIT_FILE = path.join(home.root, 'exit-code');
    await rm(files.KS_E2E_EXIT_FILE, { force: true });
    binary = path.join(sourceDir, 'tests/e2e/exit-code-wrapper.sh');
  }

  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: programEnv(home, files, env),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driverProcess.stderr.on('data', (chunk) => { driverLog += chunk; if (process.env.KS_E2E_VERBOSE) process.stderr.write(chunk); });
  const server = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${server}/status`)).ok, 'WebKitWebDriver to listen');

  const capabilities = new Capabilities({
    'webkitgtk:browserOptions': { binary, args: ['--automation'] },
  });
  let driver;
  try {
    driver = await WebDriver.createSession(new Executor(new HttpClient(server)), capabilities);
  } catch (error) {
    driverProcess.kill();
    throw new Error(`no WebDriver session: ${error.message}\n${driverLog}`);
  }
  const launched = await waitFor(() => childPids(driverProcess.pid)[0], 'the program process');
  const pid = recordExit ? await waitFor(() => childPids(launched)[0], 'the program process') : launched;
  await driver.manage().setTimeouts({ script: WAIT_MS });
  await waitFor(
    () => driver.executeScript('return document.readyState === "complete" && window.__KS__ !== undefined'),
    'the interface to load',
  );
  return makeProgram({ driver, driverProcess, pid, home, files });
}

function makeProgram({ driver, driverProcess, pid, home, files }) {
  const program = {
    driver,
    home,
    pid,

    async bridge(script, ...args) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const ks = window.__KS__;
         const args = Array.from(arguments).slice(0, -1);
         (async () => { ${script} })().then(done, (error) => done({ thrown: String(error) }));`,
        ...args,
      );
    },

    async invoke(cmd, args = {}) {
      return program.bridge(
        'return ks.invoke(args[0], args[1]).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));',
        cmd,
        args,
      );
    },

    async openProject(folder) {
      await program.openPage('项目');
      await program.answerDialogs(folder);
      await (await program.find('[data-test=choose]')).click();
      await waitFor(
        async () => (await program.invoke('get_settings')).value?.recentProjects[0] === folder && (await program.shown('[data-test=project-card]')),
        `the project ${folder} open`,
      );
    },

    async answerDialogs(...values) {
      await appendFile(files.KS_TEST_DIALOG_ANSWERS, values.map((value) => JSON.stringify(value) + '\n').join(''));
    },
    dialogRequests: () => readJsonLines(files.KS_TEST_DIALOG_LOG),
    openerCalls: () => readJsonLines(files.KS_TEST_OPENER_LOG),

    window: () => waitFor(() => xWindow(), 'the program window'),

    burstEvents() {
      process.kill(pid, 'SIGUSR1');
    },

    async closeWindow() {
      const closer = path.join(sourceDir, 'build/default/tests/ks-test-close-window');
      await execFileAsync(closer, [(await program.window()).id]);
    },

    async screenshot(name) {
      await mkdir(screenshotDir, { recursive: true });
      const file = path.join(screenshotDir, `${name}.png`);
      await captureWindow((await program.window()).id, file);
      return file;
    },

    waitFor,

    async shown(css) {
      for (const element of await driver.findElements(By.css(css))) {
        if (await element.isDisplayed()) return element;
      }
      return null;
    },

    async find(css) {
      const element = await waitFor(() => program.shown(css), css);
      // A page scrolls in a box of its own above the toasts' strip; the
      // driver brings an element into the window only, so an element half
      // hidden at the foot of that box would take no click.
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' });", element);
      return element;
    },

    async typeInto(field, text) {
      const element = typeof field === 'string' ? await program.find(field) : field;
      await element.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
      if (text) await element.sendKeys(text);
    },

    async textOf(css) {
      const found = await driver.findElements(By.css(css));
      return found.length ? found[0].getText() : '';
    },

    async openPage(label) {
      const row = await waitFor(async () => {
        for (const candidate of await driver.findElements(By.css('.nav-row'))) {
          if ((await candidate.getText()).includes(label)) return candidate;
        }
        return null;
      }, `the sidebar row ${label}`);
      await row.click();
      // Pages other than the first load their script when first opened.
      await waitFor(
        () => driver.executeScript(
          "const row = document.querySelector('.nav-row.active'); " +
            "return row !== null && row.textContent.includes(arguments[0]) && document.querySelector('.page-area .page') !== null;",
          label,
        ),
        `the page ${label}`,
      );
    },

    waitForToast(text) {
      return waitFor(async () => {
        for (const toast of await driver.findElements(By.css('.toast-text'))) {
          if ((await toast.getText()) === text) return true;
        }
        return false;
      }, `the toast ${text}`);
    },

    async exitCode() {
      const text = await waitFor(async () => {
        const content = existsSync(files.KS_E2E_EXIT_FILE) ? await readFile(files.KS_E2E_EXIT_FILE, 'utf8') : '';
        return content.endsWith('\n') && content;
      }, 'the program to end');
      return Number(text.trim());
    },

    async stop() {
      try {
        await driver.quit();
      } catch {
        // The program may already be gone (quit_app); the driver is ended below.
      }
      if (processAlive(pid)) process.kill(pid, 'SIGTERM');
      await waitFor(() => !processAlive(pid), 'the program to end').catch(() => process.kill(pid, 'SIGKILL'));
      driverProcess.kill();
      await new Promise((resolve) => (driverProcess.exitCode !== null ? resolve() : driverProcess.once('exit', resolve)));
    },
  };
  return program;
}

// File drops: a real drag between two X clients. The program window sits at
// the top left of the 1600x1000 screen (no window manager under Xvfb); the
// drag source opens to its right.
const dragSourceBinary = path.join(sourceDir, 'build/default/tests/ks-test-drag-source');
const DRAG_SOURCE = { x: 1300, y: 100 };
const DROP_TARGET = { x: 600, y: 400 };

export async function startDragSource(program, paths) {
  const child = spawn(dragSourceBinary, [String(DRAG_SOURCE.x), String(DRAG_SOURCE.y), ...paths], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  await program.waitFor(() => output.includes('ready'), 'the drag source window');
  return {
    dropped: () => program.waitFor(() => output.includes('dropped'), 'the end of the drag'),
    stop: () => child.kill(),
  };
}

// Presses on the source, moves past the drag threshold and across to the
// target in steps (each step lets the two windows exchange their drag
// messages), and releases there.
export async function dragOntoWindow() {
  const from = { x: DRAG_SOURCE.x + 50, y: DRAG_SOURCE.y + 50 };
  const to = DROP_TARGET;
  const inputs = [
    ['mousemove', from.x, from.y],
    ['mousedown', 1],
    ...[1, 2, 3, 4, 5, 6, 7, 8].map((step) => [
      'mousemove',
      Math.round(from.x + ((to.x - from.x) * step) / 8),
      Math.round(from.y + ((to.y - from.y) * step) / 8),
    ]),
    ['mousemove', to.x + 5, to.y + 5],
    ['mousemove', to.x, to.y],
    ['mouseup', 1],
  ];
  for (const [action, ...args] of inputs) {
    // The release waits longer, so that the window has answered the last
    // position before the drop arrives.
    await new Promise((resolve) => setTimeout(resolve, action === 'mouseup' ? 500 : 100));
    await execFileAsync('xdotool', [action, ...args.map(String)]);
  }
}

export async function runProgram({ home, env = {}, args = [], timeoutMs = WAIT_MS } = {}) {
  home ??= await createHome();
  return new Promise((resolve, reject) => {
    const child = spawn(binaryPath, args, { env: programEnv(home, {}, env), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`ks-builder did not end within ${timeoutMs} ms`));
    }, timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}
