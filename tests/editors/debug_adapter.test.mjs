// pram --dap through @vscode/debugadapter-testsupport's DebugClient, the
// client VS Code's own debug adapters are tested with: a PAL program stops
// at a breakpoint on its line, its scopes and variables (a private
// variable with a child per processor), evaluate in PRINT's syntax and as
// console commands, next and step back, step in and out with the call
// chain, reverse continue, a data breakpoint, the output, a CREW breach and
// a run-time error as exceptions, compile errors, pause, the step limit,
// programs in assembly and as code files, the first line, the debug
// console's lines, an outer frame's private variables while an elemental
// procedure runs, and malformed messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { require } from './libraries.mjs';

const { DebugClient } = require('@vscode/debugadapter-testsupport');

const pram = process.env.PRAM;
const sourceDir = process.env.PRAM_SOURCE_DIR;
if (!pram || !sourceDir) throw new Error('PRAM and PRAM_SOURCE_DIR name the pram to test and the sources');

const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'pram-dap-')));
process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));

// Lines from 1, as the protocol counts them here (linesStartAt1).
const program = [
  'program demo;',                                   // 1
  'var a: array [0..31] of integer; seen: set of 0..63;', // 2
  '    total, x: integer;',                          // 3
  '',                                                // 4
  'procedure bump(var s: integer; v: integer);',     // 5
  'begin',                                           // 6
  '  s := s + v',                                    // 7
  'end;',                                            // 8
  '',                                                // 9
  'begin',                                           // 10
  '  total := 0; seen := [1, 5, 40];',               // 11
  '  forall i := 0 to 31 do',                        // 12
  '  declare var t: integer;',                       // 13
  '  begin',                                         // 14
  '    t := i * 10;',                                // 15
  '    a[i] := t + 1',                               // 16
  '  end;',                                          // 17
  '  x := a[3];',                                    // 18
  '  bump(total, a[7]);',                            // 19
  "  writeln('total ', total);",                     // 20
  '  forall j := 0 to 3 do',                         // 21
  '    x := j',                                      // 22
  'end.',                                            // 23
  '',
].join('\n');

function write(name, text) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  return file;
}
const demo = write('demo.pal', program);

async function client(cwd = folder) {
  const dc = new DebugClient(pram, '--dap', 'pram', { cwd });
  dc.defaultTimeout = 20000;
  await dc.start();
  return dc;
}

// Collects the output events of a category.
function collect(dc, category) {
  const seen = { text: '' };
  dc.on('output', (event) => { if (event.body.category === category) seen.text += event.body.output; });
  return seen;
}

// Launches and stops where reason says; lines: breakpoints in source (the program's own by default).
async function launchStopped(dc, args, lines = [], reason = 'breakpoint', source = args.program) {
  const stopped = dc.waitForEvent('stopped');
  await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      if (lines.length > 0) {
        await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: lines.map((line) => ({ line })) });
      }
      return dc.configurationDoneRequest();
    }),
    dc.launch(args),
  ]);
  const event = await stopped;
  assert.equal(event.body.reason, reason);
  return event;
}

async function top(dc) {
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames;
}

async function variablesOf(dc, reference) {
  return (await dc.variablesRequest({ variablesReference: reference })).body.variables;
}

const evaluate = async (dc, expression, context = 'watch') =>
  (await dc.evaluateRequest({ expression, context, frameId: 0 })).body;

test('a breakpoint, the scopes with a private variable per processor, evaluate, next and step back', async () => {
  const dc = await client();
  try {
    await dc.hitBreakpoint({ program: demo }, { path: demo, line: 16 });
    const frames = await top(dc);
    assert.equal(frames[0].name, 'main');
    assert.equal(frames[0].source.path, demo);

    const scopes = (await dc.scopesRequest({ frameId: frames[0].id })).body.scopes;
    const byName = Object.fromEntries(scopes.map((s) => [s.name, s]));
    assert.deepEqual(Object.keys(byName).sort(), ['Globals', 'Private (each processor)']);
    const globals = await variablesOf(dc, byName.Globals.variablesReference);
    assert.deepEqual(globals.map((v) => v.name), ['a', 'seen', 'total', 'x']);
    // A set expands to its members.
    const seen = globals.find((v) => v.name === 'seen');
    assert.equal(seen.value, '{1, 5, 40}');
    assert.deepEqual((await variablesOf(dc, seen.variablesReference)).map((v) => v.value), ['1', '5', '40']);
    const privates = await variablesOf(dc, byName['Private (each processor)'].variablesReference);
    const t = privates.find((v) => v.name === 't');
    assert.ok(t && t.variablesReference > 0, 'the private t has children');
    assert.match(t.value, /^0 = 0, 1 = 10, 2 = 20/);
    const copies = await variablesOf(dc, t.variablesReference);
    assert.equal(copies.length, 32);
    assert.deepEqual(copies[3], { name: 'processor 3', value: '30', variablesReference: 0, evaluateName: 't @ 3' });
    // An array expands to its elements.
    const a = globals.find((v) => v.name === 'a');
    assert.equal(a.indexedVariables, 32);
    assert.equal((await variablesOf(dc, a.variablesReference))[5].name, '[5]');

    assert.equal((await evaluate(dc, 't @ 3')).result, '30');
    // A data breakpoint from the variables pane: one processor's copy, or every one.
    const one = (await dc.dataBreakpointInfoRequest({ name: 'processor 3', variablesReference: t.variablesReference })).body;
    assert.equal(one.dataId, 't @ 3');
    const every = (await dc.dataBreakpointInfoRequest({ name: 't', variablesReference: byName['Private (each processor)'].variablesReference })).body;
    assert.equal(every.dataId, 't');
    assert.match(every.description, /every processor/);
    assert.equal((await evaluate(dc, 'i @ 31', 'hover')).result, '31');
    await assert.rejects(evaluate(dc, 'nothing'), /nothing/i);

    // next moves on from the line, step back returns to it.
    await Promise.all([dc.nextRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    const after = (await top(dc))[0].line;
    assert.notEqual(after, 16);
    assert.equal((await evaluate(dc, 'a[7]')).result, '71');
    const back = dc.waitForEvent('stopped');
    await dc.stepBackRequest({ threadId: 1 });
    assert.equal((await back).body.reason, 'step');
    assert.equal((await top(dc))[0].line, 16);
    assert.equal((await evaluate(dc, 'a[7]')).result, '0', 'the write to a[7] is undone');

    // On to line 19, where a[7] and x stand written.
    await dc.setBreakpointsRequest({ source: { path: demo }, breakpoints: [{ line: 19 }] });
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { line: 19 })]);
    assert.equal((await evaluate(dc, 'a[7]')).result, '71');
    assert.equal((await evaluate(dc, 'x')).result, '31');
    const whole = await evaluate(dc, 'a');
    assert.ok(whole.variablesReference > 0);
    assert.match(whole.result, /^1 11 21 31/);
  } finally {
    await dc.stop();
  }
});

test('step in and out with the call chain, then reverse continue', async () => {
  const dc = await client();
  try {
    await dc.hitBreakpoint({ program: demo }, { path: demo, line: 19 });
    await Promise.all([dc.stepInRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    const inside = await top(dc);
    assert.deepEqual(inside.map((f) => [f.name, f.line]), [['bump', 7], ['main', 19]]);
    const scopes = (await dc.scopesRequest({ frameId: inside[0].id })).body.scopes;
    const locals = scopes.find((s) => s.name === 'Locals');
    const parameters = await variablesOf(dc, locals.variablesReference);
    assert.deepEqual(parameters.map((v) => [v.name, v.value]), [['s', '0'], ['v', '71']]);

    await Promise.all([dc.stepOutRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    const out = await top(dc);
    assert.equal(out.length, 1);
    assert.equal(out[0].name, 'main');
    assert.equal((await evaluate(dc, 'total')).result, '71');

    const reverse = dc.waitForEvent('stopped');
    await dc.reverseContinueRequest({ threadId: 1 });
    assert.equal((await reverse).body.reason, 'breakpoint');
    assert.equal((await top(dc))[0].line, 19);
    assert.equal((await evaluate(dc, 'total')).result, '0');
  } finally {
    await dc.stop();
  }
});

test('a data breakpoint stops at the write, and the output arrives as output events', async () => {
  const dc = await client();
  try {
    const output = collect(dc, 'stdout');
    await launchStopped(dc, { program: demo, stopOnEntry: true }, [], 'entry');
    const info = (await dc.dataBreakpointInfoRequest({ name: 'total' })).body;
    assert.equal(info.dataId, 'total');
    assert.deepEqual(info.accessTypes, ['write']);
    const set = (await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.dataId }] })).body.breakpoints;
    assert.equal(set[0].verified, true, set[0].message);
    const bad = (await dc.dataBreakpointInfoRequest({ name: 'nothing' })).body;
    assert.equal(bad.dataId, null);

    // total := 0 writes the 0 it had (no change); bump's s := s + v changes it.
    const stopped = dc.waitForEvent('stopped');
    await dc.continueRequest({ threadId: 1 });
    const event = await stopped;
    assert.equal(event.body.reason, 'data breakpoint');
    assert.match(event.body.text, /0 -> 71/);
    const frames = await top(dc);
    assert.deepEqual(frames.map((f) => [f.name, f.line]), [['bump', 7], ['main', 19]]);

    await dc.setDataBreakpointsRequest({ breakpoints: [] });
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
    assert.equal(output.text, 'total 71\n');
  } finally {
    await dc.stop();
  }
});

test('a CREW breach, a strict fault and a run-time error stop as exceptions on the line that did it', async () => {
  const failing = write('failing.pal',
    'program failing;\nvar a: array [0..3] of integer; k: integer;\nbegin\n  k := 9;\n  a[k] := 1\nend.\n');
  const reads = write('reads.pal', 'program reads;\nvar x, y: integer;\nbegin\n  read(x);\n  read(y)\nend.\n');
  const one = write('one.txt', '7\n');
  const cases = [
    // [launch arguments, the line shown, the exception, what its text says]
    [{ program: demo, model: 'CREW' }, 22, 'model breach', [/CREW/, /demo\.pal:22/]],
    [{ program: reads, strict: true, input: one }, 5, 'strict fault', [/READINT/, /past the end of its data/]],
    [{ program: failing }, 5, 'run-time error', [/Index out of Range/, /failing\.pal:5/]],
  ];
  for (const [args, line, id, texts] of cases) {
    const dc = await client();
    try {
      const event = await launchStopped(dc, args, [], 'exception');
      assert.equal((await top(dc))[0].line, line, id);
      const info = (await dc.exceptionInfoRequest({ threadId: 1 })).body;
      assert.equal(info.exceptionId, id);
      for (const text of texts) {
        assert.match(info.description, text, id);
        assert.match(event.body.text, text, id);
      }
      // The report without the trace page of registers: the panes show the state.
      if (id === 'model breach') assert.doesNotMatch(info.description, /CONTROL:|\n {2}0 : N/);
    } finally {
      await dc.stop();
    }
  }
});

test('the debug console runs console commands; pause and the step limit stop a run', async () => {
  const endless = write('endless.pal', 'program endless;\nvar x: integer;\nbegin\n  x := 0;\n  while true do\n    x := x + 1\nend.\n');
  const dc = await client();
  try {
    await launchStopped(dc, { program: endless, stopOnEntry: true }, [], 'entry');
    const complex = await evaluate(dc, 'COMPLEX', 'repl');
    assert.match(complex.result, /MaxProcessor/);
    assert.match((await evaluate(dc, 'HELP PRINT', 'repl')).result, /PRINT variable/);
    const stopped = dc.waitForEvent('stopped');
    await dc.continueRequest({ threadId: 1 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    await dc.pauseRequest({ threadId: 1 });
    assert.equal((await stopped).body.reason, 'pause');
    assert.ok(Number((await evaluate(dc, 'x')).result) > 0);
    // TRACE steps one instruction: the panes are told to read again.
    const traced = dc.waitForEvent('stopped');
    await evaluate(dc, 'TRACE', 'repl');
    assert.equal((await traced).body.reason, 'step');

  } finally {
    await dc.stop();
  }
  // A trace page of 32 processors is not cut after a page: the debug
  // console has no key to press.
  const paged = await client();
  try {
    await paged.hitBreakpoint({ program: demo }, { path: demo, line: 16 });
    const traced = paged.waitForEvent('stopped');
    const page = (await evaluate(paged, 'TRACE', 'repl')).result;
    await traced;
    assert.doesNotMatch(page, /Press <ESC>/);
    assert.ok(page.split('\n').length > 32, page);
  } finally {
    await paged.stop();
  }
  const limited = await client();
  try {
    const notes = collect(limited, 'console');
    await launchStopped(limited, { program: endless, stepLimit: 5000 }, [], 'pause');
    assert.match(notes.text, /5000 steps/);
  } finally {
    await limited.stop();
  }
  // A terminate during a run ends the session: no pause is told first.
  const ending = await client();
  try {
    await launchStopped(ending, { program: endless, stopOnEntry: true }, [], 'entry');
    const events = [];
    ending.on('stopped', () => events.push('stopped'));
    ending.on('terminated', () => events.push('terminated'));
    await ending.continueRequest({ threadId: 1 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    await Promise.all([ending.terminateRequest(), ending.waitForEvent('terminated')]);
    assert.deepEqual(events, ['terminated']);
  } finally {
    await ending.stop();
  }
});

test('compile errors fail the launch and arrive as output', async () => {
  const broken = write('broken.pal', 'program broken;\nvar x: integer\nbegin\n  x := 1\nend.\n');
  const dc = await client();
  try {
    const errors = collect(dc, 'stderr');
    await dc.initializeRequest();
    await assert.rejects(dc.launchRequest({ program: broken }), /could not be loaded/);
    assert.match(errors.text, /broken\.pal:2:15: error: expected ';'/);  // at the end of the line that lacks it
    await assert.rejects(dc.launchRequest({ program: write('notes.txt', '') }), /could not be loaded/);
    assert.match(errors.text, /\.pal, \.pasm or \.eje/);
    await assert.rejects(dc.launchRequest({ program: 'demo.pal', cwd: path.join(folder, 'none') }), /cannot change/);
  } finally {
    await dc.stop();
  }
  // After the failures the launch can still be made; cwd is where names are looked for.
  const elsewhere = await client(os.tmpdir());
  try {
    const stopped = elsewhere.waitForEvent('stopped');
    await elsewhere.launch({ program: 'demo.pal', cwd: folder, stopOnEntry: true });
    await elsewhere.configurationDoneRequest();
    assert.equal((await stopped).body.reason, 'entry');
    assert.equal((await top(elsewhere))[0].source.path, demo);
  } finally {
    await elsewhere.stop();
  }
});

test('programs in assembly and as code files with their maps', async () => {
  const examples = path.join(sourceDir, 'examples');
  for (const name of ['sum.pasm', 'sum.eje']) {
    const dc = await client();
    try {
      const output = collect(dc, 'stdout');
      const source = path.join(examples, 'sum.pasm');
      // Line 96 reads A[2hj + h] in the sum's rounds.
      await launchStopped(dc, { program: path.join(examples, name), input: path.join(examples, 'sum.txt') }, [96],
        'breakpoint', source);
      const frames = await top(dc);
      assert.equal(frames[0].line, 96);
      assert.equal(path.basename(frames[0].source.path), 'sum.pasm');
      assert.equal(fs.realpathSync(frames[0].source.path), fs.realpathSync(source));
      await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [] });
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
      assert.match(output.text, /\d/);
    } finally {
      await dc.stop();
    }
  }
});

test('the first line, configurationDone once, and stepping back past a heading', async () => {
  const dc = await client();
  try {
    // A breakpoint on the program's first instruction stops the launch there.
    const event = await launchStopped(dc, { program: demo }, [1]);
    assert.equal(event.body.reason, 'breakpoint');
    assert.deepEqual((await top(dc)).map((f) => f.line), [1]);
    // A second configurationDone starts nothing: the machine stays where it is.
    await dc.configurationDoneRequest();
    assert.deepEqual((await top(dc)).map((f) => f.line), [1]);

    // Back from the first line of a body to the call, past the heading.
    await dc.setBreakpointsRequest({ source: { path: demo }, breakpoints: [{ line: 7 }] });
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { line: 7 })]);
    await Promise.all([dc.stepBackRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.deepEqual((await top(dc)).map((f) => [f.name, f.line]), [['main', 19]]);

    // After the end, configurationDone runs nothing again: no event comes
    // before the answer to the next request.
    await dc.setBreakpointsRequest({ source: { path: demo }, breakpoints: [] });
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
    let stopped = false;
    dc.on('stopped', () => { stopped = true; });
    await dc.configurationDoneRequest();
    await dc.threadsRequest();
    assert.equal(stopped, false);
  } finally {
    await dc.stop();
  }
});

test('the debug console takes the console\'s input line by line; a watch is one line', async () => {
  const dc = await client();
  try {
    await dc.hitBreakpoint({ program: demo }, { path: demo, line: 16 });
    // An empty line is no command (the console would read on, and the end of input is QUIT).
    assert.equal((await evaluate(dc, '', 'repl')).result, '');
    assert.equal((await top(dc))[0].line, 16);
    // A command and the answer to its question: TIME sets T.
    const set = dc.waitForEvent('stopped');
    await evaluate(dc, 'TIME\n5\n', 'repl');
    await set;
    assert.match((await evaluate(dc, 'TIME', 'repl')).result, /^TIME :5:/);
    // A watch or hover with a line end is refused, and runs none of its lines;
    // what comes next gets its own answer.
    for (const context of ['watch', 'hover']) {
      await assert.rejects(evaluate(dc, 'x\nQUIT', context), /one line/);
    }
    assert.equal((await evaluate(dc, 'x')).result, '0');
    assert.equal((await evaluate(dc, 'a[i] @ 3')).result, '0');
    assert.equal((await evaluate(dc, 't @ 3', 'hover')).result, '30');
    // A data breakpoint's name is one line too.
    const set2 = (await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: 'x\nQUIT' }] })).body.breakpoints;
    assert.equal(set2[0].verified, false);
    assert.equal((await top(dc))[0].line, 16);
    // The lines after one that runs the program are left out, and said so.
    const ended = dc.waitForEvent('terminated');
    assert.match((await evaluate(dc, 'GO\nTIME', 'repl')).result, /not run/);
    await ended;
  } finally {
    await dc.stop();
  }
});

test('an outer frame\'s private variables while an elemental procedure runs', async () => {
  const recursive = write('down.pal', [
    'program down;',                                   // 1
    'var a: array [0..7] of integer;',                 // 2
    'elemental procedure go(var r: integer; n: integer);',  // 3
    '  var here: integer;',                            // 4
    'begin',                                           // 5
    '  here := n * 10;',                               // 6
    '  if n > 0 then go(r, n - 1)',                    // 7
    '  else r := r + here + 1',                        // 8
    'end;',                                            // 9
    'begin',                                           // 10
    '  forall i := 0 to 7 do',                         // 11
    '  declare var c: integer;',                       // 12
    '  begin',                                         // 13
    '    c := i * 100;',                               // 14
    '    go(c, i mod 3);',                             // 15
    '    a[i] := c',                                   // 16
    '  end',                                           // 17
    'end.',                                            // 18
    '',
  ].join('\n'));
  const dc = await client();
  try {
    await launchStopped(dc, { program: recursive }, [6]);
    // The third call: only the processors with i mod 3 = 2 go this deep.
    for (let k = 0; k < 2; k++) await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    const frames = await top(dc);
    assert.deepEqual(frames.map((f) => [f.name, f.line]), [['go', 6], ['go', 7], ['go', 7], ['main', 15]]);
    const privates = async (frame) => {
      const scopes = (await dc.scopesRequest({ frameId: frame.id })).body.scopes;
      const scope = scopes.find((s) => s.name === 'Private (each processor)');
      return Object.fromEntries((await variablesOf(dc, scope.variablesReference)).map((v) => [v.name, v.value]));
    };
    const cases = [
      // [frame, its private variables on processors 2 and 5]
      [0, { r: '2 = 200, 5 = 500', n: '2 = 0, 5 = 0', here: '2 = 0, 5 = 0' }],
      [1, { r: '2 = 200, 5 = 500', n: '2 = 1, 5 = 1', here: '2 = 10, 5 = 10' }],
      [2, { r: '2 = 200, 5 = 500', n: '2 = 2, 5 = 2', here: '2 = 20, 5 = 20' }],
      [3, { c: '2 = 200, 5 = 500', i: '2 = 2, 5 = 5' }],
    ];
    for (const [frame, expected] of cases) assert.deepEqual(await privates(frames[frame]), expected, `frame ${frame}`);
    // A watch with a caller selected reads that caller's names.
    const watch = async (expression, frame) =>
      (await dc.evaluateRequest({ expression, context: 'watch', frameId: frames[frame].id })).body.result;
    assert.equal(await watch('here @ 5', 2), '20');
    assert.equal(await watch('i @ 5', 3), '5');
    await assert.rejects(watch('i', 0), /No variable 'i'/);
  } finally {
    await dc.stop();
  }
});

test('malformed messages are answered or passed over; the adapter goes on', async () => {
  const adapter = spawn(pram, ['--dap'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  adapter.stdout.on('data', (chunk) => { out += chunk; });
  const frame = (message) => { const text = JSON.stringify(message); return `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`; };
  adapter.stdin.end([
    frame({ seq: 'one', type: 'request', command: 'threads' }),  // a seq that is no number
    frame({ seq: 2, type: 'request', command: 7 }),
    'Content-Length: 99999999999999\r\n\r\n{}',                   // more than a message may hold
    frame({ seq: 3, type: 'request', command: 'threads' }),
    'Content-Type: x\r\n\r\n{}',                                  // no length
    frame({ seq: 4, type: 'request', command: 'stackTrace', arguments: { threadId: 'main' } }),
    frame({ seq: 5, type: 'request', command: 'disconnect' }),
  ].join(''));
  // close, not exit: the output may still be on its way when the process has exited.
  assert.equal(await new Promise((resolve) => adapter.on('close', resolve)), 0, out);
  const messages = out.split(/Content-Length: \d+\r\n\r\n/).filter(Boolean).map((text) => JSON.parse(text));
  const responses = messages.filter((m) => m.type === 'response').map((m) => [m.request_seq, m.success]);
  assert.deepEqual(responses, [[0, true], [2, false], [3, true], [4, false], [5, true]]);
  const notes = messages.filter((m) => m.type === 'event' && m.event === 'output').map((m) => m.body.output).join('');
  assert.match(notes, /could not be read \(a message is longer/);
  assert.match(notes, /could not be read \(a message has no Content-Length/);
});
