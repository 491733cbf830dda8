// The terminal on the page: xterm.js shows what the simulator writes (UTF-8
// with its escape sequences, as a Unix terminal shows it) and does what a
// terminal's line discipline does for the simulator: it echoes what is
// typed, edits the line (Backspace, Ctrl-U), sends it on Enter, turns Ctrl-C
// into Stop and Ctrl-D into the end of input; at the trace page's pause it
// sends one key unechoed. It keeps the plain text of everything shown.
import { Terminal } from '@xterm/xterm';
import { Kind, Want } from './mailbox.js';
import { PlainText } from './plain_text.js';

const encoder = new TextEncoder();

export class ConsoleView {
  // element: where the terminal goes; transcriptElement: gets the plain
  // text; send(kind, bytes): queues a message for the worker; stop(): Stop.
  constructor(element, transcriptElement, { send, stop, clearTyped }) {
    this.send = send;
    this.stop = stop;
    this.clearTyped = clearTyped;
    this.want = Want.Busy;
    this.line = '';
    this.plain = new PlainText();
    this.transcriptElement = transcriptElement;
    this.transcriptScheduled = false;
    this.atPrompt = [];  // lines to type once the command prompt waits
    this.term = new Terminal({
      cols: 96, rows: 30, convertEol: false, cursorBlink: true, scrollback: 5000,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace', fontSize: 14,
      theme: { background: '#101418', foreground: '#d8dee4' },
    });
    this.term.open(element);
    this.term.onData((data) => this.typed(data));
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

  setWant(purpose) {
    this.want = purpose;
    this.typeWaitingLine();
  }

  // What the worker is asked to read next; the typist waits for the prompt.
  typeAtPrompt(text) {
    this.atPrompt.push(text);
    this.typeWaitingLine();
  }

  typeWaitingLine() {
    if (this.want !== Want.Command || this.atPrompt.length === 0) return;
    if (this.line.length > 0) {  // what the user had begun goes, as Ctrl-U takes it
      this.show('\b \b'.repeat([...this.line].length));
      this.line = '';
    }
    const text = this.atPrompt.shift();
    this.want = Want.Busy;
    this.show(text + '\r\n');
    this.send(Kind.Input, encoder.encode(text + '\n'));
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
    if (data.startsWith('\x1b')) return;  // arrow and function keys do not edit the line
    for (const c of data) {
      switch (c) {
        case '\r':
        case '\n':
          this.show('\r\n');
          this.send(Kind.Input, encoder.encode(this.line + '\n'));
          this.line = '';
          break;
        case '\x7f':
        case '\b':
          if (this.line.length > 0) {
            const chars = [...this.line];
            chars.pop();
            this.line = chars.join('');
            this.show('\b \b');
          }
          break;
        case '\x15':  // Ctrl-U: the whole line
          this.show('\b \b'.repeat([...this.line].length));
          this.line = '';
          break;
        case '\x03':  // Ctrl-C: the line and what was typed ahead go, the run stops
          this.show('^C');
          this.line = '';
          this.clearTyped();
          this.stop();
          break;
        case '\x04':  // Ctrl-D: the line as it is, or the end of input on an empty line
          if (this.line.length > 0) {
            this.send(Kind.Input, encoder.encode(this.line));
            this.line = '';
          } else {
            this.send(Kind.EndOfInput);
          }
          break;
        default:
          if (c >= ' ' || c === '\t') {
            this.line += c;
            this.show(c);
          }
      }
    }
  }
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
