// The functions the JavaScript host of a WebAssembly build provides. Under
// node they work on file descriptors 0 and 1; in the browser's worker on the
// page's mailbox.
#pragma once

#include <cstddef>

extern "C" {
// Non-zero when standard output / standard input is a terminal, and when
// the terminal shows UTF-8.
int pram_host_output_is_terminal();
int pram_host_input_is_terminal();
int pram_host_utf8();
void pram_host_write(const char* bytes, std::size_t size);
// Waits for input: the number of bytes stored (at least 1), 0 at end of
// input, -2 when Stop or Ctrl-C broke the wait off.
int pram_host_read(char* buffer, std::size_t capacity);
// One key read with echo and line editing off: the bytes it sent, as for
// pram_host_read.
int pram_host_read_key(char* buffer, std::size_t capacity);
// What the next read is for: 1 a command line, 2 a value line, 3 a data
// line, 4 a key.
void pram_host_will_read(int purpose);
// Called from a long run: non-zero when Stop was asked for.
int pram_host_poll();
// Non-zero when the host can stop a run (the browser; node keeps Ctrl-C's
// ordinary meaning).
int pram_host_can_stop();
}
