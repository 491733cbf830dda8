// The measurements of web/bench/run (see there). Each rate is taken from
// two runs of a program, a longer and one a quarter as long, as the
// difference of their steps over the difference of their times, so that
// start-up cancels out. PRAM_BENCH_NATIVE and PRAM_BENCH_WEB_BUILD name
// other build folders (default build and build-web).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { launchChromium, serve, waitForTranscript } from '../test/chromium.mjs';

const n = Number(process.argv[2] ?? 160000000);
// Each length is run this many times (PRAM_BENCH_RUNS, default 5).
const runs = Number(process.env.PRAM_BENCH_RUNS ?? 5);
const native = path.resolve(process.env.PRAM_BENCH_NATIVE ?? 'build');
const web = path.resolve(process.env.PRAM_BENCH_WEB_BUILD ?? 'build-web');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pram-bench-'));
const site = path.join(web, 'site');
const nodeProgram = path.join(web, 'pram-node.js');
// The counting loop (15 steps a turn) and the region of 32 processors
// (rows), its turns of 25 steps.
const programs = [
  { name: 'count', sizes: [Math.round(n / 4), n] },
  { name: 'wide', sizes: [Math.round(n / 64), Math.round(n / 16)] },
];
for (const program of programs) {
  execFileSync(path.join(native, 'pram-asm'), ['-o', path.join(work, `${program.name}.eje`),
    `bench/programs/${program.name}.pasm`]);
  for (const size of program.sizes) fs.writeFileSync(path.join(work, `n${size}.txt`), `${size}\n`);
}

const stepsOf = (text) => Number([...text.matchAll(/\|T(\d+)>/g)].pop()[1]);

function timeProcess(command, args, program, size) {
  const input = `INPUT n${size}.txt\nGO\n`;
  const start = process.hrtime.bigint();
  const run = spawnSync(command, [...args, program], { cwd: work, input, encoding: 'latin1' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { steps: stepsOf(run.stdout), seconds };
}

// measure(program, size) -> {steps, seconds}: the shortest of several
// runs of each length (a busy machine only ever adds time), and the rate of
// their difference.
async function rate(measure, program) {
  const best = [Infinity, Infinity];
  let steps = [0, 0];
  for (let i = 0; i < runs; ++i) {
    for (const k of [0, 1]) {
      const run = await measure(program.name, program.sizes[k]);
      steps[k] = run.steps;
      best[k] = Math.min(best[k], run.seconds);
    }
  }
  return { steps: steps[1], rate: (steps[1] - steps[0]) / (best[1] - best[0]) };
}

async function command(page, line) {
  const before = (await page.$eval('#transcript', (e) => e.textContent)).length;
  await page.keyboard.type(line + '\n');
  return (await waitForTranscript(page,
    new Function('t', `return t.length > ${before} && /\\|T\\d+>$/.test(t.slice(${before}))`), line, 600000)).slice(before);
}

// GO on the worker, timed from the worker taking the line to its next prompt.
async function workerRun(page, program, size) {
  await command(page, 'INI');  // P, the stacks and the step count from the start
  await command(page, `LOAD 0, ${program}`);
  await command(page, `INPUT n${size}.txt`);
  const text = await command(page, 'GO');
  const times = await page.evaluate(() => window.pramTimes);
  return { steps: stepsOf(text), seconds: (times.lastPrompt - times.lastBusy) / 1000 };
}

// Bytes of the site's files without the examples, as they are and gzipped
// (as a server that compresses sends them).
function siteSize(folder) {
  const total = { bytes: 0, gzipped: 0 };
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    if (entry.name === 'examples') continue;
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      const inner = siteSize(full);
      total.bytes += inner.bytes;
      total.gzipped += inner.gzipped;
    } else {
      const bytes = fs.readFileSync(full);
      total.bytes += bytes.length;
      total.gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
    }
  }
  return total;
}

const rates = {};
for (const program of programs) {
  rates[program.name] = {
    native: await rate((name, size) => timeProcess(path.join(native, 'pram'), [], name, size), program),
    node: await rate((name, size) => timeProcess(process.execPath, [nodeProgram], name, size), program),
  };
}

const server = await serve(site);
const chromium = await launchChromium();
let stop = [];
let prompt = {};
try {
  const page = await chromium.browser.newPage();
  await page.goto(server.url + '?load=');
  await waitForTranscript(page, (t) => /\|T\d+>$/.test(t), 'the first prompt');
  prompt.first = await page.evaluate(() => window.pramTimes.firstPrompt);
  const files = [...new Set(programs.flatMap((p) => [`${p.name}.eje`, ...p.sizes.map((s) => `n${s}.txt`)]))];
  await (await page.$('#upload')).uploadFile(...files.map((f) => path.join(work, f)));
  await page.waitForFunction((count) => document.querySelectorAll('#files li').length >= count, {},
    files.length);
  await page.click('#terminal');
  for (const program of programs) {
    rates[program.name].worker = await rate((name, size) => workerRun(page, name, size), program);
  }

  // Stop: from the click to the prompt after "Run interrupted.".
  await command(page, 'ASS 0\nGOTO 2\nGOTO -2\n');
  for (let i = 0; i < 5; ++i) {
    await command(page, 'INI');
    await page.keyboard.type('GO\n');
    await page.waitForFunction(() => document.getElementById('state').textContent === 'running');
    await new Promise((r) => setTimeout(r, 300));
    const clicked = await page.evaluate(() => { document.getElementById('stop').click(); return performance.now(); });
    await page.waitForFunction((t) => window.pramTimes.lastPrompt > t, { polling: 5 }, clicked);
    stop.push(await page.evaluate((t) => window.pramTimes.lastPrompt - t, clicked));
  }
  await page.reload();
  await waitForTranscript(page, (t) => /\|T\d+>$/.test(t), 'the prompt after a reload');
  prompt.again = await page.evaluate(() => window.pramTimes.firstPrompt);
} finally {
  await chromium.close();
  server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}

// One table: steps per second of each program in each place and the
// share of native's.
const fmt = (x) => (x / 1e6).toFixed(1);
const places = ['native', 'node', 'worker'];
console.log('browser build beside native: Msteps/s (and the share of native\'s), from the ' +
  `fastest of ${runs} runs of each length; steps in the longer run`);
console.log('program'.padEnd(9) + 'steps'.padStart(11) + places.map((p) => p.padStart(16)).join(''));
for (const program of programs) {
  const r = rates[program.name];
  const cells = places.map((p) => p === 'native' ? fmt(r[p].rate).padStart(16)
    : `${fmt(r[p].rate)} (${(r[p].rate / r.native.rate).toFixed(2)})`.padStart(16));
  console.log(program.name.padEnd(9) + String(r.native.steps).padStart(11) + cells.join(''));
}
stop.sort((a, b) => a - b);
console.log(`Stop to the prompt: median ${stop[2].toFixed(1)} ms (of ${stop.map((s) => s.toFixed(1)).join(', ')})`);
console.log(`page load to the prompt: ${prompt.first.toFixed(0)} ms on the first visit (examples fetched), ${prompt.again.toFixed(0)} ms on a reload`);
const size = siteSize(site);
console.log(`site without the examples: ${(size.bytes / 1024).toFixed(0)} KiB, ${(size.gzipped / 1024).toFixed(0)} KiB gzipped`);
