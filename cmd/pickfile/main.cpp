// pickfile: one pick on /dev/tty, its answer on standard output (or in a
// file), how it ended in the exit code.
#include <string_view>
#include <vector>

#include <pickfile/cmd/run_command.h>

int main(int argc, char** argv) {
  return pickfile::RunCommand(std::vector<std::string_view>(argv + 1, argv + argc));
}
