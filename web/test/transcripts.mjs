// The golden transcripts run against pram-node.js: each folder under the
// transcripts folder holds `stdin`, the exact expected `stdout`, optionally
// `args` (the command-line arguments, one per line), `files/` (copied into
// the working folder first) and `after/` (files the folder must then hold,
// byte for byte). Standard input and output are files, as for the native
// binary.
// Usage: node transcripts.mjs PRAM_NODE_JS TRANSCRIPT_DIR [NAME...]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [programArgument, transcriptsArgument, ...only] = process.argv.slice(2);
const program = path.resolve(programArgument);
const transcripts = path.resolve(transcriptsArgument);
const names = only.length > 0 ? only
  : fs.readdirSync(transcripts).filter((n) => fs.statSync(path.join(transcripts, n)).isDirectory()).sort();

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  return i;
}

function show(bytes, at) {
  return JSON.stringify(bytes.subarray(Math.max(0, at - 40), at + 40).toString('latin1'));
}

let passed = 0;
let failed = 0;
for (const name of names) {
  const dir = path.join(transcripts, name);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pram-node-'));
  const problems = [];
  try {
    if (fs.existsSync(path.join(dir, 'files'))) {
      fs.cpSync(path.join(dir, 'files'), work, { recursive: true });
    }
    const args = [];
    if (fs.existsSync(path.join(dir, 'args'))) {
      const lines = fs.readFileSync(path.join(dir, 'args'), 'latin1').split('\n');
      if (lines[lines.length - 1] === '') lines.pop();
      args.push(...lines.map((line) => line.replace(/\r$/, '')));
    }
    const input = fs.openSync(path.join(dir, 'stdin'), 'r');
    const outputPath = path.join(os.tmpdir(), `pram-node-${process.pid}-${name}.out`);
    const output = fs.openSync(outputPath, 'w');
    const run = spawnSync(process.execPath, [program, ...args],
      { cwd: work, stdio: [input, output, 'pipe'], timeout: 120000 });
    fs.closeSync(input);
    fs.closeSync(output);
    const got = fs.readFileSync(outputPath);
    fs.unlinkSync(outputPath);
    if (run.error) problems.push(`could not run: ${run.error.message}`);
    if (run.status !== 0) problems.push(`exit status ${run.status} ${run.signal ?? ''}: ${run.stderr}`);
    const want = fs.readFileSync(path.join(dir, 'stdout'));
    if (!got.equals(want)) {
      const at = firstDifference(got, want);
      problems.push(`stdout differs at byte ${at}:\n  got  ${show(got, at)}\n  want ${show(want, at)}`);
    }
    const after = path.join(dir, 'after');
    if (fs.existsSync(after)) {
      for (const file of fs.readdirSync(after, { recursive: true })) {
        const expected = path.join(after, file);
        if (!fs.statSync(expected).isFile()) continue;
        const actual = path.join(work, file);
        if (!fs.existsSync(actual) || !fs.readFileSync(actual).equals(fs.readFileSync(expected))) {
          problems.push(`${file} is not as in after/`);
        }
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (problems.length === 0) {
    ++passed;
  } else {
    ++failed;
    console.log(`FAILED ${name}\n  ${problems.join('\n  ')}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
