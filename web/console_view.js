// The terminal on the page: xterm.js shows what the simulator writes (UTF-8
// with its escape sequences, as a Unix terminal shows it) and does what a
// terminal's line discipline does for the simulator: it echoes what is
// typed, edits the line (Backspace, Delete, Ctrl-U, Left, Right, Home,
// End, over as many rows as the line takes at the terminal's width),
// recalls earlier command lines (Up, Down), sends the line on Enter,
// turns Ctrl-C into Stop (or a copy, with text selected) and Ctrl-D into the
// end of input; at the trace page's pause it sends one key unechoed. Tab is
// left to the page, so the focus can leave the terminal. It keeps the plain
// text of everything shown, with each line as it was sent.
import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import { Kind, Want } from './mailbox.js';
import { PlainText } from './plain_text.js';

const encoder = new TextEncoder();
const CHARACTER_WIDTH = 0.61;  // of the monospace type's size: DejaVu Sans Mono's advance, and a little

export class ConsoleView {
  // element: where the terminal goes; transcriptElement: gets the plain
  // text; send(kind, bytes): queues a message for the worker; stop(): Stop;
  // wantChanged(want): what the simulator waits for changed (a line sent
  // counts as busy at once); typing(): a key was typed.
  constructor(element, transcriptElement, { send, stop, clearTyped, wantChanged = () => {}, typing = () => {} }) {
    this.send = send;
    this.stop = stop;
    this.clearTyped = clearTyped;
    this.wantChanged = wantChanged;
    this.typing = typing;
    this.want = Want.Busy;
    this.line = '';
    this.cursor = 0;        // characters of the line before the cursor
    this.history = [];      // command lines sent, oldest first
    this.recalled = null;   // {index, draft} while Up/Down walk the history
    this.plain = new PlainText();
    this.transcriptElement = transcriptElement;
    this.transcriptScheduled = false;
    this.atPrompt = [];  // lines to type once the command prompt waits
    this.term = new Terminal({
      cols: 96, rows: 30, convertEol: false, cursorBlink: true, scrollback: 5000,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace', fontSize: 14,
      // InputOutput's light grey stays apart from the selection's blue.
      theme: { background: '#101418', foreground: '#d8dee4', white: '#d4d4d4', selectionBackground: '#2f6fd0aa' },
    });
    this.fit = new FitAddon();
    this.term.loadAddon(this.fit);
    this.term.attachCustomKeyEventHandler((event) => this.ownKey(event));
    this.element = element;
    this.term.open(element);
    this.term.onData((data) => this.typed(data));
    this.fitToElement();
    new ResizeObserver(() => this.fitToElement()).observe(element);
  }

  // The terminal takes the width and height its box is given: its rows
  // and columns follow the box (the last row always whole), and its type
  // shrinks from 14 px to 12 px where that keeps 80 columns.
  fitToElement() {
    const width = this.element.clientWidth - 16;  // the scroll bar's room
    if (width <= 0) return;
    const size = Math.max(12, Math.min(14, Math.floor(width / (80 * CHARACTER_WIDTH))));
    if (this.term.options.fontSize !== size) this.term.options.fontSize = size;
    try { this.fit.fit(); } catch (error) { /* not laid out yet */ }
  }

  // Keys the page keeps from the terminal: Tab (the focus moves on), and
  // Ctrl-C while text is selected (it copies).
  ownKey(event) {
    if (event.key === 'Tab') return false;
    if (event.type === 'keydown' && event.ctrlKey && !event.altKey && event.key.toLowerCase() === 'c' &&
        this.term.hasSelection()) {
      navigator.clipboard?.writeText(this.term.getSelection()).catch(() => {});
      return false;
    }
    return true;
  }

  focus() { this.term.focus(); }

  // Output of the simulator, or the terminal's own echo.
  show(bytes) {
    this.term.write(bytes);
    this.plain.add(bytes);
    if (!this.transcriptScheduled) {
      this.transcriptScheduled = true;
      setTimeout(() => {
        this.transcriptScheduled = false;
        this.transcriptElement.textContent = this.plain.text;
      }, 20);
    }
  }

  transcript() { return this.plain.text; }

  // The transcript's element shows all shown so far, now (it is otherwise
  // brought up to date a moment after the output).
  flushTranscript() { this.transcriptElement.textContent = this.plain.text; }

  setWant(purpose) {
    this.want = purpose;
    this.wantChanged(purpose);
    this.typeWaitingLine();
  }

  // What the worker is asked to read next; the typist waits for the prompt.
  typeAtPrompt(text) {
    this.atPrompt.push(text);
    this.typeWaitingLine();
  }

  typeWaitingLine() {
    if (this.want !== Want.Command || this.atPrompt.length === 0) return;
    if (this.line.length > 0) this.edit('', 0);  // what the user had begun goes, as Ctrl-U takes it
    const text = this.atPrompt.shift();
    this.want = Want.Busy;
    this.wantChanged(Want.Busy);
    this.commit(text, '\n');
  }

  // Where character i of the line being typed stands on the screen: its
  // row (0 the row the line begins on) and column, after what the line's
  // first row showed before it (the prompt).
  place(i) {
    const shown = this.plain.text;
    const before = [...shown.slice(shown.lastIndexOf('\n') + 1)].length;
    const cols = Math.max(1, this.term.cols);
    const at = (before % cols) + i;
    return { row: Math.floor(at / cols), col: at % cols };
  }

  // The cursor moves from character from to character to of the line.
  move(from, to) {
    const a = this.place(from);
    const b = this.place(to);
    if (a.row === b.row) return move(a.col, b.col);
    return (b.row < a.row ? `\x1b[${a.row - b.row}A` : `\x1b[${b.row - a.row}B`) + '\r' + (b.col > 0 ? `\x1b[${b.col}C` : '');
  }

  // After text that ends in the last column, the terminal's cursor waits
  // there to wrap; a blank and a backspace put it at the next row's start,
  // where the moves above count it.
  settle(end) {
    return end > 0 && this.place(end).col === 0 ? ' \b' : '';
  }

  // Sends a line (the echo and the transcript get it whole) and keeps a
  // command line for Up.
  commit(text, end) {
    const rest = text.slice([...text].slice(0, this.cursor).join('').length);
    // A line that ends in the last column has its cursor on the next row already.
    const settled = rest === '' && this.settle([...text].length) !== '';
    this.term.write(rest + (end === '\n' && !settled ? '\r\n' : ''));
    this.plain.add(text + (end === '\n' ? '\r\n' : ''));
    this.show('');
    this.send(Kind.Input, encoder.encode(text + end));
    if (end === '\n' && text.trim() !== '' && this.history[this.history.length - 1] !== text) this.history.push(text);
    this.line = '';
    this.cursor = 0;
    this.recalled = null;
  }

  // Redraws the line being typed as next, with the cursor at cursor
  // (characters from the start), on the terminal only.
  edit(next, cursor) {
    if (this.line === '' && next !== '') this.typing();
    const old = [...this.line];
    const now = [...next];
    let same = 0;
    while (same < old.length && same < now.length && old[same] === now[same]) ++same;
    const from = Math.min(same, this.cursor);
    let out = this.move(this.cursor, from);
    const tail = now.slice(from).join('');
    out += tail;
    if (tail !== '') out += this.settle(now.length);
    if (old.length > now.length) out += '\x1b[J';  // what is left of the longer line
    out += this.move(tail !== '' ? now.length : from, cursor);
    this.term.write(out);
    this.line = next;
    this.cursor = cursor;
  }

  recall(step) {
    if (this.history.length === 0) return;
    const at = this.recalled ? this.recalled.index : this.history.length;
    const index = Math.min(Math.max(at + step, 0), this.history.length);
    if (index === at) return;
    const draft = this.recalled ? this.recalled.draft : this.line;
    const text = index === this.history.length ? draft : this.history[index];
    this.edit(text, [...text].length);
    this.recalled = index === this.history.length ? null : { index, draft };
  }

  // An editing key's escape sequence; false when it is none.
  editKey(data) {
    const chars = [...this.line];
    switch (data) {
      case '\x1b[A': case '\x1bOA': this.recall(-1); return true;
      case '\x1b[B': case '\x1bOB': this.recall(1); return true;
      case '\x1b[D': case '\x1bOD': if (this.cursor > 0) this.edit(this.line, this.cursor - 1); return true;
      case '\x1b[C': case '\x1bOC': if (this.cursor < chars.length) this.edit(this.line, this.cursor + 1); return true;
      case '\x1b[H': case '\x1bOH': case '\x1b[1~': this.edit(this.line, 0); return true;
      case '\x1b[F': case '\x1bOF': case '\x1b[4~': this.edit(this.line, chars.length); return true;
      case '\x1b[3~':  // Delete: the character under the cursor
        if (this.cursor < chars.length) {
          chars.splice(this.cursor, 1);
          this.edit(chars.join(''), this.cursor);
        }
        return true;
      default: return false;
    }
  }

  typed(data) {
    if (this.want === Want.Key && this.line.length === 0) {
      if (data === '\x03') {
        this.stop();
        return;
      }
      this.want = Want.Busy;
      this.send(Kind.Key, encoder.encode(data));
      return;
    }
    if (data.startsWith('\x1b')) {  // other function keys do not edit the line
      this.editKey(data);
      return;
    }
    for (const c of data) {
      const chars = [...this.line];
      switch (c) {
        case '\r':
        case '\n':
          this.commit(this.line, '\n');
          break;
        case '\x7f':
        case '\b':
          if (this.cursor > 0) {
            chars.splice(this.cursor - 1, 1);
            this.edit(chars.join(''), this.cursor - 1);
          }
          break;
        case '\x15':  // Ctrl-U: the whole line
          this.edit('', 0);
          break;
        case '\x03':  // Ctrl-C: the line and what was typed ahead go, the run stops
          this.term.write(this.line.slice([...this.line].slice(0, this.cursor).join('').length) + '^C');
          this.plain.add(this.line + '^C');
          this.show('');
          this.line = '';
          this.cursor = 0;
          this.recalled = null;
          this.clearTyped();
          this.stop();
          break;
        case '\x04':  // Ctrl-D: the line as it is, or the end of input on an empty line
          if (this.line.length > 0) {
            this.commit(this.line, '');
          } else {
            this.send(Kind.EndOfInput);
          }
          break;
        default:
          if (c >= ' ' || c === '\t') {
            chars.splice(this.cursor, 0, c);
            this.edit(chars.join(''), this.cursor + 1);
          }
      }
    }
  }
}

// The cursor moves from column from to column to of the line being typed.
function move(from, to) {
  if (to < from) return `\x1b[${from - to}D`;
  if (to > from) return `\x1b[${to - from}C`;
  return '';
}

// The characters a key press would have sent to the terminal, for keys
// typed while the focus is elsewhere on the page; null for keys that send
// nothing.
export function keyData(event) {
  if (event.altKey || event.metaKey) return null;
  if (event.ctrlKey) {
    const letter = event.key.length === 1 ? event.key.toUpperCase() : '';
    return letter >= 'A' && letter <= 'Z' ? String.fromCharCode(letter.charCodeAt(0) - 64) : null;
  }
  const named = {
    Enter: '\r', Backspace: '\x7f', Escape: '\x1b', Tab: null,
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  };
  if (event.key in named) return named[event.key];
  return event.key.length === 1 ? event.key : null;
}
