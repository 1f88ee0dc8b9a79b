// The shell: every page that exists is reachable from the sidebar, and each
// is shot at the window's default size (build/e2e-screenshots/).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { By } from 'selenium-webdriver';

import { copyFixtureProject, createSignedInHome, startProgram } from './rig.mjs';

let program;

before(async () => {
  // Signed in (an account service that refuses connections keeps the
  // agreement dialog away) with a fixture project to open.
  const home = await createSignedInHome();
  const projectPath = await copyFixtureProject('groovy_app', path.join(home.root, 'groovy_app'));
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
  await program.openProject(projectPath);
});

after(async () => {
  await program?.stop();
});

test('every page in the sidebar opens, under the fixed window title', async () => {
  const labels = await program.driver.executeScript(
    "return [...document.querySelectorAll('.nav-row')].map((row) => row.textContent.trim());",
  );
  assert.ok(labels.length > 0);
  for (const [index, label] of labels.entries()) {
    const rows = await program.driver.findElements(By.css('.nav-row'));
    await rows[index].click();
    await program.waitFor(
      async () => (await program.driver.findElements(By.css('.nav-row.active')))[0]?.getText().then((t) => t.trim() === label),
      `page ${label}`,
    );
    await program.screenshot(`shell-page-${index + 1}`);
  }
  assert.equal((await program.window()).title, 'Kestrin网 · Flutter 一键打包');
  assert.equal(await program.driver.getTitle(), 'Kestrin网');
});
