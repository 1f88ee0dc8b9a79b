// The distribution build's programs under Wine read no OpenSSL
// configuration: ks-builder-invoke.exe on a command that makes an HTTPS
// request, and ks-test-openssl-lookup.exe, which makes an OpenSSL object
// lookup (a call that reads the configuration unless told not to) right
// after the product's process start:
//   node tests/windows/openssl_config_test.mjs ks-builder-invoke.exe ks-test-openssl-lookup.exe
//     ks-test-planted-module.dll <the prefix of scripts/build-windows-deps>
// A configuration file naming a provider module (the DLL, which marks its
// loading) is planted, one row at a time, where a program built against
// the prefix could look for it: the prefix's configuration folder and that
// of its staging folder, and the configuration folder of Windows builds of
// OpenSSL, which only an administrator can create and which the program does
// not read by itself either. A folder that begins with "/" is planted twice:
// on drive C:, the program's current drive, where Windows looks for it, and
// at that Linux path, where Wine does (a folder made for the row is removed
// after it). Prints each problem; exits 1 on any.
import { copyFile, mkdir, mkdtemp, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { startWineServer, stopWineServer, wine, wineEnv, winPath } from './wine.mjs';

const [invokeExe, lookupExe, moduleDll] = process.argv.slice(2, 5).map((file) => path.resolve(file));
const depsPrefix = process.argv[5];
const RUN_TIMEOUT_MS = 120_000;
const MODULE_PATH = 'C:/ks-planted/ks-test-planted-module.dll';

const CONFIG = [
  'openssl_conf = openssl_init',
  '[openssl_init]',
  'providers = provider_section',
  '[provider_section]',
  'planted = planted_provider',
  '[planted_provider]',
  `module = ${MODULE_PATH}`,
  'activate = 1',
  '',
].join('\n');

// Each row's folder, as the program names it on drive C:.
const ROWS = [
  { name: 'the prefix\'s ssl folder', folder: `${depsPrefix}/ssl` },
  { name: 'the staging prefix\'s ssl folder', folder: `${depsPrefix}.partial/ssl` },
  { name: 'the Windows configuration folder', folder: '/Program Files/Common Files/SSL' },
];
// The rows whose folder Wine takes for a Linux path.
const ROOT_ON_LINUX = new Set(ROWS.slice(0, 2));

// The programs run against each planted file, and how each shows it ran.
const PROGRAMS = [
  { name: 'cloud_agreement', args: [winPath(invokeExe), 'cloud_agreement', '{}'], ran: (out) => out.startsWith('{"') },
  { name: 'the object lookup', args: [winPath(lookupExe)], ran: (out) => /^[1-9]\d*$/.test(out.trim()) },
];

const problems = [];
const check = (condition, what) => { if (!condition) problems.push(what); };
const exists = (file) => stat(file).then(() => true, () => false);

async function main() {
  const base = await mkdtemp(path.join(tmpdir(), 'ks-openssl-config-'));
  const env = wineEnv(path.join(base, 'wine-prefix'));
  const driveC = path.join(env.WINEPREFIX, 'drive_c');
  const moduleFile = path.join(driveC, MODULE_PATH.slice('C:/'.length));
  const mark = `${moduleFile}.loaded`;
  try {
    await startWineServer(env);
    await mkdir(path.dirname(moduleFile), { recursive: true });
    await copyFile(moduleDll, moduleFile);
    for (const row of ROWS) {
      const folders = [path.join(driveC, row.folder), ...(ROOT_ON_LINUX.has(row) ? [row.folder] : [])];
      const planted = [];
      try {
        for (const folder of folders) {
          const made = await mkdir(folder, { recursive: true });
          await writeFile(path.join(folder, 'openssl.cnf'), CONFIG, { flag: 'wx' });
          planted.push(made ?? path.join(folder, 'openssl.cnf'));
        }
        for (const program of PROGRAMS) {
          await rm(mark, { force: true });
          const ran = await wine(env, program.args, RUN_TIMEOUT_MS, driveC);
          const outcome = `exit code ${ran.code}, output ${ran.stdout.slice(0, 300)} ${ran.stderr.slice(-500)}`;
          check(program.ran(ran.stdout), `${row.name}: ${program.name} did not answer; ${outcome}`);
          check(!(await exists(mark)),
            `${row.name}: ${program.name} loaded the module named by ${folders.join(' or ')}/openssl.cnf; ${outcome}`);
        }
      } finally {
        for (const item of planted) await rm(item, { recursive: true, force: true });
      }
    }
  } catch (error) {
    problems.push(error.stack);
  } finally {
    await stopWineServer(env);
    await rm(base, { recursive: true, force: true });
  }
  for (const problem of problems) console.log(`FAIL ${problem}`);
  console.log(problems.length === 0 ? 'OpenSSL configuration test passed' : `${problems.length} problem(s)`);
  process.exitCode = problems.length === 0 ? 0 : 1;
}

await main();
