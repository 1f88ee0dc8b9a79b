// A page's messages as the window reads them: with the one strict reader of
// the core (a field given twice is refused, nesting is limited), whatever a
// script in the page posts to the host's message handler.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { createSignedInHome, startProgram } from './rig.mjs';

let program;

before(async () => {
  const home = await createSignedInHome();
  program = await startProgram({ home, env: { KS_ACCOUNT_API_BASE: 'http://127.0.0.1:9' } });
});

after(async () => {
  await program?.stop();
});

// Posts raw message text to the host, bypassing the bridge's own JSON, and
// resolves the host's reply to that message id, or null when none came. The
// host answers only messages that start with the key it gave the bridge: the
// key is read off one message the bridge posts itself.
async function postRaw(text, id) {
  return program.bridge(
    `const [text, id] = args;
     const channel = window.webkit.messageHandlers.ks;
     let key = null;
     channel.postMessage = function (message) {
       key ??= message.slice(0, message.indexOf('{'));
       return Object.getPrototypeOf(channel).postMessage.call(channel, message);
     };
     try {
       await window.__KS__.invoke('get_settings');
     } finally {
       delete channel.postMessage;
     }
     if (!key) throw new Error('no bridge message seen');
     const parse = JSON.parse;
     let reply = null;
     JSON.parse = function (...parseArgs) {
       const value = parse.apply(this, parseArgs);
       if (Array.isArray(value)) reply = value.find((item) => item.reply === id) ?? reply;
       return value;
     };
     try {
       channel.postMessage(key + text);
       for (let waited = 0; reply === null && waited < 3000; waited += 50) await new Promise((r) => setTimeout(r, 50));
     } finally {
       JSON.parse = parse;
     }
     return reply;`,
    text,
    id,
  );
}

test('an argument given twice is refused as the invoke tool refuses it', async () => {
  const reply = await postRaw('{"type":"invoke","cmd":"remove_recent","args":{"path":"/a","path":"/b"},"id":990001}', 990001);
  assert.deepEqual(reply, {
    reply: 990001,
    ok: false,
    value: 'invalid args `path` for command `remove_recent`: duplicate field `path`',
  });
  // A repeated key inside a free value keeps its last value.
  const prefs = await postRaw(
    '{"type":"invoke","cmd":"save_project_prefs","args":{"path":"/p","prefs":{"tab":1,"tab":2}},"id":990002}',
    990002,
  );
  assert.deepEqual(prefs, { reply: 990002, ok: true, value: null });
  const settings = await program.invoke('get_settings');
  assert.deepEqual(settings.value.projectPrefs['/p'], { tab: 2 });
});

test('a message nested deeper than the limit gets no answer and the window lives on', async () => {
  const depth = 60000;
  const deep = `{"type":"invoke","cmd":"save_project_prefs","args":{"path":"/deep","prefs":${'['.repeat(depth)}${']'.repeat(depth)}},"id":990003}`;
  assert.equal(await postRaw(deep, 990003), null);
  const settings = await program.invoke('get_settings');
  assert.equal(settings.ok, true);
  assert.equal(settings.value.projectPrefs['/deep'], undefined);
  const file = path.join(program.home.config, 'ks-builder', 'settings.json');
  assert.ok(!existsSync(file) || !(await readFile(file, 'utf8')).includes('/deep'));
});
