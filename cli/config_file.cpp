/*
 * Turns the text of a settings file into a ConfigFile and answers lookups in it. LoadConfig opens
 * and vets the file, then hands its text to ParseConfig, which walks it line by line, tracks the
 * section it is in and passes each key and value through Problem before storing them. The first
 * mistake ends the parse: the result is nullopt and *error holds the message. Find returns nullopt
 * for a key the file leaves out, so defaults are not filled in here.
 */
#include "cli/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/command_line.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

// A config file is a few lines; anything larger is not one.
constexpr size_t kMaxConfigBytes = 64 * 1024;
// Seconds: ViewMode is a 32-bit count, and a day is more than any wait a user means.
constexpr long kMaxSeconds = 86400;

// Dropping '\r' here lets a file with CRLF line ends parse. Text made of blanks alone gives an
// empty string.
std::string Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(start, end - start + 1));
}

// The loop variable is unsigned because plain char may be signed: the bytes of a UTF-8 path would
// then be negative and count as below 0x20.
bool HasControl(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A whole number of seconds from lowest to kMaxSeconds.
std::string SecondsProblem(const std::string& value, long lowest) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a value left from an earlier call would
  // look like a failure.
  errno = 0;
  const long n = std::strtol(value.c_str(), &end, 10);
  // The empty test is needed because strtol on "" also stops at '\0' and gives 0, which a lowest
  // of 0 would let through. "30s" fails on *end, 86401 on the range.
  if (value.empty() || *end != '\0' || errno != 0 || n < lowest || n > kMaxSeconds)
    return "'" + value + "' is not a number of seconds from " + std::to_string(lowest) + " to " +
           std::to_string(kMaxSeconds);
  return {};
}

std::string PortProblem(const std::string& value) {
  if (value.empty() || HasControl(value)) return "a port is COMn, a device path or a network address";
  // A value that begins with COM is settled here and never reaches the path test: COM255 passes,
  // while COM0, COM256 and COM3x do not.
  if (value.rfind("COM", 0) == 0) {
    char* end = nullptr;
    const long n = std::strtol(value.c_str() + 3, &end, 10);
    if (value.size() > 3 && *end == '\0' && n >= 1 && n <= 255) return {};
    return "'" + value + "' is no COMn port (COM1 to COM255)";
  }
  if (value[0] == '/' || value.find("://") != std::string::npos) return {};
  return "'" + value + "' is neither COMn, an absolute device path nor a network address";
}

// What is wrong with key = value; empty when nothing is. inSection: a [port ...] section,
// where the port itself cannot be set.
std::string Problem(const std::string& key, const std::string& value, bool inSection) {
  if (key == "port") return inSection ? "the port of a [port ...] section is its name" : PortProblem(value);
  if (key == "baud") {
    char* end = nullptr;
    const long bits = std::strtol(value.c_str(), &end, 10);
    // BaudCodeFor decides which speeds exist. The list in the message is written out by hand, so a
    // change there has to be repeated here.
    if (!value.empty() && *end == '\0' && BaudCodeFor(bits)) return {};
    return "no line speed '" + value + "' (38400, 19200, 9600, 4800, 2400, 1200, 600, 300)";
  }
  if (key == "timeout") return SecondsProblem(value, 0);
  if (key == "deadline" || key == "greet-wait" || key == "persist") return SecondsProblem(value, 1);
  // A key added to kConfigKeys needs a branch above as well; without one it is refused here by a
  // message that lists it as known.
  std::string known;
  for (const char* k : kConfigKeys) known += (known.empty() ? "" : ", ") + std::string(k);
  return "no such key (the keys are " + known + ")";
}

}  // namespace

std::optional<ConfigValue> ConfigFile::Find(const std::string& key, const std::string& port) const {
  // The map compares plain text, so port has to be spelled exactly as in the section's header. A
  // section that lacks the key falls through to the file-wide settings.
  if (const auto section = ports.find(port); section != ports.end()) {
    if (const auto found = section->second.find(key); found != section->second.end()) return found->second;
  }
  if (const auto found = settings.find(key); found != settings.end()) return found->second;
  return std::nullopt;
}

std::string DefaultConfigPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/vantrel/config";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::string(home) + "/.config/vantrel/config";
  return {};
}

std::optional<ConfigFile> ParseConfig(const std::string& text, const std::string& path, std::string* error) {
  ConfigFile file;
  file.path = path;
  file.present = true;
  // Where the next pair is stored. std::map keeps its elements in place while others are added, so
  // a pointer into file.ports stays valid.
  ConfigSettings* current = &file.settings;
  int number = 0;
  const auto fail = [&](const std::string& what) {
    *error = path + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  // With <= the text after the last newline gets its turn even when it is empty; start then
  // becomes size + 1 and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + start, end - start);
    start = end + 1;
    ++number;
    // A # cuts the line wherever it stands, inside a value too: `port = /dev/a#b` sets /dev/a.
    if (const size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    const std::string line = Trimmed(raw);
    if (line.empty()) continue;
    // The comment and the outer blanks are gone by now, but a tab between key and value is still
    // there and is refused.
    if (HasControl(line)) return fail("a control character");
    if (line.front() == '[') {
      if (line.back() != ']' || line.rfind("[port ", 0) != 0) return fail("a section is [port PATH]");
      // "[port " is 6 characters and "]" is 1, so the size is at least 7 and the subtraction
      // cannot wrap. "[port /dev/ttyS0]" has 17, which leaves the 10 of /dev/ttyS0.
      const std::string port = Trimmed(std::string_view(line).substr(6, line.size() - 7));
      if (std::string why = PortProblem(port); !why.empty()) return fail("[port " + port + "]: " + why);
      if (file.ports.count(port)) return fail("[port " + port + "] a second time");
      current = &file.ports[port];
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return fail("not a `key = value` line");
    const std::string key = Trimmed(std::string_view(line).substr(0, equals));
    const std::string value = Trimmed(std::string_view(line).substr(equals + 1));
    if (std::string why = Problem(key, value, current != &file.settings); !why.empty()) return fail(key + ": " + why);
    // A key may stand once outside the sections and once in each section; a repeat within one of
    // these is an error, so no value silently replaces another.
    if (current->count(key))
      return fail(key + ": set a second time (first on line " + std::to_string((*current)[key].line) + ")");
    (*current)[key] = ConfigValue{value, number};
  }
  return file;
}

std::optional<ConfigFile> LoadConfig(const std::string& path, std::string* error) {
  ConfigFile empty;
  empty.path = path;
  if (path.empty()) return empty;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the regular-file test below
  // could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return empty;
    *error = path + ": " + q417::ErrnoText(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string problem;
  // fstat asks about the open descriptor, so these tests apply to the very file that is read. 022
  // is write permission for group and others: mode 0644 passes, 0664 does not.
  if (::fstat(fd, &st) != 0) problem = q417::ErrnoText(errno);
  else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
  // Whoever may write it chooses the port and what is sent: only the user (or root).
  else if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & 022) != 0)
    problem = "others may write it (chmod go-w, and it must be yours)";
  else if (st.st_size > static_cast<off_t>(kMaxConfigBytes)) problem = "larger than a config file can be";
  std::string text;
  if (problem.empty()) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxConfigBytes)
      text.append(buffer, static_cast<size_t>(n));
    // The text is made before close, which may change errno.
    if (n < 0) problem = q417::ErrnoText(errno);
  }
  ::close(fd);
  if (!problem.empty()) {
    *error = path + ": " + problem;
    return std::nullopt;
  }
  return ParseConfig(text, path, error);
}

}  // namespace vantrel
