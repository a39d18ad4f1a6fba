// vantrel's config file and the names file of a backup folder: any text is read or refused
// with a message naming the file and line, and what is read checks out when applied.
#include <cstdint>
#include <string>

#include "cli/config_file.h"
#include "cli/names_file.h"
#include "cli/settings.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (const auto file = vantrel::ParseConfig(text, "config", &error)) {
    vantrel::CommandLine line;
    const vantrel::Settings settings = vantrel::ApplyConfig(*file, line);
    FUZZ_CHECK(settings.rows.size() == std::size(vantrel::kConfigKeys));
    FUZZ_CHECK(line.baudCode > 0);
    (void)vantrel::SettingsText(settings);
  } else {
    FUZZ_CHECK(error.rfind("config:", 0) == 0);
  }

  // A names file that parses says again what it holds.
  vantrel::NamesFile names;
  std::string problem;
  names.Parse(text, &problem);
  vantrel::NamesFile again;
  FUZZ_CHECK(again.Parse(names.Text(), &problem) == 0);
  FUZZ_CHECK(again.Text() == names.Text());
  return 0;
}
