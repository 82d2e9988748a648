// The whole of the pickfile command, apart from the process around it: the
// arguments in, the exit code out. main calls it; tests run it in a child
// on a pty of their own.
#pragma once

#include <string_view>
#include <vector>

namespace pickfile {

// The arguments after the program's name. Answers the exit code; the break
// key and the signals that end a pick may end the process before.
int RunCommand(const std::vector<std::string_view>& args);

}  // namespace pickfile
