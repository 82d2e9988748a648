// Each test case starts with an empty exit chain that has not run.
#pragma once

namespace pickfile {

void ResetExitChainForTests();

}  // namespace pickfile
