// The machine view beside the terminal: the 33 processors, the data
// memory, the program's source and the activity profile, drawn from the
// snapshot the worker posts each time the simulator waits for input. It
// only draws: every change to the machine is a command typed at the
// prompt (a click on a source line types BREAK or UNBREAK).

const ROW_WORDS = 8;     // memory words to a row
const ROW_HEIGHT = 28;   // px, as style.css draws a row
const SPARE_ROWS = 6;    // rows drawn above and below the visible ones

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// The variable a word's name belongs to: "a" of "a[3]", "pts" of "pts[2].x",
// with the processor of a private copy.
function variableOf(name) {
  const at = / @\d+$/.exec(name);
  return name.replace(/ @\d+$/, '').replace(/[[.].*$/, '') + (at ? at[0] : '');
}

// Counted steps so far: where the profile's last column ends.
function countedSteps(s) {
  const last = s.profile[s.profile.length - 1];
  return last ? last.firstStep + last.steps - 1 : 0;
}

function processorName(k) { return k < 0 ? 'control' : `processor ${k}`; }
function processorList(list) { return list.map((k) => (k < 0 ? 'C' : String(k))).join(', '); }

export class MachineView {
  // parts: {processors, memory, source, timeline} elements; actions:
  // {command(line), sourceText(name) -> text or undefined}
  constructor(parts, actions) {
    this.parts = parts;
    this.actions = actions;
    this.snapshot = null;
    this.marks = new Map();  // address -> {read: [...], written: [...], conflict: [...]}
    this.names = new Map();  // address -> the map's name of the word
    this.sourceName = null;
    this.sourceText = null;
    // The states the prompt showed, {t, counted}, oldest first: where a
    // click on the profile can go back to (BACK with the history).
    this.points = [];
    this.buildProcessors();
    this.buildMemory();
    parts.source.addEventListener('click', (event) => {
      const line = event.target.closest('[data-line]');
      if (line) this.toggleBreakpoint(Number(line.dataset.line));
    });
    parts.timeline.addEventListener('click', (event) => {
      const bar = event.target.closest('[data-step]');
      if (bar) this.goToStep(Number(bar.dataset.step));
    });
    parts.source.addEventListener('keydown', (event) => {
      const line = event.target.closest('[data-line]');
      if (line && (event.key === 'Enter' || event.key === ' ')) {
        event.preventDefault();
        this.toggleBreakpoint(Number(line.dataset.line));
      }
    });
  }

  // ---- processors

  buildProcessors() {
    const box = this.parts.processors;
    box.replaceChildren();
    this.tiles = [];
    for (let k = -1; k < 32; ++k) {
      const tile = element('div', 'tile');
      tile.dataset.processor = String(k);
      tile.append(element('div', 'name', k < 0 ? 'C' : String(k)), element('div', 'registers'), element('ol', 'stack'),
        element('ul', 'variables'), element('div', 'state'));
      box.append(tile);
      this.tiles.push(tile);
    }
  }

  drawProcessors(s) {
    for (const view of s.processors) {
      const tile = this.tiles[view.number + 1];
      tile.classList.toggle('active', view.active);
      tile.querySelector('.registers').textContent = `B ${view.b} S ${view.s}`;
      const stack = tile.querySelector('.stack');
      stack.replaceChildren(...view.top.map((w) => element('li', '', String(w))));
      tile.querySelector('.variables').replaceChildren(...view.variables.map((v) => {
        const item = element('li', '', `${v.name} = ${v.value}`);
        item.dataset.variable = v.name;
        return item;
      }));
      tile.querySelector('.state').textContent = view.active ? '\u25cf active' : 'idle';
      tile.title = `${processorName(view.number)}${view.number >= 0 ? ` (N ${view.n})` : ''}: ` +
        `${view.active ? 'active' : 'not active'}; B ${view.b}, S ${view.s}; top of the stack: ` +
        (view.top.length ? view.top.join(', ') : 'empty') +
        view.variables.map((v) => `; ${v.name} = ${v.value}`).join('');
    }
  }

  // ---- memory

  buildMemory() {
    const box = this.parts.memory;
    const bar = element('div', 'memory-bar');
    const label = element('label', '', 'Go to word ');
    this.goTo = element('input');
    this.goTo.type = 'number';
    this.goTo.min = '0';
    this.goTo.max = '16382';
    this.goTo.id = 'memory-address';
    label.append(this.goTo);
    this.goTo.addEventListener('change', () => this.scrollToWord(Number(this.goTo.value)));
    this.variables = element('select');
    this.variables.id = 'memory-variable';
    this.variables.setAttribute('aria-label', 'Go to a variable');
    this.variables.addEventListener('change', () => {
      if (this.variables.value !== '') this.scrollToWord(Number(this.variables.value));
    });
    this.summary = element('span', 'memory-summary');
    bar.append(label, this.variables, this.summary);
    this.scroller = element('div', 'memory-scroller');
    this.scroller.tabIndex = 0;
    this.scroller.setAttribute('aria-label', 'Data memory');
    this.spacer = element('div', 'memory-spacer');
    this.rows = element('div', 'memory-rows');
    this.spacer.append(this.rows);
    this.scroller.append(this.spacer);
    box.replaceChildren(bar, this.scroller);
    this.scroller.addEventListener('scroll', () => this.drawMemoryRows());
  }

  scrollToWord(address) {
    if (!Number.isFinite(address) || this.snapshot === null) return;
    const word = Math.min(Math.max(Math.trunc(address), 0), this.snapshot.memory.length - 1);
    this.scroller.scrollTop = Math.floor(word / ROW_WORDS) * ROW_HEIGHT;
    this.drawMemoryRows();
  }

  drawMemory(s) {
    this.marks = new Map();
    const mark = (address) => {
      if (!this.marks.has(address)) this.marks.set(address, { read: [], written: [], conflict: [] });
      return this.marks.get(address);
    };
    for (const use of s.accesses) {
      if (use.readers.length) mark(use.address).read = use.readers;
      if (use.writers.length) mark(use.address).written = use.writers;
    }
    for (const c of s.conflicts) mark(c.address).conflict.push(c);
    // The map's names of the words, and the variables they group into.
    this.names = new Map();
    const starts = new Map();  // variable (and processor) -> its first word
    for (const w of s.wordNames) {
      const name = w.processor >= 0 ? `${w.name} @${w.processor}` : w.name;
      this.names.set(w.address, name);
      const variable = variableOf(name);
      if (!starts.has(variable)) starts.set(variable, w.address);
    }
    const choices = [...starts].map(([variable, address]) => new Option(`${variable} (word ${address})`, String(address)));
    this.variables.replaceChildren(new Option(choices.length ? 'Go to a variable' : 'No variables known', ''), ...choices);
    this.variables.disabled = choices.length === 0;
    const count = (what) => [...this.marks.values()].filter((m) => m[what].length > 0).length;
    this.summary.textContent = !s.stepRecorded ? '' :
      `The step read ${count('read')} words and wrote ${count('written')}` +
      (s.conflicts.length ? `; ${s.conflicts.length} ${s.model} conflict${s.conflicts.length > 1 ? 's' : ''}` : '') + '.';
    this.spacer.style.height = `${Math.ceil(s.memory.length / ROW_WORDS) * ROW_HEIGHT}px`;
    this.drawMemoryRows();
  }

  drawMemoryRows() {
    const s = this.snapshot;
    if (s === null) return;
    const total = Math.ceil(s.memory.length / ROW_WORDS);
    const first = Math.max(0, Math.floor(this.scroller.scrollTop / ROW_HEIGHT) - SPARE_ROWS);
    const last = Math.min(total, Math.ceil((this.scroller.scrollTop + this.scroller.clientHeight) / ROW_HEIGHT) + SPARE_ROWS);
    this.rows.style.transform = `translateY(${first * ROW_HEIGHT}px)`;
    const rows = [];
    for (let row = first; row < last; ++row) {
      const line = element('div', 'memory-row');
      const base = s.memoryFirst + row * ROW_WORDS;
      line.append(element('span', 'memory-address', String(base)));
      for (let i = 0; i < ROW_WORDS; ++i) {
        const index = row * ROW_WORDS + i;
        if (index >= s.memory.length) break;
        const address = base + i;
        const cell = element('span', 'word');
        cell.dataset.address = String(address);
        const name = this.names.get(address);
        if (name !== undefined) {
          cell.dataset.name = name;
          cell.append(element('span', 'word-name', name));
          if (variableOf(this.names.get(address - 1) ?? '') !== variableOf(name)) cell.classList.add('group-start');
        }
        cell.append(element('span', 'word-value', String(s.memory[index])));
        const notes = [`word ${address}${name !== undefined ? ` (${name})` : ''} = ${s.memory[index]}`];
        const m = this.marks.get(address);
        if (m) {
          if (m.read.length) { cell.classList.add('read'); notes.push(`read by ${processorList(m.read)}`); }
          if (m.written.length) { cell.classList.add('written'); notes.push(`written by ${processorList(m.written)}`); }
          if (m.conflict.length) {
            cell.classList.add('conflict');
            for (const c of m.conflict) notes.push(`${s.model} conflict: processors ${c.first} and ${c.second}, ${c.kind}`);
          }
        }
        cell.title = notes.join('; ');
        line.append(cell);
      }
      rows.push(line);
    }
    this.rows.replaceChildren(...rows);
  }

  // ---- source

  drawSource(s) {
    const box = this.parts.source;
    const name = s.source.file;
    const text = name ? this.actions.sourceText(name) : undefined;
    if (name !== this.sourceName || text !== this.sourceText) {
      this.sourceName = name;
      this.sourceText = text;
      const lines = [];
      if (text === undefined) {
        lines.push(element('p', 'note', name ? `${name} is not among the files.` : 'No source map is loaded.'));
      } else {
        const heading = element('div', 'source-name', name);
        lines.push(heading);
        text.replace(/\n$/, '').split('\n').forEach((content, i) => {
          const line = element('div', 'line');
          line.dataset.line = String(i + 1);
          line.tabIndex = -1;
          line.append(element('span', 'mark'), element('span', 'number', String(i + 1)), element('span', 'text', content));
          lines.push(line);
        });
      }
      box.replaceChildren(...lines);
    }
    const code = new Set(s.source.lines.map(([line]) => line));
    const breaks = new Set(s.source.breakpoints);
    for (const line of box.querySelectorAll('[data-line]')) {
      const n = Number(line.dataset.line);
      const current = n === s.source.lineOfP;
      line.classList.toggle('current', current);
      line.classList.toggle('breakpoint', breaks.has(n));
      line.classList.toggle('code', code.has(n));
      line.querySelector('.mark').textContent = (breaks.has(n) ? '\u25cf' : '') + (current ? '\u25b6' : '');
      line.title = `line ${n}` + (current ? ', P is here' : '') +
        (breaks.has(n) ? ': a breakpoint (click removes it)' : ': click sets a breakpoint');
      line.tabIndex = current ? 0 : -1;
    }
    const current = box.querySelector('.line.current');
    if (current && s.source.lineOfP !== this.shownLine) current.scrollIntoView({ block: 'nearest' });
    this.shownLine = s.source.lineOfP;
  }

  toggleBreakpoint(line) {
    if (this.snapshot === null) return;
    const set = this.snapshot.source.breakpoints.includes(line);
    this.actions.command(`${set ? 'UNBREAK' : 'BREAK'} :${line}`);
  }

  // The address of the first instruction on the line or after it, in the
  // snapshot's source; null when none is known.
  addressOfLine(name, line) {
    const s = this.snapshot;
    if (s === null || s.source.file !== name) return null;
    const found = s.source.lines.find(([l]) => l >= line);
    return found ? found[1] : null;
  }

  // ---- timeline

  // Keeps the state this snapshot shows among the places to go back to;
  // those past it were undone (BACK, or an edit that began anew).
  notePoint(s) {
    const counted = countedSteps(s);
    this.points = this.points.filter((p) => p.t < s.t && p.counted <= counted);
    this.points.push({ t: s.t, counted });
  }

  // The earliest state shown at the prompt in which step `step` had been
  // counted, if it lies before the present.
  pointFor(step) {
    const s = this.snapshot;
    const point = this.points.find((p) => p.counted >= step);
    return point && point.t < s.t ? point : null;
  }

  drawTimeline(s) {
    const box = this.parts.timeline;
    const bars = element('div', 'bars');
    for (const column of s.profile) {
      const bar = element('span', 'bar');
      bar.dataset.step = String(column.firstStep);
      bar.style.height = `${Math.max(2, (column.max / 32) * 100)}%`;
      const steps = column.steps > 1 ? `steps ${column.firstStep}..${column.firstStep + column.steps - 1}`
        : `step ${column.firstStep}`;
      const point = this.pointFor(column.firstStep);
      bar.title = `${steps} (P ${column.p}): ${column.mean} active processors` +
        (column.min !== column.max ? ` (${column.min} to ${column.max})` : '') +
        (point ? `; click: back to T ${point.t}` : '');
      bar.classList.toggle('reachable', point !== null);
      bars.append(bar);
    }
    const caption = element('div', 'caption', s.profile.length
      ? `Active processors per counted step; Seq Time ${s.seqTime}, Par Time ${s.parTime}, MaxProcessor ${s.maxProcessor}`
      : 'No counted step yet (the profile starts at PROGRAM).');
    box.replaceChildren(bars, caption);
  }

  goToStep(step) {
    const point = this.pointFor(step);
    if (point) this.actions.command(`BACK ${this.snapshot.t - point.t}`);
  }

  // ---- all

  show(snapshot) {
    this.snapshot = snapshot;
    this.notePoint(snapshot);
    this.drawProcessors(snapshot);
    this.drawMemory(snapshot);
    this.drawSource(snapshot);
    this.drawTimeline(snapshot);
  }

  // The source file may have changed (saved, uploaded): redraw it.
  refreshSource() {
    if (this.snapshot !== null) {
      this.sourceText = null;
      this.drawSource(this.snapshot);
    }
  }
}
