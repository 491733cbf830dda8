// The machine view beside the terminal: the 33 processors, the data
// memory, the program's source and the activity profile, drawn from the
// snapshot the worker posts each time the simulator waits for input. It
// only draws: every change to the machine is a command typed at the
// prompt (a click on a source line types BREAK or UNBREAK). After a stop
// by a check or a run-time error it marks the words and the line of the
// step that did it, and brings them into view inside their panes.

const ROW_HEIGHT = 34;   // px, as style.css draws a memory row
const SPARE_ROWS = 6;    // rows drawn above and below the visible ones
const WORD_WIDTH = 76;   // px a word's column needs at the least (an 11-character number)
const ADDRESS_WIDTH = 56;  // px of the address column

// Brings a child into view inside the scroller alone: the window and the
// other panes stay where they are (scrollIntoView would move them too).
// centre: put it in the middle, else scroll only as far as needed.
export function scrollIntoPane(scroller, child, centre = false) {
  const box = scroller.getBoundingClientRect();
  const at = child.getBoundingClientRect();
  const sticky = scroller.querySelector('.source-name');
  const top = box.top + scroller.clientTop + (sticky ? sticky.offsetHeight : 0);
  const bottom = box.top + scroller.clientTop + scroller.clientHeight;
  if (centre) {
    scroller.scrollTop += at.top - (top + bottom) / 2 + at.height / 2;
  } else if (at.top < top) {
    scroller.scrollTop -= top - at.top;
  } else if (at.bottom > bottom) {
    scroller.scrollTop += Math.min(at.bottom - bottom, at.top - top);
  }
}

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

const BREACH_VERBS = { 'concurrent reads': 'read', 'concurrent writes': 'write', 'different values written': 'write different values to' };

// What stopped the machine where the prompt now stands, from a snapshot:
// {short: "CREW conflict at crew.pal:7" or "index out of range at
// oob.pal:5", long: the whole reason, file,
// line (0: no line known), words: [the addresses it concerns]}, or null
// when no check and no breakpoint stopped it. names: address -> name.
// atBreakpoint: the machine came to P's breakpoint (not only had one set there).
export function stopReport(s, names = new Map(), atBreakpoint = s.breakpointAtP) {
  if (s.stop) {
    const { check, at, file, line, breaches } = s.stop;
    const place = file && line ? `${file}:${line}` : `P ${at}`;
    const what = check === 'error' ? s.stop.error : check === 'model' ? `${s.model} conflict`
      : check === 'strict' ? 'STRICT fault' : 'watchpoint';
    let long = `${what} at ${place}${file && line ? ` (P ${at})` : ''}`;
    // The explanation names the place again ("at oob.pal:5 in main: a[i] ..."): it goes on from it.
    const again = `at ${place}`;
    const explanation = s.stop.explanation ?? '';
    if (explanation.startsWith(again)) long += explanation.slice(again.length);
    else if (explanation) long += `: ${explanation}`;
    if (breaches.length) {
      const b = breaches[0];
      const name = names.get(b.address);
      long += `: processors ${b.first} and ${b.second} ${BREACH_VERBS[b.kind] ?? b.kind} ` +
        (name !== undefined ? `${name} (word ${b.address})` : `word ${b.address}`);
      if (breaches.length > 1) long += `, and ${breaches.length - 1} more`;
    }
    return { short: `${what} at ${place}`, long: long + '.', file, line, words: breaches.map((b) => b.address) };
  }
  if (atBreakpoint) {
    const place = s.source.file && s.source.lineOfP ? `${s.source.file}:${s.source.lineOfP}` : `P ${s.p}`;
    return { short: `breakpoint at ${place}`, long: `Stopped at the breakpoint at ${place}.`, file: s.source.file,
      line: s.source.lineOfP, words: [] };
  }
  return null;
}

function processorName(k) { return k < 0 ? 'control' : `processor ${k}`; }
function processorList(list) { return list.map((k) => (k < 0 ? 'C' : String(k))).join(', '); }

export class MachineView {
  // parts: {processors, memory, source, timeline, profileSummary} elements;
  // actions: {command(line), sourceText(name) -> text or undefined,
  // stopped(report): what stopped the machine (stopReport), after each snapshot}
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
    this.focusLine = 0;     // the source line that last had the focus
    this.shownT = null;     // T of the last snapshot
    this.breakpointT = null;  // T at which P came to the breakpoint it stands on
    this.shownStop = null;  // the stop the panes last scrolled to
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
    parts.timeline.addEventListener('keydown', (event) => {
      const bar = event.target.closest('[data-step]');
      if (!bar || event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        this.goToStep(Number(bar.dataset.step));
      } else if (this.moveBar(event)) {
        event.preventDefault();
      }
    });
    parts.source.addEventListener('keydown', (event) => {
      const line = event.target.closest('[data-line]');
      if (!line || event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        this.toggleBreakpoint(Number(line.dataset.line));
      } else if (this.moveFocus(event)) {
        event.preventDefault();
      }
    });
    parts.source.addEventListener('focusin', (event) => {
      const line = event.target.closest('[data-line]');
      if (line) this.focusLine = Number(line.dataset.line);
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
      const name = element('div', 'name', k < 0 ? 'C' : String(k));
      name.append(element('span', 'n'));
      tile.append(name, element('div', 'registers'), element('ol', 'stack'), element('ul', 'variables'));
      box.append(tile);
      this.tiles.push(tile);
    }
  }

  drawProcessors(s) {
    for (const view of s.processors) {
      const tile = this.tiles[view.number + 1];
      tile.classList.toggle('active', view.active);
      tile.querySelector('.n').textContent = view.number >= 0 ? `N ${view.n}` : '';
      tile.querySelector('.registers').textContent = `B ${view.b} S ${view.s}`;
      const stack = tile.querySelector('.stack');
      stack.replaceChildren(...view.top.map((w) => element('li', '', String(w))));
      tile.querySelector('.variables').replaceChildren(...view.variables.map((v) => {
        const item = element('li', '', `${v.name} = ${v.value}`);
        item.dataset.variable = v.name;
        return item;
      }));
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
    this.rowWords = 8;
    this.scroller.addEventListener('scroll', () => this.drawMemoryRows());
    // A narrower pane takes four words to a row; the word at the top stays.
    new ResizeObserver(() => {
      const words = this.scroller.clientWidth >= ADDRESS_WIDTH + 8 * WORD_WIDTH ? 8 : 4;
      if (words === this.rowWords) {
        this.drawMemoryRows();
        return;
      }
      const top = Math.floor(this.scroller.scrollTop / ROW_HEIGHT) * this.rowWords;
      this.rowWords = words;
      this.layOutMemory();
      this.scroller.scrollTop = Math.floor(top / words) * ROW_HEIGHT;
      this.drawMemoryRows();
    }).observe(this.scroller);
  }

  // The word (an index into the snapshot's memory) scrolled to inside the
  // memory pane: to the middle when centre, else only as far as it takes.
  scrollToWord(address, centre = false) {
    if (!Number.isFinite(address) || this.snapshot === null || this.snapshot.memory.length === 0) return;
    const word = Math.min(Math.max(Math.trunc(address) - this.snapshot.memoryFirst, 0), this.snapshot.memory.length - 1);
    const top = Math.floor(word / this.rowWords) * ROW_HEIGHT;
    const height = this.scroller.clientHeight;
    if (centre) {
      this.scroller.scrollTop = Math.max(0, top - Math.max(0, (height - ROW_HEIGHT) / 2));
    } else if (top < this.scroller.scrollTop || top + ROW_HEIGHT > this.scroller.scrollTop + height) {
      this.scroller.scrollTop = top;
    }
    this.drawMemoryRows();
  }

  layOutMemory() {
    const s = this.snapshot;
    this.rows.style.setProperty('--row-words', String(this.rowWords));
    this.spacer.style.height = `${Math.ceil((s ? s.memory.length : 0) / this.rowWords) * ROW_HEIGHT}px`;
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
    // A breach that stopped a run: its words are marked as the step's would be.
    for (const c of s.stop?.breaches ?? []) {
      if (!s.conflicts.some((d) => d.address === c.address && d.first === c.first && d.second === c.second)) mark(c.address).conflict.push(c);
    }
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
    const breaches = s.stop?.breaches ?? [];
    this.summary.textContent = s.stepRecorded
      ? `The step read ${count('read')} word${count('read') === 1 ? '' : 's'} and wrote ${count('written')}` +
        (s.conflicts.length ? `; ${s.conflicts.length} ${s.model} conflict${s.conflicts.length > 1 ? 's' : ''}` : '') + '.'
      : breaches.length ? `The step that stopped the run: ${breaches.length} ${s.model} conflict${breaches.length > 1 ? 's' : ''}.` : '';
    this.layOutMemory();
    this.drawMemoryRows();
  }

  drawMemoryRows() {
    const s = this.snapshot;
    if (s === null) return;
    const ROW_WORDS = this.rowWords;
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
    const stopLine = s.stop && s.stop.file === name ? s.stop.line : 0;
    const lines = [...box.querySelectorAll('[data-line]')];
    for (const line of lines) {
      const n = Number(line.dataset.line);
      const current = n === s.source.lineOfP;
      const stopped = n === stopLine;
      line.classList.toggle('current', current);
      line.classList.toggle('breakpoint', breaks.has(n));
      line.classList.toggle('code', code.has(n));
      line.classList.toggle('conflict', stopped);
      line.querySelector('.mark').textContent = (stopped ? '!' : '') + (breaks.has(n) ? '\u25cf' : '') + (current ? '\u25b6' : '');
      line.title = `line ${n}` + (current ? ', P is here' : '') + (stopped ? `, ${stopReport(s, this.names, false).long}` : '') +
        (breaks.has(n) ? ': a breakpoint (click or Enter removes it)' : ': click or Enter sets a breakpoint');
    }
    // One line takes the focus by Tab: the one last focused, else P's.
    const focused = lines.find((l) => Number(l.dataset.line) === this.focusLine);
    const first = focused ?? lines.find((l) => l.classList.contains('current')) ?? lines[0];
    for (const line of lines) line.tabIndex = line === first ? 0 : -1;
    // The pane (never the window) brings a new stop's line, or P's line
    // when it moved, into view.
    const stop = s.stop ? `${s.t} ${s.stop.at}` : null;
    const shown = stopLine ? box.querySelector(`[data-line="${stopLine}"]`) : null;
    const current = box.querySelector('.line.current');
    if (shown && stop !== this.shownStop) scrollIntoPane(box, shown, true);
    else if (current && s.source.lineOfP !== this.shownLine) scrollIntoPane(box, current);
    this.shownStop = stop;
    this.shownLine = s.source.lineOfP;
  }

  // Up, Down, Page Up, Page Down, Home and End move the focus between the
  // source lines, inside the pane.
  moveFocus(event) {
    const lines = [...this.parts.source.querySelectorAll('[data-line]')];
    const at = lines.indexOf(event.target.closest('[data-line]'));
    if (at < 0) return false;
    const page = Math.max(1, Math.floor(this.parts.source.clientHeight / Math.max(1, lines[at].offsetHeight)) - 1);
    const to = { ArrowUp: at - 1, ArrowDown: at + 1, PageUp: at - page, PageDown: at + page, Home: 0, End: lines.length - 1 }[event.key];
    if (to === undefined) return false;
    const line = lines[Math.min(Math.max(to, 0), lines.length - 1)];
    for (const l of lines) l.tabIndex = l === line ? 0 : -1;
    line.focus({ preventScroll: true });
    scrollIntoPane(this.parts.source, line);
    return true;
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
    const hadFocus = box.contains(document.activeElement) ? Number(document.activeElement.dataset.step) : null;
    const bars = element('div', 'bars');
    bars.setAttribute('role', 'group');
    bars.setAttribute('aria-label', 'Active processors per counted step: Left and Right choose a step, Enter goes back to it');
    let focusable = null;
    for (const column of s.profile) {
      const bar = element('span', 'bar');
      bar.dataset.step = String(column.firstStep);
      bar.style.height = `${Math.max(2, (column.max / 32) * 100)}%`;
      const steps = column.steps > 1 ? `steps ${column.firstStep}..${column.firstStep + column.steps - 1}`
        : `step ${column.firstStep}`;
      const point = this.pointFor(column.firstStep);
      bar.title = `${steps} (P ${column.p}): ${column.mean} active processors` +
        (column.min !== column.max ? ` (${column.min} to ${column.max})` : '') +
        (point ? `; click or Enter: back to T ${point.t}` : '');
      bar.setAttribute('role', 'button');
      bar.setAttribute('aria-label', bar.title);
      if (!point) bar.setAttribute('aria-disabled', 'true');
      bar.classList.toggle('reachable', point !== null);
      bar.tabIndex = -1;
      if (hadFocus === column.firstStep) focusable = bar;
      bars.append(bar);
    }
    focusable ??= bars.lastElementChild;
    if (focusable) focusable.tabIndex = 0;
    const last = s.profile.length ? countedSteps(s) : 0;
    const axisY = element('div', 'axis-y');
    axisY.setAttribute('aria-hidden', 'true');
    axisY.append(element('span', '', '32'), element('span', '', '16'), element('span', '', '0'));
    const axisX = element('div', 'axis-x');
    axisX.append(element('span', '', s.profile.length ? 'step 1' : ''),
      element('span', 'caption', s.profile.length ? 'active processors per counted step'
        : 'no counted step yet (the profile starts at PROGRAM)'),
      element('span', '', s.profile.length ? `step ${last}` : ''));
    box.replaceChildren(axisY, bars, axisX);
    if (this.parts.profileSummary) {
      this.parts.profileSummary.textContent = `Seq Time ${s.seqTime}, Par Time ${s.parTime}, MaxProcessor ${s.maxProcessor}`;
    }
    if (focusable && hadFocus !== null) focusable.focus({ preventScroll: true });
  }

  // Left, Right, Home and End choose a bar of the profile.
  moveBar(event) {
    const bars = [...this.parts.timeline.querySelectorAll('.bar')];
    const at = bars.indexOf(event.target);
    if (at < 0) return false;
    const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: bars.length - 1 }[event.key];
    if (to === undefined) return false;
    const bar = bars[Math.min(Math.max(to, 0), bars.length - 1)];
    for (const b of bars) b.tabIndex = b === bar ? 0 : -1;
    bar.focus({ preventScroll: true });
    return true;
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
    // A new stop on a breach: the memory pane goes to its word.
    const stop = snapshot.stop ? `${snapshot.t} ${snapshot.stop.at}` : null;
    const words = snapshot.stop?.breaches ?? [];
    if (stop !== this.memoryStop && words.length) this.scrollToWord(words[0].address, true);
    this.memoryStop = stop;
    this.drawSource(snapshot);
    this.drawTimeline(snapshot);
    // P came to a breakpoint when T moved on to it; a breakpoint set where P
    // stands is none it stopped at.
    if (!snapshot.breakpointAtP) this.breakpointT = null;
    else if (snapshot.t !== this.shownT) this.breakpointT = snapshot.t;
    this.shownT = snapshot.t;
    this.actions.stopped?.(stopReport(snapshot, this.names, this.breakpointT === snapshot.t));
  }

  // The source file may have changed (saved, uploaded): redraw it.
  refreshSource() {
    if (this.snapshot !== null) {
      this.sourceText = null;
      this.drawSource(this.snapshot);
    }
  }
}
