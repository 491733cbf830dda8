// The plain text of a stream of terminal output: escape sequences dropped,
// CR LF as LF, Backspace taking back the character before it.
export class PlainText {
  constructor() {
    this.text = '';
    this.decoder = new TextDecoder();
    this.escape = '';
  }

  add(bytes) {
    const chunk = typeof bytes === 'string' ? bytes : this.decoder.decode(bytes, { stream: true });
    let out = this.text;
    for (const c of chunk) {
      if (this.escape) {
        this.escape += c;
        // ESC [ parameters, then one final byte; or ESC and one byte.
        if (this.escape.length === 2 ? c !== '[' : c >= '@' && c <= '~') this.escape = '';
        continue;
      }
      if (c === '\x1b') this.escape = c;
      else if (c === '\b') { if (out.length > 0 && !out.endsWith('\n')) out = out.slice(0, -1); }
      else if (c !== '\r' && c !== '\x07') out += c;
    }
    this.text = out;
  }
}
