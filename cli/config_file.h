// vantrel's config file, $XDG_CONFIG_HOME/vantrel/config (else ~/.config/vantrel/config):
// lines of `key = value`, `#` comments, blank lines, and `[port PATH]` sections whose keys hold
// for that port only. Every key and value is checked when the file is read; a mistake names
// the file, the line and the key.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vantrel {

struct ConfigValue {
  std::string value;
  int line = 0;
};

using ConfigSettings = std::map<std::string, ConfigValue>;

struct ConfigFile {
  std::string path;
  bool present = false;                         // false: no file, every setting is a default
  ConfigSettings settings;                      // outside any section
  std::map<std::string, ConfigSettings> ports;  // [port PATH] sections, by PATH

  // The value of key for port: the port's section first, then the file's own; nullopt when
  // the file sets neither.
  std::optional<ConfigValue> Find(const std::string& key, const std::string& port) const;
};

// The keys a file may set, in the order `vantrel config` shows them.
constexpr const char* kConfigKeys[] = {"port", "baud", "timeout", "deadline", "greet-wait", "persist"};

// The file's place; empty when neither XDG_CONFIG_HOME nor HOME names an absolute folder.
std::string DefaultConfigPath();

// Parses text read from path (path only names it in messages).
std::optional<ConfigFile> ParseConfig(const std::string& text, const std::string& path, std::string* error);

// Reads and parses the file at path. A missing file is an empty config; one that others may
// write, or that is not a regular file, is refused.
std::optional<ConfigFile> LoadConfig(const std::string& path, std::string* error);

}  // namespace vantrel
