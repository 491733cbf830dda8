// The extension: PAL documents are served by pramc --lsp, and the debugger
// type "pram" runs pram --dap. The paths of both come from the settings.
'use strict';

const path = require('path');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function setting(name, fallback) {
  return vscode.workspace.getConfiguration('pram').get(name, fallback);
}

// The command a path setting names: a name is looked up on the PATH; a
// relative path (build/pram) is taken from the workspace folder, since VS
// Code starts a debug adapter only from an absolute path or a name.
function command(name, fallback, folder) {
  const given = setting(name, fallback);
  if (!given.includes('/') && !given.includes(path.sep)) return given;
  if (path.isAbsolute(given)) return given;
  const folders = vscode.workspace.workspaceFolders;
  const base = folder ? folder.uri.fsPath : folders && folders.length > 0 ? folders[0].uri.fsPath : undefined;
  return base ? path.resolve(base, given) : given;
}

async function startLanguageServer(context) {
  const pramc = command('pramcPath', 'pramc');
  client = new LanguageClient('pram-pal', 'PAL (pramc)',
    { command: pramc, args: ['--lsp'], transport: TransportKind.stdio },
    { documentSelector: [{ scheme: 'file', language: 'pal' }, { scheme: 'untitled', language: 'pal' }] });
  try {
    await client.start();
  } catch (error) {
    // A client that did not start cannot be stopped (it throws): forget it.
    client = undefined;
    vscode.window.showWarningMessage(`PAL: could not start '${pramc} --lsp' (${error.message}); ` +
      'set pram.pramcPath to the pramc you built.');
  }
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

// pram --dap for every session of type pram.
class AdapterFactory {
  createDebugAdapterDescriptor(session) {
    const args = ['--dap', '--history-mb', String(setting('historyMb', 256))];
    return new vscode.DebugAdapterExecutable(command('pramPath', 'pram', session && session.workspaceFolder), args);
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

  // Relative names (the program, its input) are taken from cwd: the
  // workspace folder when none is given, as the setting's description
  // says, else the program's own folder.
  resolveDebugConfigurationWithSubstitutedVariables(folder, config) {
    if (!config.cwd) config.cwd = folder ? folder.uri.fsPath : path.dirname(config.program);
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
