// Start-up benchmark: over several runs of the real program under Xvfb, the
// time from process start to the interface's first render (the page's
// first-contentful-paint) and the resident memory of the program and its web
// processes a moment after start. The memory goal is read against the sum of
// the proportional sets: the three processes map the same web-engine
// libraries, and the sum of their resident sets counts each of those pages
// once per process. Each run also starts the floor, a bare window with a web
// view showing one static page (build/default/bench/webview_floor), under
// the same Xvfb, and the program's figures are given beside it as ratios:
// what the program costs over the web engine itself. Run through
// bench/startup.
import { readFileSync } from 'node:fs';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { childPids, sourceDir, startProgram } from '../tests/e2e/rig.mjs';

const floorBinary = path.join(sourceDir, 'build/default/bench/webview_floor');

const runs = Number(process.argv[2] ?? 5);
const settleMs = 2000;
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString());

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// Wall-clock time (ms since the epoch) at which the process started. The
// start is counted in clock ticks since boot, so it is placed against
// /proc/uptime read at the same moment as the wall clock (the boot time in
// /proc/stat is cut to whole seconds, which would skew every result by up
// to a second).
function processStartMs(pid) {
  const nowMs = Date.now();
  const uptimeMs = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  return nowMs - uptimeMs + (Number(statFields(pid)[19]) / clockTicks) * 1000;
}

function descendants(pid) {
  const all = [pid];
  for (let index = 0; index < all.length; index++) all.push(...childPids(all[index]));
  return all;
}

// Resident set (every mapped page, shared libraries counted in each process)
// and proportional set (shared pages divided among their users, so that the
// sum over processes counts each page once).
function memoryKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB$`, 'm'))?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss') };
  } catch {
    return { rss: 0, pss: 0 };
  }
}

// The memory of a process and all its descendants (the web engine's own
// processes), after the settling pause.
function treeMemory(pid) {
  const processes = descendants(pid);
  const memory = processes.map(memoryKb);
  const totalMb = (key) => memory.reduce((sum, entry) => sum + entry[key], 0) / 1024;
  return { rssMb: totalMb('rss'), pssMb: totalMb('pss'), processes: processes.length };
}

async function measureFloor() {
  const child = spawn(floorBinary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const lines = createInterface({ input: child.stdout });
    const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('the floor did not paint')), 30000));
    const [line] = await Promise.race([once(lines, 'line'), timeout]);
    const { firstPaint } = JSON.parse(line);
    const firstRenderMs = firstPaint - processStartMs(child.pid);
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    return { firstRenderMs, ...treeMemory(child.pid) };
  } finally {
    child.kill('SIGTERM');
    if (child.exitCode === null) await once(child, 'exit');
  }
}

async function measureOnce() {
  const program = await startProgram();
  try {
    const paint = await program.waitFor(
      () =>
        program.driver.executeScript(`
          const entry = performance.getEntriesByName('first-contentful-paint')[0];
          return entry ? performance.timeOrigin + entry.startTime : null;`),
      'the first render',
    );
    const firstRenderMs = paint - processStartMs(program.pid);
    await new Promise((resolve) => setTimeout(resolve, settleMs));
    return { firstRenderMs, ...treeMemory(program.pid) };
  } finally {
    await program.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const ratio = (value, floor) => `×${(value / floor).toFixed(2)}`;

const results = [];
const floors = [];
for (let run = 1; run <= runs; run++) {
  const result = await measureOnce();
  const floor = await measureFloor();
  results.push(result);
  floors.push(floor);
  console.log(
    `run ${run}: first render ${result.firstRenderMs.toFixed(0)} ms (floor ${floor.firstRenderMs.toFixed(0)} ms, ` +
      `${ratio(result.firstRenderMs, floor.firstRenderMs)}), ` +
      `resident memory ${result.rssMb.toFixed(1)} MB (proportional ${result.pssMb.toFixed(1)} MB; ` +
      `floor ${floor.pssMb.toFixed(1)} MB, ${ratio(result.pssMb, floor.pssMb)}) in ${result.processes} processes`,
  );
}
const medianOf = (list, key) => median(list.map((r) => r[key]));
const renders = results.map((r) => r.firstRenderMs);
const proportional = results.map((r) => r.pssMb);
const floorRender = medianOf(floors, 'firstRenderMs');
const floorMemory = medianOf(floors, 'pssMb');
console.log(
  `first render: median ${median(renders).toFixed(0)} ms, max ${Math.max(...renders).toFixed(0)} ms (goal 1500 ms); ` +
    `floor median ${floorRender.toFixed(0)} ms, program ${ratio(median(renders), floorRender)} the floor`,
);
console.log(
  `memory (proportional sets): median ${median(proportional).toFixed(1)} MB, ` +
    `max ${Math.max(...proportional).toFixed(1)} MB (goal 250 MB); ` +
    `floor median ${floorMemory.toFixed(1)} MB, program ${ratio(median(proportional), floorMemory)} the floor; ` +
    `resident sets summed: median ${medianOf(results, 'rssMb').toFixed(1)} MB ` +
    `(floor ${medianOf(floors, 'rssMb').toFixed(1)} MB, ${ratio(medianOf(results, 'rssMb'), medianOf(floors, 'rssMb'))})`,
);
