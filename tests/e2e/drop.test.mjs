// Files dragged from another window onto the program: a real drag and drop
// between two X clients (a small GTK window offering the paths as a
// text/uri-list, the pointer moved by xdotool through the XTest extension).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, dragOntoWindow, startDragSource, startProgram } from './rig.mjs';

let program;
let home;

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
  const source = await startDragSource(program, [project]);
  t.after(() => source.stop());

  await dragOntoWindow();
  await source.dropped();

  await program.waitFor(async () => (await shownText('[data-test=app-name]')) === 'Groovy & Friends', 'the dropped project');
  const settings = await program.invoke('get_settings');
  assert.equal(settings.value.recentProjects[0], project);
  await program.screenshot('drop-project-opened');
});

test('a dropped folder that is no Flutter project is refused and the open project stays', async (t) => {
  const folder = path.join(home.root, 'just_a_folder');
  await mkdir(folder, { recursive: true });
  const source = await startDragSource(program, [folder]);
  t.after(() => source.stop());

  await dragOntoWindow();
  await source.dropped();

  assert.equal(await shownText('.toast-error .toast-text'), '所选目录不是 Flutter 项目（未找到 pubspec.yaml）');
  assert.equal(await shownText('[data-test=app-name]'), 'Groovy & Friends');
});
