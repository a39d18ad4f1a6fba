/*
 * Merges the config file's values into the parsed command line and records where each setting came
 * from. ApplyConfig writes into the CommandLine it is given, so its caller finds the effective
 * values there, while the Settings it returns holds text for display. SettingsText then lays those
 * rows out as aligned lines and closes with the config file's path.
 */
#include "cli/settings.h"

#include <cstdlib>

#include "cli/name_escaping.h"

namespace vantrel {
namespace {

constexpr const char* kFromCommandLine = "command line";
constexpr const char* kFromDefault = "default";

// The config's values are checked when it is read: these conversions cannot fail.
int Seconds(const ConfigValue& value) { return static_cast<int>(std::strtol(value.value.c_str(), nullptr, 10)); }

// Unset and zero are different states: an unset value gives the caller's text, 0 gives "0 (no
// limit)" and 45 gives "45 s".
std::string SecondsText(const std::optional<int>& seconds, const char* unset) {
  if (!seconds) return unset;
  return *seconds == 0 ? "0 (no limit)" : std::to_string(*seconds) + " s";
}

}  // namespace

Settings ApplyConfig(const ConfigFile& file, CommandLine& line) {
  Settings settings;
  settings.configPath = file.path;
  settings.configPresent = file.present;
  const auto source = [&](const char* key) -> std::string {
    if (line.given.count(key)) return kFromCommandLine;
    // line is captured by reference, so the lookup uses the port as it stands when source is
    // called.
    const std::optional<ConfigValue> found = file.Find(key, line.port);
    return found ? file.path + ":" + std::to_string(found->line) : kFromDefault;
  };
  // The port first: the other keys may come from its section.
  if (!line.given.count("port")) {
    if (const auto port = file.Find("port", line.port)) line.port = port->value;
  }
  const std::string portFrom = source("port");
  if (!line.given.count("baud")) {
    // A rate without a baud code leaves line.baudCode as it was.
    if (const auto baud = file.Find("baud", line.port))
      line.baudCode = BaudCodeFor(std::strtol(baud->value.c_str(), nullptr, 10)).value_or(line.baudCode);
  }
  if (!line.given.count("timeout")) {
    if (const auto timeout = file.Find("timeout", line.port)) line.timeoutSeconds = Seconds(*timeout);
  }
  if (const auto wait = file.Find("greet-wait", line.port)) line.greetWaitSeconds = Seconds(*wait);
  if (const auto deadline = file.Find("deadline", line.port)) line.deadlineSeconds = Seconds(*deadline);
  if (!line.given.count("persist")) {
    if (const auto persist = file.Find("persist", line.port)) line.persistSeconds = Seconds(*persist);
  }

  // Built after the assignments above, so the rows show the merged values. The texts for unset
  // values are display only: the fields in line stay unset.
  settings.rows = {
      {"port", EscapedText(line.port), portFrom},
      {"baud", std::to_string(BitsPerSecondFor(line.baudCode)), source("baud")},
      {"timeout", SecondsText(line.timeoutSeconds, "none"), source("timeout")},
      {"deadline", SecondsText(line.deadlineSeconds, "30 s (600 s for format and chkdsk)"), source("deadline")},
      {"greet-wait", SecondsText(line.greetWaitSeconds, "10 s"), source("greet-wait")},
      {"persist", SecondsText(line.persistSeconds, "none (each run ends its link)"), source("persist")},
  };
  return settings;
}

std::string SettingsText(const Settings& settings) {
  std::string text;
  for (const SettingSource& row : settings.rows) {
    std::string head = row.key + " = " + row.value;
    // Only short heads are padded, as resize would cut a longer one. "port = COM1" has 11
    // characters and gets 21 blanks.
    if (head.size() < 32) head.resize(32, ' ');
    text += head + "  (" + row.from + ")\n";
  }
  if (settings.configPath.empty()) text += "config file: none (neither XDG_CONFIG_HOME nor HOME is set)\n";
  else text += "config file: " + settings.configPath + (settings.configPresent ? "" : " (not there)") + "\n";
  return text;
}

}  // namespace vantrel
