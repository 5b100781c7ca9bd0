// core2d: steady-state one-group neutron flux and KEFF of a two-dimensional
// reflected reactor core.  Reads core.dat in the working directory; writes
// core.out, core.pla and core.txt.
#include "driver/run.hpp"

int main() { return core2d::run(); }
