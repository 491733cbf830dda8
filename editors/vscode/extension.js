// The extension: PAL documents are served by pramc --lsp, and the debugger
// type "pram" runs pram --dap. The paths of both come from the settings.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function setting(name, fallback) {
  return vscode.workspace.getConfiguration('pram').get(name, fallback);
}

async function startLanguageServer(context) {
  const command = setting('pramcPath', 'pramc');
  client = new LanguageClient('pram-pal', 'PAL (pramc)',
    { command, args: ['--lsp'], transport: TransportKind.stdio },
    { documentSelector: [{ scheme: 'file', language: 'pal' }, { scheme: 'untitled', language: 'pal' }] });
  try {
    await client.start();
  } catch (error) {
    vscode.window.showWarningMessage(`PAL: could not start '${command} --lsp' (${error.message}); ` +
      'set pram.pramcPath to the pramc you built.');
  }
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

// pram --dap for every session of type pram.
class AdapterFactory {
  createDebugAdapterDescriptor() {
    const args = ['--dap', '--history-mb', String(setting('historyMb', 256))];
    return new vscode.DebugAdapterExecutable(setting('pramPath', 'pram'), args);
  }
}

// F5 on a PAL or assembly file with no launch.json: debug that file.
class ConfigurationProvider {
  resolveDebugConfiguration(folder, config) {
    if (!config.type && !config.request && !config.name) {
      const editor = vscode.window.activeTextEditor;
      if (editor && ['pal', 'pasm'].includes(editor.document.languageId)) {
        config.type = 'pram';
        config.name = 'Debug the program';
        config.request = 'launch';
        config.program = editor.document.fileName;
      }
    }
    if (!config.program) {
      return vscode.window.showInformationMessage('Name the program to debug ("program" in launch.json).')
        .then(() => undefined);
    }
    return config;
  }
}

async function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('pram', new AdapterFactory()),
    vscode.debug.registerDebugConfigurationProvider('pram', new ConfigurationProvider()));
  await startLanguageServer(context);
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
