// Files dragged from another window onto the program: a real drag and drop
// between two X clients (a small GTK window offering the paths as a
// text/uri-list, the pointer moved by xdotool through the XTest extension).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, sourceDir, startProgram } from './rig.mjs';

const execFileAsync = promisify(execFile);
const dragSourceBinary = path.join(sourceDir, 'build/default/tests/ks-test-drag-source');
// The program window sits at the top left of the 1600x1000 screen (no window
// manager under Xvfb); the drag source opens to its right.
const SOURCE = { x: 1300, y: 100 };
const TARGET = { x: 600, y: 400 };

let program;
let home;

async function startDragSource(paths) {
  const child = spawn(dragSourceBinary, [String(SOURCE.x), String(SOURCE.y), ...paths], {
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
async function dragFromSourceToTarget() {
  const from = { x: SOURCE.x + 50, y: SOURCE.y + 50 };
  const inputs = [
    ['mousemove', from.x, from.y],
    ['mousedown', 1],
    ...[1, 2, 3, 4, 5, 6, 7, 8].map((step) => [
      'mousemove',
      Math.round(from.x + ((TARGET.x - from.x) * step) / 8),
      Math.round(from.y + ((TARGET.y - from.y) * step) / 8),
    ]),
    ['mousemove', TARGET.x + 5, TARGET.y + 5],
    ['mousemove', TARGET.x, TARGET.y],
    ['mouseup', 1],
  ];
  for (const [action, ...args] of inputs) {
    // The release waits longer, so that the window has answered the last
    // position before the drop arrives.
    await new Promise((resolve) => setTimeout(resolve, action === 'mouseup' ? 500 : 100));
    await execFileAsync('xdotool', [action, ...args.map(String)]);
  }
}

const shownText = (css) =>
  program.waitFor(async () => {
    const [element] = await program.driver.findElements(By.css(css));
    return element && (await element.isDisplayed()) ? element.getText() : null;
  }, css);

before(async () => {
  home = await createSignedInHome();
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
});

after(async () => {
  await program?.stop();
});

test('a Flutter project folder dropped on the window opens as the project', async (t) => {
  const project = await copyFixtureProject('groovy_app', path.join(home.root, 'groovy_app'));
  const source = await startDragSource([project]);
  t.after(() => source.stop());

  await dragFromSourceToTarget();
  await source.dropped();

  await program.waitFor(async () => (await shownText('[data-test=app-name]')) === 'Groovy & Friends', 'the dropped project');
  const settings = await program.invoke('get_settings');
  assert.equal(settings.value.recentProjects[0], project);
  await program.screenshot('drop-project-opened');
});

test('a dropped folder that is no Flutter project is refused and the open project stays', async (t) => {
  const folder = path.join(home.root, 'just_a_folder');
  await mkdir(folder, { recursive: true });
  const source = await startDragSource([folder]);
  t.after(() => source.stop());

  await dragFromSourceToTarget();
  await source.dropped();

  assert.equal(await shownText('.toast-error .toast-text'), '所选目录不是 Flutter 项目（未找到 pubspec.yaml）');
  assert.equal(await shownText('[data-test=app-name]'), 'Groovy & Friends');
});
