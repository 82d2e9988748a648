// The demo driver: one pick, its results shown, the screen given back.
#pragma once

// Runs the demo on the active terminal and ends the program (exit code 0, or
// 255 through a pending break). Never returns.
[[noreturn]] void RunDemo();
