// The editor: a CodeMirror pane for the .pasm and .pal files, and Compile
// and load, which runs pram-asm or pramc (WebAssembly, in the page) on the
// file, lists the errors as links to their lines, and on success puts the
// code file in the folder and types `LOAD 0, NAME` and `INI` at the prompt,
// so that GO runs the program from its start. A run in progress is never
// interrupted: the lines wait for the prompt. Unsaved edits are kept as a
// draft of the file in the page's storage (switching files, New, a reload
// or a closed page keep them) until Save or Revert.
import { EditorView, basicSetup } from 'codemirror';
import { EditorSelection, MapMode, RangeSet, StateEffect, StateField } from '@codemirror/state';
import { Decoration, GutterMarker, gutter } from '@codemirror/view';

const TOOLS = {
  '.pasm': { script: 'pram-asm.js', factory: 'createPramAsm', name: 'pram-asm' },
  '.pal': { script: 'pramc.js', factory: 'createPramc', name: 'pramc' },
};

function extension(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

// Drafts: the unsaved text of each file, in localStorage, so that a reload
// or a closed page loses nothing typed.
const DRAFT = 'pram-draft:';
function readDraft(name) {
  try { return localStorage.getItem(DRAFT + name); } catch (error) { return null; }
}

// The file that was open, so that a reload opens it again.
const OPEN = 'pram-editor-file';

// Where a check or a breakpoint stopped the machine: the line of the open
// file gets a background and a mark in a gutter of its own, whose title is
// the reason. {line, text} or null.
const setStop = StateEffect.define();

class StopMarker extends GutterMarker {
  constructor(text) {
    super();
    this.text = text;
  }

  eq(other) { return other.text === this.text; }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'cm-stop-marker';
    mark.textContent = '!';
    mark.title = this.text;
    mark.setAttribute('aria-label', this.text);
    return mark;
  }
}

// The gutter's width, kept while no line is marked.
class StopSpacer extends GutterMarker {
  toDOM() { return document.createTextNode('!'); }
}

const stopField = StateField.define({
  create: () => null,
  update(stop, transaction) {
    for (const effect of transaction.effects) if (effect.is(setStop)) stop = effect.value;
    // An edit moves the mark with its line; one that removes the line drops it.
    if (stop && transaction.docChanged && stop.line <= transaction.startState.doc.lines) {
      const from = transaction.startState.doc.line(stop.line).from;
      const to = transaction.changes.mapPos(from, -1, MapMode.TrackDel);
      stop = to === null ? null : { ...stop, line: transaction.state.doc.lineAt(to).number };
    }
    return stop;
  },
});

const stopDecorations = EditorView.decorations.compute([stopField, 'doc'], (state) => {
  const stop = state.field(stopField);
  if (!stop || stop.line > state.doc.lines) return Decoration.none;
  return Decoration.set([Decoration.line({ class: 'cm-stop-line', attributes: { title: stop.text } })
    .range(state.doc.line(stop.line).from)]);
});

const stopGutter = gutter({
  class: 'cm-stop-gutter',
  markers: (view) => {
    const stop = view.state.field(stopField);
    if (!stop || stop.line > view.state.doc.lines) return RangeSet.empty;
    return RangeSet.of([new StopMarker(stop.text).range(view.state.doc.line(stop.line).from)]);
  },
  initialSpacer: () => new StopSpacer(),
});

const scripts = new Map();
function loadScript(src) {
  if (!scripts.has(src)) {
    scripts.set(src, new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => { scripts.delete(src); reject(new Error(`${src} is not part of this site`)); };
      document.head.append(script);
    }));
  }
  return scripts.get(src);
}

// Runs a compiler of the site on one source file in a fresh module:
// {status, output, errors, files: Map of the files it wrote}.
export async function runTool(tool, name, source) {
  await loadScript(tool.script);
  const printed = [];
  const module = await self[tool.factory]({
    noInitialRun: true,
    print: (text) => printed.push(text),
    printErr: (text) => printed.push(text),
  });
  module.FS.mkdir('/work');
  module.FS.chdir('/work');
  module.FS.writeFile(name, source);
  let status;
  try {
    status = module.callMain([name]);
  } catch (error) {
    status = typeof error.status === 'number' ? error.status : 1;
    if (typeof error.status !== 'number') printed.push(String(error));
  }
  const files = new Map();
  for (const entry of module.FS.readdir('/work')) {
    if (entry === '.' || entry === '..' || entry === name) continue;
    files.set(entry, module.FS.readFile('/work/' + entry));
  }
  return { status, output: printed, files };
}

export class Editor {
  static edits(name) { return extension(name) in TOOLS; }

  // files: {read(name), write(name, bytes) -> refusal or null,
  // typeAtPrompt(line), waitingForRun() -> true while the prompt is not up,
  // draftsChanged(): a file's unsaved edits were kept or dropped}
  constructor(element, files) {
    this.files = files;
    this.name = null;
    this.stop = null;  // the stop report the page last gave
    this.frozen = false;
    this.draftTimer = null;
    this.select = element.querySelector('#editor-file');
    this.errors = element.querySelector('#errors');
    this.status = element.querySelector('#editor-status');
    this.view = new EditorView({
      doc: '',
      extensions: [basicSetup, EditorView.lineWrapping, stopField, stopDecorations, stopGutter,
        EditorView.contentAttributes.of({ 'aria-label': 'Program source (the file chosen above)', tabindex: '0' }),
        EditorView.updateListener.of((update) => { if (update.docChanged && !this.loading) this.draftLater(); })],
      parent: element.querySelector('#editor-pane'),
    });
    this.select.addEventListener('change', () => this.open(this.select.value));
    element.querySelector('#save-file').addEventListener('click', () => this.save());
    element.querySelector('#revert-file').addEventListener('click', () => this.revert());
    element.querySelector('#compile').addEventListener('click', () => this.compileAndLoad());
    element.querySelector('#new-file').addEventListener('click', () => this.create());
    // A page being closed or hidden writes the draft now.
    addEventListener('pagehide', () => this.keepDraft());
    document.addEventListener('visibilitychange', () => { if (document.hidden) this.keepDraft(); });
  }

  text() { return this.view.state.doc.toString(); }
  savedText(name) {
    const bytes = this.files.read(name);
    return bytes === undefined ? undefined : new TextDecoder().decode(bytes);
  }

  draftLater() {
    clearTimeout(this.draftTimer);
    this.draftTimer = setTimeout(() => this.keepDraft(), 250);
  }

  // Keeps the text as the open file's draft, or drops the draft when the
  // text is the file's again.
  keepDraft() {
    clearTimeout(this.draftTimer);
    if (this.name === null || this.frozen) return;
    const text = this.text();
    try {
      if (text === this.savedText(this.name)) localStorage.removeItem(DRAFT + this.name);
      else localStorage.setItem(DRAFT + this.name, text);
    } catch (error) {
      this.report(`The draft of ${this.name} could not be kept (${error.message}): save it, or download it.`, true);
      return;
    }
    this.markUnsaved();
  }

  dropDraft(name) {
    try { localStorage.removeItem(DRAFT + name); } catch (error) { /* nothing kept */ }
  }

  static unsaved(name) { return readDraft(name) !== null; }
  unsaved(name) { return Editor.unsaved(name); }

  markUnsaved() {
    this.files.draftsChanged?.();
    for (const option of this.select.options) {
      const unsaved = this.unsaved(option.value);
      option.textContent = unsaved ? `${option.value} (unsaved)` : option.value;
      option.classList.toggle('unsaved', unsaved);
    }
    if (this.name !== null && this.unsaved(this.name)) {
      if (!this.status.textContent || this.status.dataset.draft) {
        this.report(`${this.name}: unsaved edits (kept as a draft until Save or Revert).`);
        this.status.dataset.draft = '1';
      }
    } else if (this.status.dataset.draft) {
      this.report('');
    }
  }

  setFiles(names) {
    const editable = names.filter((n) => Editor.edits(n)).sort();
    this.select.replaceChildren(...editable.map((n) => new Option(n, n, false, n === this.name)));
    this.markUnsaved();
    if (this.name === null && editable.length > 0) {
      let last = null;
      try { last = localStorage.getItem(OPEN); } catch (error) { /* none kept */ }
      this.open(editable.includes(last) ? last : editable.includes('sum.pasm') ? 'sum.pasm' : editable[0]);
    }
  }

  // Shows the file, or its draft when it has one.
  open(name) {
    const saved = this.savedText(name);
    if (saved === undefined) return;
    if (this.name !== null && this.name !== name) this.keepDraft();
    this.name = name;
    this.select.value = name;
    this.loading = true;
    this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: readDraft(name) ?? saved },
      selection: EditorSelection.cursor(0), scrollIntoView: true });
    this.loading = false;
    this.errors.replaceChildren();
    this.report('');
    this.markUnsaved();
    try { localStorage.setItem(OPEN, name); } catch (error) { /* not kept */ }
    this.showStop(false);
  }

  // Marks the line where the machine stopped when its file is open here;
  // report: {file, line, long} or null. A new stop is scrolled to.
  markStop(report) {
    const same = this.stop && report && this.stop.long === report.long && this.stop.file === report.file &&
      this.stop.line === report.line;
    this.stop = report;
    this.showStop(!same);
  }

  showStop(scroll) {
    const r = this.stop;
    const here = r && r.line > 0 && r.file === this.name && r.line <= this.view.state.doc.lines;
    const effects = [setStop.of(here ? { line: r.line, text: r.long } : null)];
    if (here && scroll) effects.push(EditorView.scrollIntoView(this.view.state.doc.line(r.line).from, { y: 'center' }));
    this.view.dispatch({ effects });
  }

  revert() {
    if (this.name === null) return;
    const saved = this.savedText(this.name);
    if ((this.unsaved(this.name) || this.text() !== saved) &&
        !confirm(`Drop the unsaved edits of ${this.name} and show it as it was saved?`)) {
      this.report(`${this.name}: the edits are kept.`);
      return;
    }
    this.dropDraft(this.name);
    const name = this.name;
    this.name = null;
    this.open(name);
    this.report(`${name} is as it was saved.`);
  }

  // The file and line of the cursor; null without a file.
  cursorLine() {
    if (this.name === null) return null;
    const line = this.view.state.doc.lineAt(this.view.state.selection.main.head).number;
    return { name: this.name, line };
  }

  // Another tab has the files: nothing more is written from here.
  freeze() {
    this.frozen = true;
    this.view.dispatch({ effects: [] });
    this.view.contentDOM.setAttribute('contenteditable', 'false');
  }

  create() {
    const name = prompt('Name of the new file (ending in .pasm or .pal):', 'program.pasm');
    if (name === null) return;
    if (!Editor.edits(name)) { this.report(`${name}: the editor works on .pasm and .pal files.`, true); return; }
    const refused = this.files.read(name) !== undefined ? `${name} exists already.` : this.files.write(name, new Uint8Array(0));
    if (refused) { this.report(refused, true); return; }
    this.open(name);
  }

  report(text, bad = false) {
    this.status.textContent = text;
    this.status.className = bad ? 'error' : '';
    delete this.status.dataset.draft;
  }

  save() {
    if (this.name === null || this.frozen) return false;
    const refused = this.files.write(this.name, new TextEncoder().encode(this.text()));
    if (refused) {
      this.report(refused, true);
      return false;
    }
    this.dropDraft(this.name);
    this.report(`${this.name} is saved.`);
    this.markUnsaved();
    return true;
  }

  goToLine(line, column) {
    const doc = this.view.state.doc;
    const at = doc.line(Math.min(Math.max(line, 1), doc.lines));
    const position = Math.min(at.from + Math.max(column - 1, 0), at.to);
    this.view.dispatch({ selection: EditorSelection.cursor(position), scrollIntoView: true });
    this.view.focus();
  }

  showErrors(lines) {
    this.errors.replaceChildren();
    for (const text of lines) {
      const item = document.createElement('li');
      const found = /^(.*?):(\d+):(\d+): (.*)$/.exec(text);
      if (found) {
        const link = document.createElement('a');
        link.href = '#';
        link.className = 'error-link';
        link.dataset.line = found[2];
        link.textContent = `${found[1]}:${found[2]}:${found[3]}`;
        link.addEventListener('click', (event) => {
          event.preventDefault();
          this.goToLine(Number(found[2]), Number(found[3]));
        });
        item.append(link, ': ' + found[4]);
      } else {
        item.textContent = text;
      }
      this.errors.append(item);
    }
  }

  async compileAndLoad() {
    if (this.name === null || !this.save()) return;
    const name = this.name;
    const tool = TOOLS[extension(name)];
    this.report(`${tool.name} ${name} ...`);
    let result;
    try {
      result = await runTool(tool, name, new TextEncoder().encode(this.view.state.doc.toString()));
    } catch (error) {
      this.report(`${tool.name} could not run: ${error.message}`, true);
      return;
    }
    if (result.status !== 0) {
      this.showErrors(result.output);
      this.report(`${tool.name} found errors in ${name}; nothing was loaded.`, true);
      return;
    }
    this.showErrors([]);
    for (const [file, bytes] of result.files) {
      const refused = this.files.write(file, bytes);
      if (refused) { this.report(refused, true); return; }
    }
    const base = name.slice(0, name.length - extension(name).length);
    const next = 'INI puts P at its start, so GO runs it.';
    this.report(this.files.waitingForRun()
      ? `Compiled. LOAD 0, ${base} and INI are typed when the prompt is back; ${next}`
      : `Compiled and loaded with LOAD 0, ${base}; ${next}`);
    this.files.typeAtPrompt(`LOAD 0, ${base}`);
    this.files.typeAtPrompt('INI');
  }
}
