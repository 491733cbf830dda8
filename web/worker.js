// The worker that runs pram: the simulator's console reads block here on
// the mailbox (so the page never freezes), its output and the files it
// writes go to the page by postMessage. The simulator works in the root
// folder of its in-memory file system, which holds the user's files.
import { Kind, Want, WorkerMailbox } from './mailbox.js';

let mailbox = null;
let pending = new Uint8Array(0);  // input bytes the page sent that no read has taken yet
let ended = false;                // Ctrl-D on an empty line: the next read sees the end once
const known = new Map();          // name -> {size, mtime} of the files the page has

function post(message, transfer) { self.postMessage(message, transfer ?? []); }

function listFiles() {
  const files = [];
  for (const name of FS.readdir('/')) {
    if (name === '.' || name === '..') continue;
    const stat = FS.stat('/' + name);
    if (FS.isFile(stat.mode)) files.push({ name, stat });
  }
  return files;
}

function remember(name) {
  const stat = FS.stat('/' + name);
  known.set(name, { size: stat.size, mtime: stat.mtime.getTime() });
}

// Tells the page of every file written or removed since the last look, so
// it can keep them; done before each read, that is after each command.
function reportChangedFiles() {
  const seen = new Set();
  for (const { name, stat } of listFiles()) {
    seen.add(name);
    const before = known.get(name);
    if (before && before.size === stat.size && before.mtime === stat.mtime.getTime()) continue;
    known.set(name, { size: stat.size, mtime: stat.mtime.getTime() });
    let bytes;
    try {
      bytes = FS.readFile('/' + name);
    } catch (error) {
      post({ type: 'fileError', name, message: `could not be read to keep it (${error})` });
      continue;
    }
    post({ type: 'file', name, bytes }, [bytes.buffer]);
  }
  for (const name of [...known.keys()]) {
    if (!seen.has(name)) {
      known.delete(name);
      post({ type: 'removed', name });
    }
  }
}

// The machine view's snapshot, taken while the simulator waits for input
// (after each command and at each trace page's pause), for the page to draw.
function postView(purpose) {
  if (typeof Module._pram_view_snapshot !== 'function') return;
  const text = Module.UTF8ToString(Module._pram_view_snapshot(purpose === Want.Command ? 1 : 0));
  if (text !== '') post({ type: 'view', snapshot: text });
}

function applyFileMessage(message) {
  const path = '/' + message.name;
  try {
    if (message.kind === Kind.PutFile) {
      FS.writeFile(path, message.bytes);
      remember(message.name);
    } else {
      FS.unlink(path);
      known.delete(message.name);
    }
  } catch (error) {
    post({ type: 'fileError', name: message.name, message: String(error) });
  }
}

function takeFrom(view, count) {
  const n = Math.min(count, view.length, pending.length);
  view.set(pending.subarray(0, n));
  pending = pending.subarray(n);
  return n;
}

// Waits for input for the simulator: bytes (as many as fit, or one for a
// key), 0 for the end of input, -2 for Stop.
function waitForInput(view, oneKey) {
  for (;;) {
    if (pending.length > 0) {
      post({ type: 'want', purpose: Want.Busy });
      return takeFrom(view, oneKey ? 1 : view.length);
    }
    if (ended) {
      ended = false;
      post({ type: 'want', purpose: Want.Busy });
      return 0;
    }
    const seen = mailbox.signal();
    if (mailbox.takeStop()) {
      post({ type: 'want', purpose: Want.Busy });
      return -2;
    }
    const message = mailbox.take();
    if (message === null) {
      mailbox.wait(seen);
      continue;
    }
    post({ type: 'taken' });
    switch (message.kind) {
      case Kind.Input: pending = message.bytes; break;
      case Kind.Key:
        // A key arrives whole (an arrow key's escape sequence is one key).
        if (oneKey) {
          post({ type: 'want', purpose: Want.Busy });
          return takeKey(view, message.bytes);
        }
        pending = message.bytes;
        break;
      case Kind.EndOfInput: ended = true; break;
      case Kind.PutFile:
      case Kind.DeleteFile: applyFileMessage(message); break;
    }
  }
}

function takeKey(view, bytes) {
  const n = Math.min(view.length, bytes.length);
  view.set(bytes.subarray(0, n));
  return n;
}

const host = {
  outputIsTerminal: () => true,
  inputIsTerminal: () => true,
  utf8: () => true,
  write(bytes) {
    const copy = bytes.slice();
    post({ type: 'output', bytes: copy }, [copy.buffer]);
  },
  read: (view) => waitForInput(view, false),
  readKey: (view) => waitForInput(view, true),
  willRead(purpose) {
    reportChangedFiles();
    postView(purpose);
    post({ type: 'want', purpose });
  },
  poll: () => mailbox.takeStop(),
  canStop: () => true,
};

function died(reason) {
  post({ type: 'died', message: String(reason && reason.message ? reason.message : reason) });
}

self.addEventListener('unhandledrejection', (event) => died(event.reason));
self.addEventListener('error', (event) => died(event.message));

self.onmessage = (event) => {
  const { type, buffer, files, args, script } = event.data;
  if (type !== 'start' || mailbox !== null) return;
  mailbox = new WorkerMailbox(buffer);
  self.pramHost = host;
  self.Module = {
    arguments: args,
    preRun: [() => {
      for (const folder of ['/home', '/tmp']) {
        try { FS.rmdir(folder + '/web_user'); } catch (error) { /* not there */ }
        try { FS.rmdir(folder); } catch (error) { /* not empty or not there */ }
      }
      for (const file of files) {
        FS.writeFile('/' + file.name, file.bytes);
        remember(file.name);
      }
      FS.chdir('/');
    }],
    onRuntimeInitialized: () => post({ type: 'started' }),
    onExit: (status) => post({ type: 'exit', status }),
    onAbort: (what) => died(what),
    print: (text) => post({ type: 'log', text }),
    printErr: (text) => post({ type: 'log', text }),
  };
  importScripts(script);
};
