// The settings a run uses, from the command line, the config file and the defaults, and where
// each came from (`vantrel config`). The command line wins over the file; the file's port over
// COM1, the default that $VANTREL_COM1 redirects.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/config_file.h"

namespace vantrel {

struct SettingSource {
  std::string key;
  std::string value;  // as `vantrel config` shows it
  std::string from;   // "command line", "FILE:LINE" or "default"
};

struct Settings {
  std::string configPath;
  bool configPresent = false;
  std::vector<SettingSource> rows;  // in kConfigKeys's order
};

// Fills in what the command line left to the file, and says where each setting came from.
Settings ApplyConfig(const ConfigFile& file, CommandLine& line);

// `vantrel config`'s text: one `key = value` line a setting with its source, then the file.
std::string SettingsText(const Settings& settings);

}  // namespace vantrel
