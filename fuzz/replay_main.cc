// Runs a fuzz target without libFuzzer: every file named on the command line, and every
// file in every directory named there, is passed to LLVMFuzzerTestOneInput once. A
// violated property aborts the process, so the exit status tells whether all passed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return false;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Printed before the run, so that the input is named when a check aborts.
  std::fprintf(stderr, "replay %s\n", file.c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
      std::error_code ec;
      std::vector<fs::path> files;
      if (fs::is_directory(argv[i], ec)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], ec)) {
          if (entry.is_regular_file(ec))
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
      } else {
        files.emplace_back(argv[i]);
      }
      if (ec) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[i], ec.message().c_str());
        return 1;
      }
      for (const fs::path& file : files) {
        if (!replay(file))
          return 1;
        ++count;
      }
    }
    if (count == 0) {
      std::fprintf(stderr, "no inputs\n");
      return 1;
    }
    std::fprintf(stderr, "%zu inputs passed\n", count);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "replay failed: %s\n", e.what());
    return 1;
  }
}
