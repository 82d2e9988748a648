#include "demo.h"

#include "exit_chain.h"

void RunDemo() { EndProgram(0); }
