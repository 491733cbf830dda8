// The page: pram in a worker, its terminal, the machine view, the user's
// files (kept in IndexedDB) and the editor, laid out as one screen of
// panes under a header with the run buttons and the state line. The
// simulator starts as `pram sum` does in the examples' folder;
// `?load=NAME` starts it on another program, `?load=` on none.
import '@xterm/xterm/css/xterm.css';
import { ConsoleView, keyData } from './console_view.js';
import { Editor } from './editor.js';
import { refuseFileName } from './file_names.js';
import { MachineView } from './machine_view.js';
import { Kind, MAX_FILE_BYTES, PageMailbox, Want, createMailboxBuffer } from './mailbox.js';
import { holdFiles } from './tabs.js';
import { FileStore, isQuotaError } from './storage.js';
import { Split } from './split.js';

const $ = (id) => document.getElementById(id);
const files = new Map();  // name -> bytes: what the simulator's folder holds
let store = null;
let view = null;
let editor = null;
let machine = null;       // the machine view
let session = null;       // {worker, mailbox, queue}
let want = null;          // what the simulator waits for (null: not started, or ended)
let stop = null;          // what stopped the machine at the prompt (the view's stop report)
let snapshot = null;      // the view's last snapshot
const pramTimes = (window.pramTimes = {});

// A setting of the page's layout kept in localStorage.
function setting(name, fallback) {
  try { return localStorage.getItem('pram-layout:' + name) ?? fallback; } catch (error) { return fallback; }
}
function keepSetting(name, value) {
  try { localStorage.setItem('pram-layout:' + name, value); } catch (error) { /* not kept */ }
}

// A message over the panes; a note goes by itself after a while.
let sayTimer = null;
function say(text, kind = 'note') {
  const box = $('message');
  box.textContent = text;
  box.className = kind;
  box.hidden = text === '';
  $('message-box').hidden = text === '';
  clearTimeout(sayTimer);
  if (text !== '' && kind !== 'error') sayTimer = setTimeout(() => say(''), 12000);
}

function startArguments() {
  const load = new URLSearchParams(location.search).get('load');
  if (load === null) return ['sum'];
  return load === '' ? [] : [load];
}

// Isolation: SharedArrayBuffer needs the page cross-origin isolated. A host
// that does not send the headers gets them from the service worker, which
// takes effect after one reload.
async function ensureIsolated() {
  if (self.crossOriginIsolated) return true;
  const reasons = [];
  if (location.protocol === 'file:') {
    reasons.push('The page was opened as a file. Serve the folder instead: python3 web/serve.py build-web/site');
  } else if (!self.isSecureContext) {
    reasons.push('The page is not in a secure context (http:// on an address other than this computer). Serve it over https, or from 127.0.0.1.');
  } else if (!('serviceWorker' in navigator)) {
    reasons.push('This browser has no service workers here (a private window may turn them off), so the isolation headers cannot be added. Use a server that sends Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.');
  } else {
    try {
      await navigator.serviceWorker.register('coi-serviceworker.js');
      await navigator.serviceWorker.ready;
      if (!sessionStorage.getItem('pram-isolation-reload')) {
        sessionStorage.setItem('pram-isolation-reload', '1');
        location.reload();
        return false;
      }
      reasons.push('The service worker that adds the isolation headers is installed, but the page is still not isolated. Reload once more; if that does not help, serve the site with the headers Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp (python3 web/serve.py does).');
    } catch (error) {
      reasons.push(`The service worker that adds the isolation headers could not be installed (${error.message}). Serve the site with the headers Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp (python3 web/serve.py does).`);
    }
  }
  sessionStorage.removeItem('pram-isolation-reload');
  hideInterface();
  $('isolation').hidden = false;
  $('isolation-reason').textContent = reasons.join(' ');
  return false;
}

// Without a simulator the terminal, the view and the buttons would do
// nothing: only the reason is shown.
function hideInterface() {
  $('page').hidden = true;
  showState('ended', 'cannot run here');
  for (const id of ['download-transcript', 'restart', 'show-view', 'pane-tabs']) $(id).hidden = true;
  document.querySelector('.machine-bar').hidden = true;
}

// ---- files

async function exampleFiles() {
  const names = await (await fetch('examples/index.json')).json();
  return Promise.all(names.map(async (name) => {
    const response = await fetch('examples/' + encodeURIComponent(name));
    return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
  }));
}

async function loadFiles() {
  try {
    store = await FileStore.open();
    if (!(await store.seeded())) await store.replaceAll(await exampleFiles());
    for (const file of await store.all()) files.set(file.name, file.bytes);
  } catch (error) {
    store = null;
    say(`The browser's storage cannot be used (${error.message}): files last only as long as this page.`, 'error');
    for (const file of await exampleFiles()) files.set(file.name, file.bytes);
  }
}

// Writes a file to the storage; what does not fit stays in this session.
async function keep(name, bytes) {
  if (store === null) return;
  try {
    await store.put(name, bytes);
  } catch (error) {
    say(isQuotaError(error)
      ? `The browser's storage is full: ${name} is kept only until this page closes. Download it, or delete files you no longer need.`
      : `${name} could not be stored (${error.message}): it is kept only until this page closes. Download it.`, 'error');
  }
}

async function forget(name) {
  if (store === null) return;
  try { await store.remove(name); } catch (error) { say(`${name} could not be removed from the storage (${error.message}).`, 'error'); }
}

function formatSize(n) {
  return n < 1024 ? `${n} bytes` : n < 1048576 ? `${(n / 1024).toFixed(1)} KiB` : `${(n / 1048576).toFixed(1)} MiB`;
}

function download(name, bytes, type = 'application/octet-stream') {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function showFiles() {
  const list = $('files');
  list.replaceChildren();
  for (const name of [...files.keys()].sort()) {
    const row = document.createElement('li');
    row.dataset.name = name;
    const label = document.createElement('span');
    label.className = 'name';
    label.textContent = name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = formatSize(files.get(name).length);
    const save = button('Download', 'download', () => download(name, files.get(name)));
    const remove = button('Delete', 'delete', () => deleteFile(name));
    save.setAttribute('aria-label', `Download ${name}`);
    remove.setAttribute('aria-label', `Delete ${name}`);
    row.append(label, size, save, remove);
    if (Editor.edits(name)) {
      const edit = button('Edit', 'edit', () => { editor.open(name); showSide('editor'); });
      edit.setAttribute('aria-label', `Edit ${name}`);
      row.append(edit);
    }
    list.append(row);
  }
  editor?.setFiles([...files.keys()]);
  markUnsavedFiles();
  machine?.refreshSource();
}

// The files with unsaved edits in the editor are marked in the list.
function markUnsavedFiles() {
  for (const row of $('files').children) {
    const name = row.dataset.name;
    const unsaved = Editor.edits(name) && Editor.unsaved(name);
    const mark = row.querySelector('.unsaved-mark');
    row.classList.toggle('unsaved', unsaved);
    if (unsaved && !mark) {
      row.querySelector('.name').after(Object.assign(document.createElement('span'), { className: 'unsaved-mark', textContent: 'unsaved edits' }));
    } else if (!unsaved && mark) {
      mark.remove();
    }
  }
}

function button(text, className, action) {
  const b = document.createElement('button');
  b.textContent = text;
  b.className = className;
  b.addEventListener('click', action);
  return b;
}

// A file the page writes (upload, editor, compiler): to the simulator's
// folder, the list and the storage. Returns why it was refused, or null.
function putFile(name, bytes) {
  const refused = refuseFileName(name);
  if (refused) return refused;
  if (bytes.length > MAX_FILE_BYTES) return tooLarge(name, bytes.length);
  files.set(name, bytes);
  queue({ kind: Kind.PutFile, name, bytes });
  showFiles();
  keep(name, bytes);
  return null;
}

function tooLarge(name, size) {
  return `${name} is too large (${formatSize(size)}): a file may hold at most ${formatSize(MAX_FILE_BYTES)} here. Nothing was changed.`;
}

function deleteFile(name) {
  if (!confirm(`Delete ${name}?`)) return;
  files.delete(name);
  queue({ kind: Kind.DeleteFile, name });
  showFiles();
  forget(name);
}

async function upload(list) {
  const problems = [];
  for (const file of list) {
    if (files.has(file.name) && refuseFileName(file.name) === null &&
        !confirm(`Replace ${file.name} by the file you upload?`)) {
      problems.push(`${file.name} was kept as it was.`);
      continue;
    }
    const refused = refuseFileName(file.name) ??
      (file.size > MAX_FILE_BYTES ? tooLarge(file.name, file.size)
        : putFile(file.name, new Uint8Array(await file.arrayBuffer())));
    if (refused) problems.push(refused);
  }
  say(problems.length ? problems.join(' ') : `Uploaded ${[...list].map((f) => f.name).join(', ')}.`,
    problems.length ? 'error' : 'note');
}

async function resetFiles() {
  if (!confirm('Put the examples back and delete every other file? Files you saved or uploaded are lost.')) return;
  const examples = await exampleFiles();
  for (const name of files.keys()) queue({ kind: Kind.DeleteFile, name });
  files.clear();
  for (const file of examples) {
    files.set(file.name, file.bytes);
    queue({ kind: Kind.PutFile, name: file.name, bytes: file.bytes });
  }
  showFiles();
  if (store !== null) {
    try { await store.replaceAll(examples); } catch (error) { say(`The storage could not be reset (${error.message}).`, 'error'); }
  }
  say('The files are the examples again.');
}

// ---- the worker

function queue(message) {
  if (session === null) return;
  session.queue.push(message);
  pump();
}

function pump() {
  while (session && session.queue.length > 0 && session.mailbox.isEmpty()) {
    const { kind, bytes, name } = session.queue.shift();
    session.mailbox.send(kind, bytes, name);
  }
}

function startSession() {
  const buffer = createMailboxBuffer();
  const worker = new Worker('worker.js');
  session = { worker, mailbox: new PageMailbox(buffer), queue: [] };
  const current = session;
  worker.onmessage = (event) => {
    if (session !== current) return;
    const message = event.data;
    switch (message.type) {
      case 'output': view.show(message.bytes); break;
      case 'view':
        snapshot = JSON.parse(message.snapshot);
        machine.show(snapshot);
        break;
      case 'want': {
        view.setWant(message.purpose);
        // When the prompt came and went, for the benchmark (ms since the page began loading).
        const now = performance.now();
        if (message.purpose === Want.Command) {
          pramTimes.firstPrompt ??= now;
          pramTimes.lastPrompt = now;
        } else if (message.purpose === Want.Busy) {
          pramTimes.lastBusy = now;
        }
        break;
      }
      case 'taken': pump(); break;
      case 'file':
        files.set(message.name, message.bytes);
        showFiles();
        keep(message.name, message.bytes);
        break;
      case 'removed':
        files.delete(message.name);
        showFiles();
        forget(message.name);
        break;
      case 'fileError': say(`${message.name}: ${message.message}`, 'error'); break;
      case 'exit': ended(`pram has ended (exit status ${message.status}).`); break;
      case 'died': ended(`The simulator stopped unexpectedly: ${message.message}. The transcript and the files are kept.`, 'error'); break;
      case 'log': console.log(message.text); break;
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (session === current) ended(`The simulator stopped unexpectedly: ${event.message}. The transcript and the files are kept.`, 'error');
  };
  worker.postMessage({
    type: 'start', buffer, script: 'pram-web.js', args: startArguments(),
    files: [...files].map(([name, bytes]) => ({ name, bytes })),
  });
}

function ended(text, kind = 'note') {
  view.flushTranscript();
  session?.worker.terminate();
  session = null;
  view.setWant(Want.Busy);
  want = null;
  showState('ended', 'ended');
  setButtons();
  say(text, kind);
  $('restart').hidden = false;
}

function restart() {
  $('restart').hidden = true;
  say('');
  view.show('\r\n');
  startSession();
  view.focus();
}

// ---- the state line, the buttons and the first steps

function showState(kind, text, title = text) {
  const line = $('state');
  line.dataset.state = kind;
  line.textContent = text;
  line.title = title;
}

// What the header says: what the simulator waits for, and at the prompt
// where the machine stopped and why.
function updateState() {
  if (want === null) return;
  const p = snapshot && snapshot.source.file && snapshot.source.lineOfP ? `${snapshot.source.file}:${snapshot.source.lineOfP}` : null;
  switch (want) {
    case Want.Busy: showState('running', 'running'); break;
    case Want.Data: showState('data', 'waiting for input: the program reads a number; type it, then Enter'); break;
    case Want.Value: showState('value', 'waiting for input: type a line, then Enter'); break;
    case Want.Key: showState('key', 'waiting for a key: any key goes on, Esc stops the page'); break;
    default:
      if (stop && !stop.words.length && stop.short.startsWith('breakpoint')) showState('breakpoint', stop.short, stop.long);
      else if (stop) showState('stopped', stop.short, stop.long);
      else if (snapshot && snapshot.t > 0 && p) showState('command', `stopped at ${p}`, `At the prompt; P is on ${p}.`);
      else showState('command', p ? `ready: P at ${p}` : 'ready', p ? `At the prompt; P is on ${p}.` : 'At the prompt.');
  }
}

// Step, Back, Run and To cursor only at the prompt; Stop only while the
// simulator runs or waits inside a run.
// A run button pressed from the keyboard is disabled while its command
// runs, which drops the focus to the page's body; at the prompt it takes
// the focus back, so that Enter or Space presses it again (unless the
// focus went somewhere meanwhile). A click leaves the focus as it was.
let keyboardButton = null;

function setButtons() {
  const prompt = want === Want.Command;
  const focused = document.activeElement;
  for (const id of ['step', 'back', 'run', 'to-cursor']) {
    const button = $(id);
    if (!prompt && focused === button && button.matches(':focus-visible')) keyboardButton = button;
    button.disabled = !prompt;
  }
  $('stop').disabled = want === null || prompt;
  if (prompt && keyboardButton) {
    if (document.activeElement === document.body || document.activeElement === null) keyboardButton.focus();
    keyboardButton = null;
  }
}

function wantChanged(purpose) {
  want = purpose;
  setButtons();
  updateState();
}

// The line under the terminal until the first key: what is loaded and
// what to type first.
function showFirstSteps() {
  const box = $('first-steps');
  const [program] = startArguments();
  const code = (text) => Object.assign(document.createElement('code'), { textContent: text });
  const parts = program === 'sum'
    ? ['sum is loaded (its source, sum.pasm, is open in the editor). First type ', code('INPUT sum.txt'),
      ' and Enter, then Run (F8). The header says when the program waits for a number.']
    : program
      ? [`${program} is loaded. Run (F8) runs it, Step (F10) goes one instruction at a time; `,
        'the header says when the program waits for a number.']
      : ['No program is loaded. Open a .pasm or .pal file in the editor and press Compile and load, or type ',
        code('LOAD 0, sum'), '.'];
  box.replaceChildren(...parts);
  box.hidden = false;
}

function hideFirstSteps() { $('first-steps').hidden = true; }

// ---- the layout: the splits, the machine view shown or hidden, the tabs

function setUpLayout() {
  $('message-close').addEventListener('click', () => say(''));
  // A narrower window leaves the terminal its 80 columns first.
  const terminalShare = innerWidth < 1200 ? 0.62 : 0.56;
  new Split({ container: $('page'), panes: [$('work'), $('view')], direction: 'row', name: 'columns',
    sizes: [terminalShare, 1 - terminalShare], minimum: 260, labels: ['the terminal and the machine view'] });
  new Split({ container: $('work'), panes: [$('console'), $('side')], direction: 'column', name: 'work',
    sizes: [0.55, 0.45], minimum: 150, labels: ['the terminal and the editor'] });
  const parts = ['processors-part', 'memory-part', 'source-part', 'profile-part'].map($);
  new Split({ container: $('view'), panes: parts, direction: 'column', name: 'view',
    sizes: [0.27, 0.26, 0.29, 0.18], minimum: 60,
    labels: ['the processors and the memory', 'the memory and the source', 'the source and the profile'] });

  // The view's parts fold to their headings and unfold, as they were left.
  let folded = [];
  try { folded = JSON.parse(setting('folded', '[]')); } catch (error) { /* none */ }
  for (const part of parts) {
    const toggle = part.querySelector('.part-toggle');
    const fold = (shut) => {
      part.classList.toggle('collapsed', shut);
      toggle.setAttribute('aria-expanded', String(!shut));
    };
    fold(Array.isArray(folded) && folded.includes(part.id));
    toggle.addEventListener('click', () => {
      fold(!part.classList.contains('collapsed'));
      keepSetting('folded', JSON.stringify(parts.filter((p) => p.classList.contains('collapsed')).map((p) => p.id)));
    });
  }

  const viewButton = $('show-view');
  const showView = (shown) => {
    document.body.classList.toggle('view-hidden', !shown);
    viewButton.setAttribute('aria-pressed', String(shown));
    keepSetting('view', shown ? 'shown' : 'hidden');
  };
  showView(setting('view', 'shown') === 'shown');
  viewButton.addEventListener('click', () => showView(document.body.classList.contains('view-hidden')));

  setUpTabs($('side').querySelector('.tab-strip'), (tab) => showSide(tab.dataset.side));
  showSide(setting('side', 'editor'));
  setUpTabs($('pane-tabs'), (tab) => showPane(tab.dataset.pane));
  showPane(setting('pane', 'console'));
  // A second tab's notice: on a narrow window its pane comes forward.
  new MutationObserver(() => { if (!$('tabs').hidden) showPane('side'); })
    .observe($('tabs'), { attributes: true, attributeFilter: ['hidden'] });
  // Opening the transcript gives the terminal less room: it fits again.
  $('transcript-box').addEventListener('toggle', () => view?.fitToElement());
}

// Tabs: a click or Enter chooses one, Left and Right move between them.
function setUpTabs(strip, choose) {
  const tabs = [...strip.querySelectorAll('[role="tab"]')];
  for (const tab of tabs) {
    tab.addEventListener('click', () => choose(tab));
    tab.addEventListener('keydown', (event) => {
      const at = tabs.indexOf(tab);
      const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: tabs.length - 1 }[event.key];
      if (to === undefined) return;
      event.preventDefault();
      const next = tabs[(to + tabs.length) % tabs.length];
      next.focus();
      choose(next);
    });
  }
}

function selectTab(strip, chosen) {
  for (const tab of strip.querySelectorAll('[role="tab"]')) {
    const selected = tab === chosen;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
  }
}

// The editor or the files, in the pane under the terminal.
function showSide(which) {
  const files = which === 'files';
  $('editor').hidden = files;
  $('file-box').hidden = !files;
  selectTab($('side').querySelector('.tab-strip'), $(files ? 'side-tab-files' : 'side-tab-editor'));
  keepSetting('side', files ? 'files' : 'editor');
}

// On a narrow window: the one pane shown.
function showPane(which) {
  const pane = ['console', 'side', 'view'].includes(which) ? which : 'console';
  $('page').dataset.pane = pane;
  selectTab($('pane-tabs'), $(`pane-tab-${pane}`));
  keepSetting('pane', pane);
  if (pane === 'console') view?.fitToElement();
}

// ---- start

// The buttons of the machine and their keys (shown in their titles).
const SCROLL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End', ' ']);
const MACHINE_KEYS = { F10: 'step', F9: 'back', F8: 'run', F4: 'to-cursor' };

function runToCursor() {
  const at = editor.cursorLine();
  if (at === null) { say('Open the program\'s source in the editor and put the cursor on a line first.', 'error'); return; }
  const address = machine.addressOfLine(at.name, at.line);
  if (address === null) {
    say(`No instruction of the loaded program is known on ${at.name} line ${at.line} or after it.`, 'error');
    return;
  }
  say('');
  view.typeAtPrompt(`UNTIL ${address}`);
}

function setUpMachineButtons() {
  const type = (line) => () => { hideFirstSteps(); view.typeAtPrompt(line); };
  $('step').addEventListener('click', type('TRACE'));
  $('back').addEventListener('click', type('BACK'));
  $('run').addEventListener('click', type('GO'));
  $('to-cursor').addEventListener('click', () => { hideFirstSteps(); runToCursor(); });
  $('stop').addEventListener('click', () => { session?.mailbox.stop(); view.focus(); });
  // Before the terminal or the editor sees them.
  window.addEventListener('keydown', (event) => {
    const id = MACHINE_KEYS[event.key];
    if (!id || event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    event.stopPropagation();
    $(id).click();
  }, true);
}

async function main() {
  setUpLayout();
  setButtons();
  if (!(await ensureIsolated())) return;
  sessionStorage.removeItem('pram-isolation-reload');
  // One tab at a time changes the files; a second one asks first.
  if (!(await holdFiles({ banner: $('tabs'), text: $('tabs-text'), takeOver: $('take-over'), lost: lostFiles }))) return;
  view = new ConsoleView($('terminal'), $('transcript'), {
    send: (kind, bytes) => queue({ kind, bytes, name: '' }),
    stop: () => session?.mailbox.stop(),
    clearTyped: () => { if (session) session.queue = session.queue.filter((m) => m.kind !== Kind.Input); },
    wantChanged,
    typing: hideFirstSteps,
  });
  machine = new MachineView(
    { processors: $('processors'), memory: $('memory'), source: $('source'), timeline: $('timeline'),
      profileSummary: $('profile-summary') },
    {
      command: (line) => { hideFirstSteps(); view.typeAtPrompt(line); },
      sourceText: (name) => (files.has(name) ? new TextDecoder().decode(files.get(name)) : undefined),
      stopped: (report) => {
        stop = report;
        editor?.markStop(report);
        updateState();
      },
    });
  await loadFiles();
  editor = new Editor($('editor'), {
    read: (name) => files.get(name),
    write: (name, bytes) => putFile(name, bytes),
    typeAtPrompt: (line) => { hideFirstSteps(); view.typeAtPrompt(line); },
    waitingForRun: () => view.want !== Want.Command,
    draftsChanged: markUnsavedFiles,
  });
  showFiles();
  showFirstSteps();
  startSession();
  view.focus();

  setUpMachineButtons();
  $('restart').addEventListener('click', restart);
  $('download-transcript').addEventListener('click', () =>
    download('pram-transcript.txt', new TextEncoder().encode(view.transcript()), 'text/plain'));
  $('upload-button').addEventListener('click', () => $('upload').click());
  $('upload').addEventListener('change', async (event) => {
    await upload(event.target.files);
    event.target.value = '';
  });
  $('reset-files').addEventListener('click', resetFiles);
  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (target.closest?.('.xterm, .cm-editor, input, select, textarea, #source, .memory-scroller, #timeline, ' +
      '[role="tab"], [role="separator"]')) return;
    if ((target.tagName === 'BUTTON' || target.tagName === 'SUMMARY') &&
      (event.key === 'Enter' || event.key === ' ' || event.key === 'Tab')) return;
    // A focused scroller (the processors, the transcript) scrolls itself by these keys.
    if (target.matches?.('.scroller, #transcript') && SCROLL_KEYS.has(event.key)) return;
    const data = keyData(event);
    if (data === null) return;
    event.preventDefault();
    view.focus();
    view.typed(data);
  });
}

// Another tab took the files over: this one stops changing them.
function lostFiles() {
  editor?.freeze();
  if (session) ended('The files were taken over by another tab of this page; this tab no longer changes them. ' +
    'Reload it to take them back.');
  store = null;
}

main().catch((error) => say(`The page could not start: ${error.message}`, 'error'));
