// pram: the simulator on this process's standard input and output; with
// --dap, the debug adapter there.
#include "console/simulator.h"
#include "dap/debug_adapter.h"

int main(int argc, char** argv) { return pram::SimulatorMain(argc, argv, {}, pram::dap::ServeDebugAdapter); }
