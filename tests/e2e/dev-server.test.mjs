// The development host (ks-builder-dev): the interface from the real Vite
// development server of ui/, held to the same limits as the embedded pages:
// it shows only pages of the development server's own origin, and only
// those reach the bridge.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import path from 'node:path';
import { stripVTControlCharacters } from 'node:util';

import { devBinaryPath, sourceDir, startProgram } from './rig.mjs';

const DEV_PORT = 1420;
const DEV_URL = `http://localhost:${DEV_PORT}/`;
const START_MS = 60_000;

// Vite as `npm run dev` runs it, in a process group of its own so that the
// test ends all of it. Resolves once it serves; rejects when it ends first
// (its port is taken: the configuration asks for exactly that port) or does
// not come up in time.
function startDevServer() {
  const vite = path.join(sourceDir, 'ui/node_modules/vite/bin/vite.js');
  const server = spawn(process.execPath, [vite], {
    cwd: path.join(sourceDir, 'ui'),
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  return new Promise((resolve, reject) => {
    const fail = (why) => {
      clearTimeout(timer);
      stopDevServer(server);
      reject(new Error(`the Vite development server ${why}; is port ${DEV_PORT} taken?\n${output}`));
    };
    const timer = setTimeout(() => fail(`did not start within ${START_MS} ms`), START_MS);
    const read = (chunk) => {
      output += chunk;
      if (stripVTControlCharacters(output).includes(`Local:   ${DEV_URL}`)) {
        clearTimeout(timer);
        resolve(server);
      }
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.once('error', (error) => fail(`could not be started (${error.message})`));
    server.once('exit', (code) => fail(`ended with code ${code} before it was ready`));
  });
}

async function stopDevServer(server) {
  if (server.exitCode !== null || server.signalCode !== null) return;
  const ended = new Promise((resolve) => server.once('exit', resolve));
  try {
    process.kill(-server.pid, 'SIGTERM');
  } catch {
    // Already gone.
  }
  await ended;
}

// A page on another origin that records every request it gets.
async function startOtherOrigin() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.setHeader('content-type', 'text/html');
    response.end('<!doctype html><title>other origin</title>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, requests, url: `http://127.0.0.1:${server.address().port}/` };
}

describe('the development host', () => {
  let devServer;
  let other;
  let program;
  before(async () => {
    devServer = await startDevServer();
    other = await startOtherOrigin();
    program = await startProgram({ binary: devBinaryPath });
  });
  after(async () => {
    await program?.stop();
    other?.server.close();
    if (devServer) await stopDevServer(devServer);
  });

  test('shows the interface from the development server, with the bridge', async () => {
    assert.equal(await program.driver.getCurrentUrl(), DEV_URL);
    // Only the development server serves its client script; the embedded
    // page has none.
    const client = await program.driver.executeScript('return !!document.querySelector(\'script[src="/@vite/client"]\');');
    assert.equal(client, true);
    const settings = await program.invoke('get_settings');
    assert.equal(settings.ok, true, JSON.stringify(settings));
    await program.waitFor(
      () => program.bridge("return document.querySelector('#app').children.length > 0;"),
      'the interface to mount',
    );
  });

  test("the page's own policy lets the development client's hot-reload socket through, and no other", async () => {
    // The development server opens a socket only with the token written into
    // its client script; the page's policy ('self') has the last word.
    const outcome = await program.bridge(
      `const client = await (await fetch('/@vite/client')).text();
       const token = client.match(/const wsToken = "([^"]+)"/)?.[1];
       if (token === undefined) return 'no token in the client script';
       const connect = (origin) => new Promise((resolve) => {
         try {
           const socket = new WebSocket(origin + '/?token=' + token, 'vite-hmr');
           socket.onopen = () => { socket.close(); resolve('open'); };
           socket.onerror = () => resolve('failed');
         } catch (error) {
           resolve(error.name);
         }
       });
       return { own: await connect(args[0]), other: await connect(args[1]) };`,
      `ws://localhost:${DEV_PORT}`,
      `ws://127.0.0.1:${DEV_PORT}`,
    );
    assert.deepEqual(outcome, { own: 'open', other: 'SecurityError' });
  });

  test('a reload, as the development client does after an edit, keeps the bridge', async () => {
    await program.driver.executeScript('window.beforeReload = true; location.reload();');
    await program.waitFor(
      () =>
        program.driver.executeScript(
          'return window.beforeReload === undefined && document.readyState === "complete" && window.__KS__ !== undefined;',
        ),
      'the reloaded page',
    );
    assert.equal((await program.invoke('get_settings')).ok, true);
  });

  test('never leaves the development server: other origins are refused, clicked links go to the opener', async () => {
    // 127.0.0.1:1420 is the same server under another origin.
    for (const target of [other.url, `http://localhost:${DEV_PORT + 1}/`, `http://127.0.0.1:${DEV_PORT}/`]) {
      await program.driver.executeScript('location.href = arguments[0];', target);
      // A refused navigation leaves the page as it was, still answering
      // through the bridge.
      assert.equal((await program.invoke('get_settings')).ok, true, target);
      assert.equal(await program.driver.getCurrentUrl(), DEV_URL, target);
    }
    assert.deepEqual(other.requests, []);

    const link = `${other.url}docs`;
    await program.bridge(
      "const a = document.createElement('a'); a.href = args[0]; a.id = 'ext'; a.textContent = 'docs'; " +
        'document.body.append(a);',
      link,
    );
    await program.driver.findElement({ id: 'ext' }).click();
    await program.waitFor(async () => (await program.openerCalls()).length > 0, 'the link to reach the opener');
    assert.deepEqual(await program.openerCalls(), [{ action: 'openUrl', target: link }]);
    assert.equal(await program.driver.getCurrentUrl(), DEV_URL);
    assert.deepEqual(other.requests, []);
  });
});
