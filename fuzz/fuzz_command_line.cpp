// vantrel's command line: any arguments (split at zero bytes) parse or are refused with a
// message, never anything else.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"vantrel"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 64; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  vantrel::CommandLine line;
  std::string error;
  if (!vantrel::ParseCommandLine(static_cast<int>(words.size()), argv.data(), line, &error)) {
    FUZZ_CHECK(!error.empty());
  } else {
    FUZZ_CHECK(line.baudCode >= 0);
    (void)vantrel::OwnOptionsHelp(line.command);
  }
  return 0;
}
