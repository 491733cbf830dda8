// The measurements of web/bench/run (see there). Each rate is taken from
// two runs of the counting loop, n and n/4 turns, as the difference of their
// steps over the difference of their times, so that start-up cancels out.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { launchChromium, serve, waitForTranscript } from '../test/chromium.mjs';

const n = Number(process.argv[2] ?? 10000000);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pram-bench-'));
const site = path.resolve('build-web/site');
execFileSync('build/pram-asm', ['-o', path.join(work, 'count.eje'), 'bench/programs/count.pasm']);
execFileSync('build/pram-asm', ['-o', path.join(work, 'wide.eje'), 'bench/programs/wide.pasm']);
const sizes = [Math.round(n / 4), n];
// The region of 32 processors (rows), its turns of about 27 steps.
const wideSizes = sizes.map((size) => Math.round(size / 12));
for (const size of [...sizes, ...wideSizes]) fs.writeFileSync(path.join(work, `n${size}.txt`), `${size}\n`);

const stepsOf = (text) => Number([...text.matchAll(/\|T(\d+)>/g)].pop()[1]);

function timeProcess(command, args, size, program = 'count') {
  const input = `INPUT n${size}.txt\nGO\n`;
  const start = process.hrtime.bigint();
  const run = spawnSync(command, [...args, program], { cwd: work, input, encoding: 'latin1' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { steps: stepsOf(run.stdout), seconds };
}

function rate(measure, of = sizes) {
  const [small, large] = of.map(measure);
  return { steps: large.steps, rate: (large.steps - small.steps) / (large.seconds - small.seconds) };
}

async function command(page, line) {
  const before = (await page.$eval('#transcript', (e) => e.textContent)).length;
  await page.keyboard.type(line + '\n');
  return (await waitForTranscript(page,
    new Function('t', `return t.length > ${before} && /\\|T\\d+>$/.test(t.slice(${before}))`), line, 600000)).slice(before);
}

// GO on the worker, timed from the worker taking the line to its next prompt.
async function workerRun(page, size) {
  await command(page, 'INI');  // P, the stacks and the step count from the start
  await command(page, 'LOAD 0, count');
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

const results = {};
results.native = rate((size) => timeProcess(path.resolve('build/pram'), [], size));
results.node = rate((size) => timeProcess(process.execPath, [path.resolve('build-web/pram-node.js')], size));
const wide = {};
wide.native = rate((size) => timeProcess(path.resolve('build/pram'), [], size, 'wide'), wideSizes);
wide.node = rate((size) => timeProcess(process.execPath, [path.resolve('build-web/pram-node.js')], size, 'wide'), wideSizes);

const server = await serve(site);
const chromium = await launchChromium();
let stop = [];
let prompt = {};
try {
  const page = await chromium.browser.newPage();
  await page.goto(server.url + '?load=');
  await waitForTranscript(page, (t) => /\|T\d+>$/.test(t), 'the first prompt');
  prompt.first = await page.evaluate(() => window.pramTimes.firstPrompt);
  await (await page.$('#upload')).uploadFile(path.join(work, 'count.eje'), ...sizes.map((s) => path.join(work, `n${s}.txt`)));
  await page.waitForFunction((count) => document.querySelectorAll('#files li').length >= count, {}, 3);
  await page.click('#terminal');
  const small = await workerRun(page, sizes[0]);
  const large = await workerRun(page, sizes[1]);
  results.worker = { steps: large.steps, rate: (large.steps - small.steps) / (large.seconds - small.seconds) };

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

const fmt = (x) => (x / 1e6).toFixed(1).padStart(7);
console.log(`counting loop, ${results.native.steps} steps in the longer run`);
console.log('                 Msteps/s  of native');
for (const [name, r] of Object.entries(results)) {
  console.log(`${name.padEnd(16)} ${fmt(r.rate)}  ${(r.rate / results.native.rate).toFixed(2).padStart(8)}`);
}
console.log(`wide (32 processors), ${wide.native.steps} steps in the longer run`);
for (const [name, r] of Object.entries(wide)) {
  console.log(`${name.padEnd(16)} ${fmt(r.rate)}  ${(r.rate / wide.native.rate).toFixed(2).padStart(8)}`);
}
stop.sort((a, b) => a - b);
console.log(`Stop to the prompt: median ${stop[2].toFixed(1)} ms (of ${stop.map((s) => s.toFixed(1)).join(', ')})`);
console.log(`page load to the prompt: ${prompt.first.toFixed(0)} ms on the first visit (examples fetched), ${prompt.again.toFixed(0)} ms on a reload`);
const size = siteSize(site);
console.log(`site without the examples: ${(size.bytes / 1024).toFixed(0)} KiB, ${(size.gzipped / 1024).toFixed(0)} KiB gzipped`);
