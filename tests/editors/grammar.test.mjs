// The VS Code extension's grammars through vscode-textmate and
// vscode-oniguruma, the libraries VS Code highlights with: keywords,
// strings, comments (over several lines too), numbers and directives in
// PAL; labels, mnemonics and comments in the assembly. And the manifest:
// the language, the grammars, the debugger type with its launch
// configuration, and every file it names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { require } from './libraries.mjs';

const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const extension = path.join(process.env.PRAM_SOURCE_DIR, 'editors', 'vscode');
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));

async function registry() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const files = Object.fromEntries(manifest.contributes.grammars.map((g) => [g.scopeName, g.path]));
  return new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scope) => {
      if (!files[scope]) return null;
      const file = path.join(extension, files[scope]);
      return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
}

// Each token of the lines as [text, its innermost scope, all its scopes].
function tokens(grammar, lines) {
  let state = textmate.INITIAL;
  const all = [];
  for (const line of lines) {
    const result = grammar.tokenizeLine(line, state);
    for (const t of result.tokens) {
      all.push({ text: line.slice(t.startIndex, t.endIndex), scopes: t.scopes });
    }
    state = result.ruleStack;
  }
  return all;
}

// The scopes of the first token whose text is text (after the ones given).
function scopesOf(list, text, nth = 0) {
  const found = list.filter((t) => t.text === text)[nth];
  assert.ok(found, `a token '${text}'`);
  return found.scopes.join(' ');
}

test('PAL: keywords, strings, comments, numbers and the directive', async () => {
  const grammar = await (await registry()).loadGrammar('source.pal');
  const list = tokens(grammar, [
    '{$E 200}',
    'program demo; { a comment',
    '  over two lines }',
    'var ending: integer;',
    'procedure show(v: integer);',
    'BEGIN',
    "  write('it''s ', v); (* the value *)",
    '  if v > $FF then ending := sqr(42) else ending := v mod 7',
    'end.',
  ]);
  const cases = [
    ['{$', 'meta.preprocessor.pal'],
    ['program', 'storage.type.function.pal'],
    ['demo', 'entity.name.function.pal'],
    [' a comment', 'comment.block.braces.pal'],
    ['  over two lines ', 'comment.block.braces.pal'],
    ['var', 'storage.type.pal'],
    ['integer', 'support.type.primitive.pal'],
    ['show', 'entity.name.function.pal'],
    ['BEGIN', 'keyword.control.pal'],
    ['write', 'support.function.builtin.pal'],
    ["''", 'constant.character.escape.quote.pal'],
    [' the value ', 'comment.block.parenthesis.pal'],
    ['if', 'keyword.control.pal'],
    ['$FF', 'constant.numeric.hex.pal'],
    ['42', 'constant.numeric.decimal.pal'],
    ['sqr', 'support.function.builtin.pal'],
    [':=', 'keyword.operator.assignment.pal'],
    ['mod', 'keyword.operator.word.pal'],
    ['end', 'keyword.control.pal'],
  ];
  for (const [text, scope] of cases) assert.match(scopesOf(list, text), new RegExp(scope.replace(/\./g, '\\.')), text);
  const strings = list.filter((t) => t.scopes.includes('string.quoted.single.pal')).map((t) => t.text).join('');
  assert.equal(strings, "'it''s '");
  // A name that begins with a keyword is no keyword.
  const ending = list.filter((t) => t.text.includes('ending'));
  assert.ok(ending.length > 0);
  for (const t of ending) assert.doesNotMatch(t.scopes.join(' '), /keyword|storage/, t.text);
});

test('PRAM assembly: labels, mnemonics, numbers and comments', async () => {
  const grammar = await (await registry()).loadGrammar('source.pasm');
  const list = tokens(grammar, ['loop:  GLOBALVALUE 3   ; the count', "       writestr 'ab\\n' ", '       INDEX 0, 31, 1, @']);
  assert.match(scopesOf(list, 'loop'), /entity\.name\.label\.pasm/);
  assert.match(scopesOf(list, 'GLOBALVALUE'), /keyword\.other\.mnemonic\.pasm/);
  assert.match(scopesOf(list, 'writestr'), /keyword\.other\.mnemonic\.pasm/);
  assert.match(scopesOf(list, '3'), /constant\.numeric\.decimal\.pasm/);
  assert.match(scopesOf(list, '; the count'), /comment\.line\.semicolon\.pasm/);
  assert.match(scopesOf(list, '\\n'), /constant\.character\.escape\.pasm/);
  assert.match(scopesOf(list, '@'), /variable\.language\.line\.pasm/);
});

test('the manifest: the language, the grammars, the debugger and its launch configuration', () => {
  const { contributes } = manifest;
  const pal = contributes.languages.find((l) => l.id === 'pal');
  assert.deepEqual(pal.extensions, ['.pal']);
  assert.deepEqual(contributes.languages.find((l) => l.id === 'pasm').extensions, ['.pasm']);
  for (const language of contributes.languages) {
    const configuration = JSON.parse(fs.readFileSync(path.join(extension, language.configuration), 'utf8'));
    assert.ok(configuration.comments, language.id);
  }
  assert.deepEqual(contributes.grammars.map((g) => g.language).sort(), ['pal', 'pasm']);
  for (const grammar of contributes.grammars) {
    const raw = JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8'));
    assert.equal(raw.scopeName, grammar.scopeName);
  }
  const debuggerType = contributes.debuggers.find((d) => d.type === 'pram');
  assert.ok(debuggerType, 'the debugger type pram');
  const launch = debuggerType.configurationAttributes.launch;
  assert.deepEqual(launch.required, ['program']);
  for (const key of ['program', 'input', 'model', 'strict', 'stopOnEntry', 'stepLimit', 'cwd']) {
    assert.ok(launch.properties[key], `the launch argument ${key}`);
  }
  assert.deepEqual(launch.properties.model.enum, ['EREW', 'CREW', 'COMMON', 'ARBITRARY']);
  assert.equal(debuggerType.configurationSnippets[0].body.type, 'pram');
  assert.equal(debuggerType.initialConfigurations[0].request, 'launch');
  assert.ok(contributes.breakpoints.some((b) => b.language === 'pal'));
  assert.equal(contributes.configuration.properties['pram.pramcPath'].default, 'pramc');
  assert.equal(contributes.configuration.properties['pram.pramPath'].default, 'pram');
  assert.ok(manifest.activationEvents.includes('onLanguage:pal'));
  assert.ok(fs.existsSync(path.join(extension, manifest.main)), 'the client script');
  assert.ok(manifest.dependencies['vscode-languageclient']);
  const client = fs.readFileSync(path.join(extension, manifest.main), 'utf8');
  assert.match(client, /'--lsp'/);
  assert.match(client, /'--dap'/);
  assert.match(client, /pramcPath/);
  assert.ok(fs.existsSync(path.join(extension, 'package-lock.json')), 'the lock file package.sh installs from');
});

test('the client starts pramc --lsp and pram --dap from the settings', async () => {
  // extension.js with stand-ins for VS Code's module and the language client.
  const Module = require('node:module');
  const registered = {};
  const settings = { pramcPath: '/opt/pram/bin/pramc', pramPath: '/opt/pram/bin/pram', historyMb: 64 };
  let started = null;
  const vscode = {
    workspace: { getConfiguration: (section) => ({ get: (name, fallback) => (section === 'pram' && name in settings ? settings[name] : fallback) }) },
    window: { showWarningMessage: (text) => { warned = text; }, showInformationMessage: async () => {}, activeTextEditor: {
      document: { languageId: 'pal', fileName: '/work/sum.pal' } } },
    debug: {
      registerDebugAdapterDescriptorFactory: (type, factory) => { registered.factory = [type, factory]; return {}; },
      registerDebugConfigurationProvider: (type, provider) => { registered.provider = [type, provider]; return {}; },
    },
    DebugAdapterExecutable: class { constructor(command, args) { this.command = command; this.args = args; } },
  };
  let failing = false;
  let warned = '';
  class LanguageClient {
    constructor(id, name, server, client) { started = { id, server, client }; this.running = false; }
    start() { this.running = !failing; return failing ? Promise.reject(new Error('spawn pramc ENOENT')) : Promise.resolve(); }
    // As vscode-languageclient's: a client that is not running cannot be stopped.
    stop() { return this.running ? Promise.resolve() : Promise.reject(new Error('Client is not running')); }
  }
  const stand_ins = { vscode, 'vscode-languageclient/node': { LanguageClient, TransportKind: { stdio: 0 } } };
  const load = Module._load;
  Module._load = function (request, ...rest) {
    return request in stand_ins ? stand_ins[request] : load.call(this, request, ...rest);
  };
  try {
    const entry = path.join(extension, manifest.main);
    delete require.cache[entry];
    const client = require(entry);
    await client.activate({ subscriptions: [] });
    assert.equal(started.server.command, '/opt/pram/bin/pramc');
    assert.deepEqual(started.server.args, ['--lsp']);
    assert.ok(started.client.documentSelector.some((s) => s.language === 'pal'));
    const [type, factory] = registered.factory;
    assert.equal(type, 'pram');
    const executable = factory.createDebugAdapterDescriptor({});
    assert.equal(executable.command, '/opt/pram/bin/pram');
    assert.deepEqual(executable.args, ['--dap', '--history-mb', '64']);
    // A relative path is taken from the workspace folder (VS Code starts an
    // adapter only from an absolute path or a name on the PATH); a name stays.
    for (const [given, expected] of [['build/pram', '/work/project/build/pram'], ['pram', 'pram'], ['/opt/pram', '/opt/pram']]) {
      settings.pramPath = given;
      const session = { workspaceFolder: { uri: { fsPath: '/work/project' } } };
      assert.equal(factory.createDebugAdapterDescriptor(session).command, expected, given);
    }
    // F5 with no launch configuration debugs the PAL file in the editor.
    const [, provider] = registered.provider;
    const config = await provider.resolveDebugConfiguration(undefined, {});
    assert.deepEqual({ type: config.type, request: config.request, program: config.program },
      { type: 'pram', request: 'launch', program: '/work/sum.pal' });
    // Relative names are taken from the workspace folder, or the program's folder without one.
    const folder = { uri: { fsPath: '/work/project' } };
    const cases = [[folder, {}, '/work/project'], [undefined, {}, '/work'], [folder, { cwd: '/elsewhere' }, '/elsewhere']];
    for (const [inFolder, given, cwd] of cases) {
      const resolved = provider.resolveDebugConfigurationWithSubstitutedVariables(inFolder, { ...config, ...given });
      assert.equal(resolved.cwd, cwd);
    }
    await client.deactivate();

    // Without a pramc: a warning that names the setting, and leaving stops nothing.
    failing = true;
    const subscriptions = [];
    await client.activate({ subscriptions });
    assert.match(warned, /pram\.pramcPath/);
    await client.deactivate();
    for (const s of subscriptions) if (s.dispose) await s.dispose();
  } finally {
    Module._load = load;
  }
});
