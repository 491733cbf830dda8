// The editor: a CodeMirror pane for the .pasm and .pal files, and Compile
// and load, which runs pram-asm or pramc (WebAssembly, in the page) on the
// file, lists the errors as links to their lines, and on success puts the
// code file in the folder and types `LOAD 0, NAME` and `INI` at the prompt,
// so that GO runs the program from its start. A run in progress is never
// interrupted: the lines wait for the prompt. Unsaved edits are kept as a
// draft of the file in the page's storage (switching files, New, a reload
// or a closed page keep them) until Save or Revert.
import { EditorView, basicSetup } from 'codemirror';
import { EditorSelection } from '@codemirror/state';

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
  // typeAtPrompt(line), waitingForRun() -> true while the prompt is not up}
  constructor(element, files) {
    this.files = files;
    this.name = null;
    this.frozen = false;
    this.draftTimer = null;
    this.select = element.querySelector('#editor-file');
    this.errors = element.querySelector('#errors');
    this.status = element.querySelector('#editor-status');
    this.view = new EditorView({
      doc: '',
      extensions: [basicSetup, EditorView.lineWrapping,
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

  unsaved(name) { return readDraft(name) !== null; }

  markUnsaved() {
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
    if (this.name === null && editable.length > 0) this.open(editable.includes('sum.pasm') ? 'sum.pasm' : editable[0]);
  }

  // Shows the file, or its draft when it has one.
  open(name) {
    const saved = this.savedText(name);
    if (saved === undefined) return;
    if (this.name !== null && this.name !== name) this.keepDraft();
    this.name = name;
    this.select.value = name;
    this.loading = true;
    this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: readDraft(name) ?? saved } });
    this.loading = false;
    this.errors.replaceChildren();
    this.report('');
    this.markUnsaved();
  }

  revert() {
    if (this.name === null) return;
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
