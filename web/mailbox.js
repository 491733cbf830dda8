// The mailbox between the page and the worker that runs pram: one
// SharedArrayBuffer holding one message at a time from the page (typed
// input, a key, a file to add or delete) and the Stop word. The worker
// blocks in Atomics.wait on the signal word, so the simulator's reads block
// exactly as they do on a terminal; the page wakes it with Atomics.notify.
// What the worker says back (output, files it wrote, what it waits for)
// goes by postMessage.

export const MAX_FILE_BYTES = 1 << 20;                // the largest file the page hands over
export const MAILBOX_CAPACITY = MAX_FILE_BYTES + 256;  // bytes of a message: a file and its name

const HEADER_WORDS = 8;
const FULL = 0;       // 1 while a message waits for the worker
const STOP = 1;       // 1 when Stop (or Ctrl-C) was asked for
const SIGNAL = 2;     // bumped on every message and on Stop; the worker waits on it
const KIND = 3;
const LENGTH = 4;     // bytes of data
const NAME_LENGTH = 5;  // for a file: the name's bytes come first in the data

export const Kind = Object.freeze({ Input: 1, EndOfInput: 2, Key: 3, PutFile: 4, DeleteFile: 5 });

// What the simulator waits for (the purpose the worker reports).
export const Want = Object.freeze({ Busy: 0, Command: 1, Value: 2, Data: 3, Key: 4 });

export function createMailboxBuffer() {
  return new SharedArrayBuffer(HEADER_WORDS * 4 + MAILBOX_CAPACITY);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The page's side: writes one message when the mailbox is empty.
export class PageMailbox {
  constructor(buffer) {
    this.words = new Int32Array(buffer, 0, HEADER_WORDS);
    this.data = new Uint8Array(buffer, HEADER_WORDS * 4);
  }

  isEmpty() { return Atomics.load(this.words, FULL) === 0; }

  // Returns false (and writes nothing) when a message is still waiting.
  send(kind, bytes = new Uint8Array(0), name = '') {
    if (!this.isEmpty()) return false;
    const nameBytes = encoder.encode(name);
    if (nameBytes.length + bytes.length > MAILBOX_CAPACITY) throw new RangeError('message too large');
    this.data.set(nameBytes, 0);
    this.data.set(bytes, nameBytes.length);
    Atomics.store(this.words, KIND, kind);
    Atomics.store(this.words, NAME_LENGTH, nameBytes.length);
    Atomics.store(this.words, LENGTH, nameBytes.length + bytes.length);
    Atomics.store(this.words, FULL, 1);
    this.wake();
    return true;
  }

  stop() {
    Atomics.store(this.words, STOP, 1);
    this.wake();
  }

  wake() {
    Atomics.add(this.words, SIGNAL, 1);
    Atomics.notify(this.words, SIGNAL);
  }
}

// The worker's side.
export class WorkerMailbox {
  constructor(buffer) {
    this.words = new Int32Array(buffer, 0, HEADER_WORDS);
    this.data = new Uint8Array(buffer, HEADER_WORDS * 4);
  }

  // True once per Stop.
  takeStop() { return Atomics.exchange(this.words, STOP, 0) !== 0; }

  // The waiting message ({kind, name, bytes}, copied out), or null.
  take() {
    if (Atomics.load(this.words, FULL) === 0) return null;
    const length = Atomics.load(this.words, LENGTH);
    const nameLength = Atomics.load(this.words, NAME_LENGTH);
    const message = {
      kind: Atomics.load(this.words, KIND),
      name: decoder.decode(this.data.slice(0, nameLength)),
      bytes: this.data.slice(nameLength, length),
    };
    Atomics.store(this.words, FULL, 0);
    return message;
  }

  // Blocks until the page writes a message or asks for Stop.
  wait(seen) { Atomics.wait(this.words, SIGNAL, seen); }
  signal() { return Atomics.load(this.words, SIGNAL); }
}
