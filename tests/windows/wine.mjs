// What the Windows tests share to run programs under Wine: a Linux path as
// the Windows program sees it, one program's run with its output, and a Wine
// server kept for a prefix of the test's own while its programs run.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir } from 'node:fs/promises';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

// A Linux path as the Windows program sees it (Wine's Z: drive is /).
export const winPath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

// The environment of a Wine run in `prefix`: no Mono or Gecko prompts, no
// debug output; `extra` is added.
export function wineEnv(prefix, extra = {}) {
  return {
    PATH: process.env.PATH, HOME: process.env.HOME, LANG: 'C.UTF-8',
    WINEPREFIX: prefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=', ...extra,
  };
}

// Runs one program under Wine, in the folder `cwd` if given (else this
// process's); resolves {code, stdout, stderr}.
export function wine(env, args, timeoutMs, cwd = undefined) {
  return new Promise((resolve) => {
    const child = spawn('wine', args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => { stderr += `\n(killed after ${timeoutMs} ms)`; child.kill('SIGKILL'); }, timeoutMs);
    child.on('close', (code, signal) => { clearTimeout(timer); resolve({ code: code ?? signal, stdout, stderr }); });
  });
}

// One Wine server for every run in the prefix of `env` (it needs the prefix
// folder): a server of its own per run would boot the prefix again each
// time. The system processes that the prefix's boot starts keep the output
// streams of the run that started them open for the server's life, so the
// boot is a run of its own, awaited by its exit.
export async function startWineServer(env) {
  await mkdir(env.WINEPREFIX, { recursive: true });
  await once(spawn('wineserver', ['-p'], { env, stdio: 'ignore' }), 'exit');
  await once(spawn('wine', ['wineboot', '-i'], { env, stdio: 'ignore' }), 'exit');
}

export async function stopWineServer(env) {
  await execFileAsync('wineserver', ['-k'], { env }).catch(() => {});
}
