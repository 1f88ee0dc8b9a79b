// Start, restart and the ways the program ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createHome, runProgram, startProgram } from './rig.mjs';

test('localStorage survives a restart', async () => {
  const home = await createHome();
  const first = await startProgram({ home });
  await first.bridge("localStorage.setItem('ksb:agreementVersion', 'v-e2e');");
  await first.stop();

  const second = await startProgram({ home });
  try {
    assert.equal(await second.bridge("return localStorage.getItem('ksb:agreementVersion');"), 'v-e2e');
  } finally {
    await second.stop();
  }
});

test('quit_app ends the program with exit code 0', async () => {
  const program = await startProgram({ recordExit: true });
  try {
    // The script's own answer may be lost with the program.
    await program.driver.executeScript("window.__KS__.invoke('quit_app', {});").catch(() => {});
    assert.equal(await program.exitCode(), 0);
  } finally {
    await program.stop();
  }
});

test('a failing configuration build ends start-up with 101 and one line', async () => {
  const { code, stderr } = await runProgram({ env: { KS_TEST_BREAK_APP_CONTEXT: '1' } });
  assert.equal(code, 101);
  assert.match(stderr, /^the generated application context failed during its creation: invalid semantic version ""\n$/);
});

test('a host that cannot open its window ends start-up with 101 and one line', async () => {
  const { code, stderr } = await runProgram({ env: { DISPLAY: ':9999' } });
  assert.equal(code, 101);
  assert.equal(stderr.split('\n').filter((line) => line.startsWith('error while running application: ')).length, 1);
});
