// Replays a fuzz target's corpus without libFuzzer: every regular file of the
// directories (or the files) named on the command line goes through
// LLVMFuzzerTestOneInput once. A target reports a broken invariant by
// aborting, so a run that comes back has passed; an empty corpus fails, since
// it would prove nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool ReadAll(const fs::path& p, std::vector<std::uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR_OR_FILE...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    // Absolute, since a target may move its working directory.
    fs::path arg = fs::absolute(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const auto& e : fs::directory_iterator(arg, ec))
        if (e.is_regular_file())
          inputs.push_back(e.path());
    } else if (fs::is_regular_file(arg, ec)) {
      inputs.push_back(arg);
    } else {
      std::fprintf(stderr, "%s: no such corpus\n", argv[i]);
      return 1;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "the corpus holds no inputs\n");
    return 1;
  }
  int failed = 0;
  std::vector<std::uint8_t> data;
  for (const fs::path& p : inputs) {
    if (!ReadAll(p, data)) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      ++failed;
      continue;
    }
    std::printf("%s (%zu bytes)\n", p.filename().c_str(), data.size());
    std::fflush(stdout);  // so a crash shows which input caused it
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::printf("%zu passed, %d failed\n", inputs.size() - static_cast<std::size_t>(failed), failed);
  return failed == 0 ? 0 : 1;
}
