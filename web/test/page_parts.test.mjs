// The page's pure parts under node: the file name rule, the plain text of
// terminal output, and the mailbox's messages.
import assert from 'node:assert/strict';
import test from 'node:test';

import { refuseFileName } from '../file_names.js';
import { Kind, MAILBOX_CAPACITY, MAX_FILE_BYTES, PageMailbox, WorkerMailbox, createMailboxBuffer } from '../mailbox.js';
import { PlainText } from '../plain_text.js';

test('file names stay in the folder', () => {
  const cases = [
    ['sum.eje', true], ['my data.txt', true], ['Versión.pal', true], ['.hidden', true],
    ['', false], ['.', false], ['..', false], ['../x', false], ['/x', false], ['a/b', false],
    ['a\\b', false], ['tab\there', false], ['nul\u0000', false], ['dev', false], ['x'.repeat(256), false],
  ];
  for (const [name, allowed] of cases) {
    assert.equal(refuseFileName(name) === null, allowed, JSON.stringify(name));
  }
});

test('the plain text of terminal output', () => {
  const cases = [
    ['CONTROL|T0>GO\r\nSum: 726\r\n', 'CONTROL|T0>GO\nSum: 726\n'],
    ['\x1b[1mP\x1b[0marallel \x1b[30;47mio\x1b[0m\x1b[K.', 'Parallel io.'],
    ['ab\b \bc', 'ac'],
    ['line\r\n\b', 'line\n'],
    ['bell\x07!', 'bell!'],
    ['Versi\u00f3n', 'Versión'],
  ];
  for (const [shown, text] of cases) {
    const plain = new PlainText();
    plain.add(new TextEncoder().encode(shown));
    assert.equal(plain.text, text, JSON.stringify(shown));
  }
  // A UTF-8 character and an escape sequence split over two chunks.
  const plain = new PlainText();
  const bytes = new TextEncoder().encode('\x1b[1mó\x1b[0m');
  plain.add(bytes.subarray(0, 3));
  plain.add(bytes.subarray(3));
  assert.equal(plain.text, 'ó');
});

test('the mailbox carries one message at a time, and Stop beside it', () => {
  const buffer = createMailboxBuffer();
  const page = new PageMailbox(buffer);
  const worker = new WorkerMailbox(buffer);
  assert.equal(worker.take(), null);
  const before = worker.signal();
  assert.equal(page.send(Kind.PutFile, new Uint8Array([0, 26, 255]), 'x.eje'), true);
  assert.equal(page.send(Kind.Input, new Uint8Array([65])), false);  // still full
  assert.notEqual(worker.signal(), before);
  assert.deepEqual(worker.take(), { kind: Kind.PutFile, name: 'x.eje', bytes: new Uint8Array([0, 26, 255]) });
  assert.equal(page.isEmpty(), true);
  assert.equal(worker.takeStop(), false);
  page.stop();
  assert.equal(worker.takeStop(), true);
  assert.equal(worker.takeStop(), false);
  assert.throws(() => page.send(Kind.PutFile, new Uint8Array(MAILBOX_CAPACITY), 'big'), RangeError);
  assert.equal(page.isEmpty(), true);
  // The largest file fits with the longest name.
  assert.equal(page.send(Kind.PutFile, new Uint8Array(MAX_FILE_BYTES).fill(7), 'n'.repeat(255)), true);
  const largest = worker.take();
  assert.equal(largest.name.length, 255);
  assert.equal(largest.bytes.length, MAX_FILE_BYTES);
  assert.equal(largest.bytes[MAX_FILE_BYTES - 1], 7);
});
