// pramc --lsp through vscode-jsonrpc, the client library VS Code's own
// language client is built on: diagnostics as a document is edited and
// mended, hover, definition, references, document symbols, completion,
// signature help, positions in UTF-16, warnings and notes, and the
// protocol's errors (broken headers passed over).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { require } from './libraries.mjs';

const rpc = require('vscode-jsonrpc/node');

const pramc = process.env.PRAMC;
if (!pramc) throw new Error('PRAMC names the pramc to test');

// A server with its connection; notifications of diagnostics are kept by URI.
function startServer() {
  const child = spawn(pramc, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const waiting = [];
  const published = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.push(params);
    for (const w of waiting.splice(0)) w();
  });
  connection.listen();
  let gone = false;
  const exited = new Promise((resolve) => child.on('exit', (code) => {
    gone = true;
    for (const w of waiting.splice(0)) w();
    resolve(code);
  }));
  return {
    child, connection, exited,
    // The next diagnostics published for uri after the call.
    async diagnostics(uri, after) {
      for (;;) {
        const found = published.slice(after).find((p) => p.uri === uri);
        if (found) return found;
        if (gone) throw new Error('the server ended before it published diagnostics for ' + uri);
        await new Promise((resolve) => waiting.push(resolve));
      }
    },
    get count() { return published.length; },
  };
}

async function initialized(server, capabilities = {}) {
  const result = await server.connection.sendRequest('initialize',
    { processId: process.pid, rootUri: null, capabilities });
  server.connection.sendNotification('initialized', {});
  return result;
}

async function open(server, uri, text) {
  const before = server.count;
  server.connection.sendNotification('textDocument/didOpen',
    { textDocument: { uri, languageId: 'pal', version: 1, text } });
  return server.diagnostics(uri, before);
}

async function change(server, uri, version, text) {
  const before = server.count;
  server.connection.sendNotification('textDocument/didChange',
    { textDocument: { uri, version }, contentChanges: [{ text }] });
  return server.diagnostics(uri, before);
}

async function stop(server) {
  await server.connection.sendRequest('shutdown');
  server.connection.sendNotification('exit');
  const code = await server.exited;
  server.connection.dispose();
  return code;
}

const at = (line, character) => ({ line, character });
const query = (server, method, uri, position, extra = {}) =>
  server.connection.sendRequest(method, { textDocument: { uri }, position, ...extra });

// Lines counted from 0, as the protocol counts them.
const program = [
  'program demo;',                                  // 0
  'const n = 8;',                                   // 1
  'var a: array [0..31] of integer;',               // 2
  '    total: integer;',                            // 3
  '',                                               // 4
  'procedure add(var s: integer; v: integer);',     // 5
  'begin',                                          // 6
  '  s := s + v',                                   // 7
  'end;',                                           // 8
  '',                                               // 9
  'begin',                                          // 10
  '  total := 0;',                                  // 11
  '  forall i := 0 to n - 1 do',                    // 12
  '  declare var t: integer;',                      // 13
  '  begin',                                        // 14
  '    t := i * i;',                                // 15
  '    a[i] := t',                                  // 16
  '  end;',                                         // 17
  '  add(total, a[7]);',                            // 18
  '  writeln(total)',                               // 19
  'end.',                                           // 20
].join('\n');

test('a missing semicolon is reported on its line and cleared when mended', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/semicolon.pal';
  const broken = program.replace('  total := 0;', '  total := 0');
  const first = await open(server, uri, broken);
  assert.equal(first.diagnostics.length, 1, JSON.stringify(first));
  const [d] = first.diagnostics;
  assert.equal(d.severity, 1);
  assert.match(d.message, /expected ';'/);
  assert.deepEqual(d.range.start, at(11, '  total := 0'.length), 'after the statement that lacks it');
  const mended = await change(server, uri, 2, program);
  assert.deepEqual(mended.diagnostics, []);
  assert.equal(mended.version, 2);
  // An error at a name covers the name.
  const undeclared = await change(server, uri, 3, program.replace('a[i] := t', 'a[i] := tt'));
  assert.equal(undeclared.diagnostics.length, 1);
  assert.deepEqual(undeclared.diagnostics[0].range, { start: at(16, 12), end: at(16, 14) });
  assert.match(undeclared.diagnostics[0].message, /tt/);
  // Closing clears what was shown.
  const before = server.count;
  server.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
  assert.deepEqual((await server.diagnostics(uri, before)).diagnostics, []);
  assert.equal(await stop(server), 0);
});

test('hover tells a name\'s kind, type, shared or private, and its words', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/hover.pal';
  await open(server, uri, program);
  const cases = [
    // [position, what the hover says]
    [at(15, 4), [/var t: integer/, /Private local variable/, /each processor's stack/]],
    [at(16, 4), [/var a: array \[0\.\.31\] of integer/, /Shared global variable \(32 words\)/, /words 3\.\.34/]],
    [at(15, 9), [/forall i: integer/, /Private forall index/]],
    [at(7, 2), [/var s: integer/, /var parameter/, /address/]],
    [at(18, 3), [/procedure add\(var s: integer; v: integer\)/, /control processor/]],
    [at(12, 19), [/const n = 8/]],
  ];
  for (const [position, expected] of cases) {
    const hover = await query(server, 'textDocument/hover', uri, position);
    assert.ok(hover, `a hover at ${JSON.stringify(position)}`);
    for (const pattern of expected) assert.match(hover.contents.value, pattern, JSON.stringify(position));
  }
  assert.equal(await query(server, 'textDocument/hover', uri, at(14, 3)), null, 'a keyword names nothing');
  await stop(server);
});

test('definition, references and the document\'s symbols', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/names.pal';
  await open(server, uri, program);
  const definition = await query(server, 'textDocument/definition', uri, at(16, 12));
  assert.deepEqual(definition, { uri, range: { start: at(13, 14), end: at(13, 15) } }, 't is declared on line 13');
  const call = await query(server, 'textDocument/definition', uri, at(18, 3));
  assert.deepEqual(call.range.start, at(5, 10));
  const references = await query(server, 'textDocument/references', uri, at(3, 4),
    { context: { includeDeclaration: true } });
  assert.deepEqual(references.map((r) => r.range.start), [at(3, 4), at(11, 2), at(18, 6), at(19, 10)]);
  const without = await query(server, 'textDocument/references', uri, at(3, 4),
    { context: { includeDeclaration: false } });
  assert.equal(without.length, 3);

  const symbols = await server.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
  const names = symbols.map((s) => s.name);
  assert.deepEqual(names.slice(0, 4), ['n', 'a', 'total', 'add']);
  const add = symbols.find((s) => s.name === 'add');
  assert.equal(add.kind, 12);
  assert.deepEqual(add.children.map((c) => c.name), ['s', 'v']);
  assert.deepEqual(add.range.start, at(5, 0));
  assert.equal(add.range.end.line, 8);
  await stop(server);
});

test('completion gives the keywords and the names in scope there', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/complete.pal';
  await open(server, uri, program);
  const inside = await query(server, 'textDocument/completion', uri, at(16, 4));
  const labels = inside.items.map((item) => item.label);
  for (const name of ['t', 'i', 'a', 'total', 'n', 'add', 'begin', 'forall', 'writeln']) {
    assert.ok(labels.includes(name), `${name} is offered inside the forall`);
  }
  assert.equal(inside.items.find((item) => item.label === 'forall').kind, 14);
  assert.equal(inside.items.find((item) => item.label === 't').kind, 6);
  assert.ok(!labels.includes('s'), 'a parameter of add is not in scope in the body');
  const outside = (await query(server, 'textDocument/completion', uri, at(19, 2))).items.map((item) => item.label);
  assert.ok(!outside.includes('t') && !outside.includes('i'), 'nor the forall\'s names after it');
  const inProcedure = (await query(server, 'textDocument/completion', uri, at(7, 2))).items.map((item) => item.label);
  assert.ok(inProcedure.includes('s') && inProcedure.includes('v') && inProcedure.includes('total'));

  // The built-in functions, from the compiler's own table: offered, hovered,
  // declared nowhere.
  const builtins = 'file:///tmp/builtins.pal';
  const published = await open(server, builtins, 'program b;\nvar x: integer;\nbegin\n  x := abs(-3) + max(x, 2)\nend.\n');
  assert.deepEqual(published.diagnostics, []);
  const offered = (await query(server, 'textDocument/completion', builtins, at(3, 2))).items;
  for (const name of ['abs', 'odd', 'min', 'max', 'sqr']) {
    const item = offered.find((i) => i.label === name);
    assert.ok(item, name);
    assert.equal(item.kind, 3);
  }
  const hover = await query(server, 'textDocument/hover', builtins, at(3, 8));
  assert.match(hover.contents.value, /function abs\(x: integer\): integer/);
  assert.equal(await query(server, 'textDocument/definition', builtins, at(3, 8)), null);
  const help = await query(server, 'textDocument/signatureHelp', builtins, at(3, 24));
  assert.equal(help.signatures[0].label, 'function max(a: integer; b: integer): integer');
  assert.equal(help.activeParameter, 1);
  assert.equal(await query(server, 'textDocument/hover', builtins, at(0, 1)), null, "'program' is no name");
  const outline = await server.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri: builtins } });
  assert.deepEqual(outline.map((s) => s.name), ['x']);
  await stop(server);
});

test('signature help names the parameter the cursor is on', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/signature.pal';
  await open(server, uri, program);
  const cases = [[at(18, 6), 0], [at(18, 13), 1], [at(18, 15), 1]];
  for (const [position, parameter] of cases) {
    const help = await query(server, 'textDocument/signatureHelp', uri, position);
    assert.equal(help.signatures[0].label, 'procedure add(var s: integer; v: integer)');
    assert.deepEqual(help.signatures[0].parameters.map((p) => p.label), ['var s: integer', 'v: integer']);
    assert.equal(help.activeParameter, parameter, JSON.stringify(position));
  }
  assert.equal(await query(server, 'textDocument/signatureHelp', uri, at(19, 2)), null);
  await stop(server);
});

test('an error on a character outside code page 437 covers the character, in either unit', async () => {
  // The compiler puts the error at the character's first byte.
  const text = "program c;\nbegin\n  write('a\u{1F600}b')\nend.\n";
  for (const [capabilities, range] of [[{}, [10, 12]], [{ general: { positionEncodings: ['utf-8'] } }, [10, 14]]]) {
    const server = startServer();
    await initialized(server, capabilities);
    const published = await open(server, 'file:///tmp/cp437.pal', text);
    assert.equal(published.diagnostics.length, 1, JSON.stringify(published));
    const { start, end } = published.diagnostics[0].range;
    assert.deepEqual([start.line, start.character, end.character], [2, ...range], JSON.stringify(capabilities));
    await stop(server);
  }
});

test('positions count UTF-16 units, or bytes when the client takes UTF-8', async () => {
  // 'é' is two bytes and one UTF-16 unit, '𝄞' four bytes and two units (in a
  // comment: a string holds only what code page 437 has).
  const text = "program u;\nvar x: integer;\nbegin\n  write('é'{𝄞}); x := 1\nend.\n";
  for (const [capabilities, column] of [[{}, 18], [{ general: { positionEncodings: ['utf-8', 'utf-16'] } }, 21]]) {
    const server = startServer();
    const result = await initialized(server, capabilities);
    const uri = 'file:///tmp/units.pal';
    const published = await open(server, uri, text.replace('x := 1', 'y := 1'));
    assert.equal(published.diagnostics[0].range.start.character, column, result.capabilities.positionEncoding);
    await change(server, uri, 2, text);
    const hover = await query(server, 'textDocument/hover', uri, at(3, column));
    assert.match(hover.contents.value, /var x: integer/);
    await stop(server);
  }
});

test('protocol errors: before initialize, an unknown method, no JSON, exit without shutdown', async () => {
  const server = startServer();
  await assert.rejects(server.connection.sendRequest('textDocument/hover', {}), (e) => e.code === -32002);
  await initialized(server);
  await assert.rejects(server.connection.sendRequest('workspace/nothing', {}), (e) => e.code === -32601);
  await assert.rejects(query(server, 'textDocument/hover', 'file:///not/open.pal', at(0, 0)),
    (e) => e.code === -32602);
  await stop(server);

  // Raw bytes: a message that is no JSON gets a parse error, and exit
  // without shutdown ends with status 1.
  const raw = spawn(pramc, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  raw.stdout.on('data', (chunk) => { out += chunk; });
  const body = '{"jsonrpc": "2.0", "id": 1, "method": ';
  const exit = JSON.stringify({ jsonrpc: '2.0', method: 'exit' });
  raw.stdin.write(`Content-Length: ${body.length}\r\n\r\n${body}Content-Length: ${exit.length}\r\n\r\n${exit}`);
  const code = await new Promise((resolve) => raw.on('close', resolve));
  assert.equal(code, 1);
  assert.match(out, /"code":-32700/);

  // Broken headers (more than a message may hold, no length, no number)
  // get a parse error each, and the messages after them are served.
  const broken = spawn(pramc, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let answers = '';
  broken.stdout.on('data', (chunk) => { answers += chunk; });
  const frame = (message) => { const text = JSON.stringify(message); return `Content-Length: ${text.length}\r\n\r\n${text}`; };
  broken.stdin.end('Content-Length: 99999999999\r\n\r\n{}' +
    frame({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } }) +
    'Content-Type: x\r\n\r\n{}' + frame({ jsonrpc: '2.0', id: 2, method: 'shutdown' }) +
    'Content-Length: many\r\n\r\n' + frame({ jsonrpc: '2.0', method: 'exit' }));
  assert.equal(await new Promise((resolve) => broken.on('close', resolve)), 0, answers);
  for (const why of ['64 MiB', 'no Content-Length', 'no number']) assert.match(answers, new RegExp(`"code":-32700,"message":"[^"]*${why}`));
  assert.match(answers, /"id":1,"result":\{"capabilities"/);
  assert.match(answers, /"id":2,"result":null/);
});

test('protocol errors: ids of other types, requests after shutdown, a line past any text', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/edges.pal';
  await open(server, uri, program);
  // The last line number there is, and the last character: nothing there, and no fault.
  assert.equal(await query(server, 'textDocument/hover', uri, at(2147483647, 2147483647)), null);
  assert.equal(await query(server, 'textDocument/definition', uri, at(2147483647, 0)), null);
  await stop(server);

  const raw = spawn(pramc, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  raw.stdout.on('data', (chunk) => { out += chunk; });
  const frame = (message) => { const text = JSON.stringify(message); return `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`; };
  raw.stdin.end([
    { jsonrpc: '2.0', id: { a: 1 }, method: 'initialize', params: {} },
    { jsonrpc: '2.0', id: 1.5, method: 'initialize', params: {} },
    { jsonrpc: '2.0', id: 7, method: 'initialize', params: {} },
    { jsonrpc: '2.0', id: 8, method: 'shutdown' },
    { jsonrpc: '2.0', id: 9, method: 'textDocument/documentSymbol', params: { textDocument: { uri } } },
    { jsonrpc: '2.0', method: 'exit' },
  ].map(frame).join(''));
  assert.equal(await new Promise((resolve) => raw.on('close', resolve)), 0);
  const replies = out.split(/Content-Length: \d+\r\n\r\n/).filter(Boolean).map((text) => JSON.parse(text));
  assert.deepEqual(replies.map((r) => [r.id, r.error ? r.error.code : 'result']),
    [[null, -32600], [null, -32600], [7, 'result'], [8, 'result'], [9, -32600]]);
});

test('warnings and notes are published with their severities', async () => {
  const server = startServer();
  await initialized(server);
  const uri = 'file:///tmp/remarks.pal';
  const text = [
    '{$E 4}',                                                    // 0
    'program deep;',                                             // 1
    'var r: integer;',                                           // 2
    'function f(k: integer): integer;',                          // 3
    'begin if k < 1 then f := 0 else f := f(k - 1) + 1 end;',    // 4
    'begin',                                                     // 5
    '  forall i := 0 to 3 do',                                   // 6
    '  declare var t: integer; begin t := i; t := t * 2 end;',   // 7
    '  r := f(3)',                                               // 8
    'end.',                                                      // 9
  ].join('\n');
  const published = await open(server, uri, text);
  const seen = published.diagnostics.map((d) => [d.severity, d.range.start.line, d.range.start.character, d.range.end.character]);
  assert.deepEqual(seen, [[2, 1, 8, 12], [3, 3, 9, 10]], JSON.stringify(published.diagnostics));
  assert.match(published.diagnostics[0].message, /\{\$E 4\}/);
  assert.match(published.diagnostics[1].message, /'f' is recursive/);
  // An error hides them: the compiler tells them of programs that compile.
  const broken = await change(server, uri, 2, text.replace('r := f(3)', 'r := f(3'));
  assert.deepEqual(broken.diagnostics.map((d) => d.severity), [1]);
  await stop(server);
});
