// Replacing a project's icons from one image through the real window: the
// image chosen in the file chooser or dropped on the window, the icon sets
// written into the project, and the project card showing the new icon.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, dragOntoWindow, startDragSource, startProgram } from './rig.mjs';

const execFileAsync = promisify(execFile);
const IOS_ICON = 'ios/Runner/Assets.xcassets/AppIcon.appiconset/Icon-App-1024x1024@1x.png';
const ADAPTIVE_DIR = 'android/app/src/main/res/mipmap-anydpi-v26';

let program;
let home;
let projectPath;

const find = (css) =>
  program.waitFor(async () => {
    const [element] = await program.driver.findElements(By.css(css));
    return element && (await element.isDisplayed()) ? element : null;
  }, css);

const textOf = async (css) => (await find(css)).getText();

// A logo drawn by Debian's ImageMagick: a disc on a transparent square.
async function drawLogo(file, side, colour) {
  const r = Math.round(side * 0.4);
  const c = Math.round(side / 2);
  await execFileAsync('/usr/bin/convert', [
    '-size', `${side}x${side}`, 'xc:none', '-fill', colour, '-draw', `circle ${c},${c} ${c},${c - r}`, file,
  ]);
  return file;
}


before(async () => {
  home = await createSignedInHome();
  projectPath = await copyFixtureProject('kotlin_app', path.join(home.root, 'kotlin_app'));
  // As a project with a themed adaptive icon and older iOS icon sizes holds them.
  const anydpi = path.join(projectPath, ADAPTIVE_DIR);
  await mkdir(anydpi, { recursive: true });
  const fixtures = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../fixtures');
  await copyFile(path.join(fixtures, 'icons/themed-ic_launcher.xml'), path.join(anydpi, 'ic_launcher.xml'));
  await mkdir(path.join(projectPath, path.dirname(IOS_ICON)), { recursive: true });
  await writeFile(path.join(projectPath, path.dirname(IOS_ICON), 'Icon-App-57x57@1x.png'), 'an older size');
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  await program.openProject(projectPath);
});

after(async () => {
  await program?.stop();
});

test('choose an image, generate, and find the icons in the project and its card', async () => {
  const logo = await drawLogo(path.join(home.root, 'logo.png'), 1024, '#1e78dc');
  await program.openPage('图标生成');
  const platforms = await program.driver.findElements(By.css('.platform strong'));
  assert.deepEqual(await Promise.all(platforms.map((p) => p.getText())), ['Android', 'iOS', 'macOS', 'Windows', 'Web']);

  await program.answerDialogs(logo);
  await (await find('[data-test=source]')).click();
  await program.waitFor(async () => (await textOf('[data-test=size]')) === '1024 × 1024', 'the size notice');
  // The switch follows the adaptive icon the project has.
  assert.equal(await (await find('[data-test=adaptive]')).isSelected(), true);
  await program.screenshot('icons-source-chosen');

  await (await find('[data-test=generate]')).click();
  await program.waitFor(async () => (await textOf('[data-test=results]')).includes('Web: 已生成 favicon 与 PWA 图标'), 'the results');
  const results = await textOf('[data-test=results]');
  const lines = await Promise.all((await program.driver.findElements(By.css('[data-test=result-line]'))).map((l) => l.getText()));
  assert.equal(lines[0], 'Android: 已生成 5 种密度图标 + 自适应图标(API 26+)');
  assert.ok(results.includes('iOS: 已生成 19 个图标（已去除透明通道）'), results);
  await assert.rejects(readFile(path.join(projectPath, path.dirname(IOS_ICON), 'Icon-App-57x57@1x.png')));
  // The project's adaptive icon is background and foreground only now.
  assert.doesNotMatch(await readFile(path.join(projectPath, ADAPTIVE_DIR, 'ic_launcher.xml'), 'utf8'), /monochrome/);
  assert.equal(await textOf('.toast-ok .toast-text'), '图标已生成并写入项目');
  await program.screenshot('icons-generated');

  // The files are in the project, and the card shows the new iOS icon.
  const icon = await readFile(path.join(projectPath, IOS_ICON));
  const { stdout } = await execFileAsync('/usr/bin/identify', ['-format', '%wx%h', path.join(projectPath, IOS_ICON)]);
  assert.equal(stdout, '1024x1024');
  const ico = await execFileAsync('/usr/bin/identify', [path.join(projectPath, 'windows/runner/resources/app_icon.ico')]);
  assert.equal(ico.stdout.trim().split('\n').length, 7);
  const expected = `data:image/png;base64,${icon.toString('base64')}`;
  const sidebarIcon = await find('.sidebar .project-card img.project-icon');
  assert.equal(await sidebarIcon.getAttribute('src'), expected);
  await program.openPage('项目');
  assert.equal(await (await find('[data-test=project-card] img.project-icon')).getAttribute('src'), expected);
  await program.screenshot('icons-project-card');

  const settings = await program.invoke('get_settings');
  assert.deepEqual(settings.value.projectPrefs[projectPath].icons, {
    platforms: ['android', 'ios', 'macos', 'windows', 'web'],
    background: '#ffffff',
    androidAdaptive: true,
    macRounded: true,
  });
});

test('a mistyped background colour is refused before anything is written', async () => {
  const colours = path.join(projectPath, 'android/app/src/main/res/values');
  const before = await readFile(path.join(projectPath, IOS_ICON));
  await program.openPage('图标生成');
  await program.typeInto('[data-test=background]', '#1e293');
  await (await find('[data-test=generate]')).click();
  await program.waitFor(async () => (await program.driver.findElements(By.css('.toast-error'))).length > 0, 'the refusal');
  assert.equal(await textOf('.toast-error .toast-text'), '背景色格式不正确：只能填写 3、4、6 或 8 位十六进制颜色（例如 #FFFFFF），没有写入任何文件');
  assert.deepEqual(await readFile(path.join(projectPath, IOS_ICON)), before);
  assert.doesNotMatch(await readFile(path.join(colours, 'ic_launcher_background.xml'), 'utf8').catch(() => ''), /1E293/i);
  await program.typeInto('[data-test=background]', '#ffffff');
});

test('an image dropped on the Icons page becomes its source and opens no project', async (t) => {
  const logo = await drawLogo(path.join(home.root, 'SMALL.PNG'), 512, '#dc3c1e');
  await program.openPage('图标生成');
  const source = await startDragSource(program, [logo]);
  t.after(() => source.stop());
  await dragOntoWindow();
  await source.dropped();
  await program.waitFor(async () => (await textOf('[data-test=size]')).includes('512 × 512'), 'the dropped image');
  assert.match(await textOf('[data-test=size]'), /尺寸偏小，大图标可能模糊/);
  assert.deepEqual(await program.driver.findElements(By.css('[data-test=results]')), [], 'a new source empties the results');
  await program.screenshot('icons-dropped');
  // The open project stays: a dropped image never opens as a project.
  const shownProject = await program.driver.executeScript("return document.querySelector('.sidebar .project-name').textContent");
  assert.equal(shownProject, 'kotlin_app');

  // Generated from the small image: the size warning comes first, drawn with
  // the interface's warning mark and without the sign its fonts cannot draw;
  // the platforms' lines keep the check.
  await (await find('[data-test=generate]')).click();
  await program.waitFor(async () => (await textOf('[data-test=results]')).includes('Web: 已生成 favicon 与 PWA 图标'), 'the results');
  const lines = await program.driver.findElements(By.css('[data-test=result-line]'));
  const shown = await Promise.all(lines.map(async (line) => [await line.getAttribute('data-mark'), await line.getText()]));
  assert.deepEqual(shown[0], ['warning', '原图仅 512x512，建议使用 1024x1024 以上的图片']);
  assert.ok(shown.slice(1).every(([mark, text]) => mark === 'done' && !text.startsWith('\u26A0')), JSON.stringify(shown));
  assert.ok(shown[1][1].startsWith('Android: '), JSON.stringify(shown));
  await program.screenshot('icons-small-source-warning');
});

test('a file that is no usable image is refused when it is chosen, and nothing can be generated', async () => {
  const logo = await readFile(path.join(home.root, 'logo.png'));
  const halfPng = path.join(home.root, 'half.png');
  await writeFile(halfPng, logo.subarray(0, logo.length >> 1));
  await program.openPage('图标生成');
  await program.answerDialogs(halfPng);
  await (await find('[data-test=source]')).click();
  await program.waitFor(async () => (await program.driver.findElements(By.css('[data-test=source-error]'))).length > 0, 'the refusal');
  assert.equal(
    await textOf('[data-test=source-error]'),
    '无法读取图片: 文件不是完整的 PNG / JPG / WebP 图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：unexpected end of file (truncated PNG)',
  );
  assert.deepEqual(await program.driver.findElements(By.css('[data-test=preview]')), []);
  assert.equal(await (await find('[data-test=generate]')).getAttribute('disabled'), 'true');
  await program.screenshot('icons-source-refused');
});
