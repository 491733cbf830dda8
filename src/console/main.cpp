// pram: the simulator on this process's standard input and output.
#include "console/simulator.h"

int main(int argc, char** argv) { return pram::SimulatorMain(argc, argv); }
