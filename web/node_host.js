// pram under node: the console is file descriptors 0 and 1, read and
// written synchronously, as the native program does. Node, not the C
// library, says whether they are terminals: emscripten's isatty answers
// "terminal" for a pipe too. Ctrl-C keeps its ordinary meaning (it ends
// node), except at the trace page's pause, where the key is read raw.
// The generated loader would fetch() the .wasm file when fetch exists (node
// 18 and later) and fail on a path; with fetch hidden it reads the file.
var fetch = undefined;
// V8 before 12 (node 20) compiles a function of more than about 8000
// virtual registers with its mid-tier register allocator, which spills the
// fast loop's state at every dispatch: the counting loop ran at half the
// rate. The build keeps that function smaller (CMakeLists.txt); this keeps
// the full allocator should it grow. (Read when the code is compiled, which
// is after this.)
if (Number(process.versions.v8.split('.')[0]) < 12) {
  require('v8').setFlagsFromString('--no-turbo-use-mid-tier-regalloc-for-huge-functions');
}
var pramHost = (function () {
  var fs = require('fs');
  var tty = require('tty');
  var pause = new Int32Array(new SharedArrayBuffer(4));

  // Standard input or output may be non-blocking (a terminal node has
  // touched): wait a little and try again.
  function retrying(operation) {
    for (;;) {
      try {
        return operation();
      } catch (error) {
        if (error.code === 'EAGAIN') {
          Atomics.wait(pause, 0, 0, 5);
          continue;
        }
        if (error.code === 'EOF') return 0;
        throw error;
      }
    }
  }

  function readInto(view) {
    try {
      return retrying(function () { return fs.readSync(0, view, 0, view.length, null); });
    } catch (error) {
      return 0;  // standard input is closed or unreadable: its end
    }
  }

  return {
    outputIsTerminal: function () { return tty.isatty(1); },
    inputIsTerminal: function () { return tty.isatty(0); },
    utf8: function () {
      var env = process.env;
      var locale = env.LC_ALL || env.LC_CTYPE || env.LANG || '';
      return /utf-?8/i.test(locale);
    },
    write: function (bytes) {
      var done = 0;
      try {
        while (done < bytes.length) {
          done += retrying(function () { return fs.writeSync(1, bytes, done, bytes.length - done); });
        }
      } catch (error) {
        // Output is gone (a closed pipe): nothing more can be shown.
      }
    },
    read: readInto,
    readKey: function (view) {
      if (!tty.isatty(0)) return readInto(view);
      var input = new tty.ReadStream(0);
      input.setRawMode(true);
      try {
        return readInto(view);
      } finally {
        input.setRawMode(false);
        input.destroy();
      }
    },
    willRead: function () {},
    poll: function () { return false; },
    canStop: function () { return false; },
  };
})();
