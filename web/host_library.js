// The host functions of pram's WebAssembly builds (declared in
// src/platform/web_host.h). Each hands over to the host object `pramHost`:
// node_host.js defines it under node, the page's worker in the browser.
mergeInto(LibraryManager.library, {
  pram_host_output_is_terminal: function () { return pramHost.outputIsTerminal() ? 1 : 0; },
  pram_host_input_is_terminal: function () { return pramHost.inputIsTerminal() ? 1 : 0; },
  pram_host_utf8: function () { return pramHost.utf8() ? 1 : 0; },
  pram_host_write: function (bytes, size) { pramHost.write(HEAPU8.subarray(bytes, bytes + size)); },
  pram_host_read: function (buffer, capacity) {
    return pramHost.read(HEAPU8.subarray(buffer, buffer + capacity));
  },
  pram_host_read_key: function (buffer, capacity) {
    return pramHost.readKey(HEAPU8.subarray(buffer, buffer + capacity));
  },
  pram_host_will_read: function (purpose) { pramHost.willRead(purpose); },
  pram_host_poll: function () { return pramHost.poll() ? 1 : 0; },
  pram_host_can_stop: function () { return pramHost.canStop() ? 1 : 0; },
});
