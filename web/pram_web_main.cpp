// pram in the page's worker: the simulator as `pram` runs it, and the
// machine view. Each time the simulator waits for input the worker calls
// pram_view_snapshot and posts the snapshot to the page, so the view shows
// the state after every command and every trace page, and never slows a
// run. Single steps record the words they read and wrote for it.
#include <emscripten/emscripten.h>

#include <string>

#include "console/simulator.h"
#include "debug/machine_view.h"

namespace {

pram::Session* running = nullptr;
pram::StepAccesses step_accesses;
std::string snapshot;

}  // namespace

// The snapshot as JSON, the whole data memory in its window; "" before
// the session starts. forget_step: the next command's snapshot shows the
// accesses only if it steps again (given at the command prompt).
extern "C" EMSCRIPTEN_KEEPALIVE const char* pram_view_snapshot(int forget_step) {
  if (running == nullptr) return "";
  snapshot = pram::SnapshotJson(pram::TakeSnapshot(running->machine, running->debugger, &step_accesses,
                                                   running->access_model, 0, pram::kMemoryWords));
  if (forget_step != 0) step_accesses.Clear();
  return snapshot.c_str();
}

int main(int argc, char** argv) {
  const int status = pram::SimulatorMain(argc, argv, [](pram::Session& session) {
    running = &session;
    session.step_accesses = &step_accesses;
  });
  running = nullptr;
  return status;
}
