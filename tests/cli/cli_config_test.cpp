// The config file's reader: what it takes, what it refuses (naming the file, line and key),
// and which file it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/config_file.h"
#include "cli_fixture.h"
#include "temp_folder.h"

namespace vantrel::testing {
namespace {

// Checks the config file at three levels: ParseConfig on text in memory, LoadConfig on a real file
// with its type and mode, and the whole program run with a file in place. Parsing yields an object
// whose Find takes a key and a port and gives the value with its line, or null. Settings in a
// [port ...] section apply to that port alone and win over the general ones, and the command line
// wins over both. A refusal comes back as an empty result with one message in the error string.
TEST(ConfigFile, TakesKeysCommentsAndPortSections) {
  std::string error;
  const auto file = ParseConfig(
      "# my device\n"
      "port = /dev/serial/by-id/usb-X-if00   # the cradle\n"
      "\n"
      "baud=38400\n"
      "  timeout = 0\n"
      "[port /dev/ttyUSB1]\n"
      "baud = 9600\n"
      "greet-wait = 20\n"
      "deadline = 45\n",
      "cfg", &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Find("port", "x")->value, "/dev/serial/by-id/usb-X-if00");
  EXPECT_EQ(file->Find("port", "x")->line, 2);
  EXPECT_EQ(file->Find("baud", "/dev/ttyUSB0")->value, "38400");
  // The section's 9600 hides the general 38400 for this port, while the timeout below is not in
  // the section and falls back to the general 0.
  EXPECT_EQ(file->Find("baud", "/dev/ttyUSB1")->value, "9600");
  EXPECT_EQ(file->Find("timeout", "/dev/ttyUSB1")->value, "0");
  EXPECT_EQ(file->Find("greet-wait", "/dev/ttyUSB1")->value, "20");
  // Only the section of ttyUSB1 sets this key, so another port gets null and not a value borrowed
  // from there.
  EXPECT_FALSE(file->Find("greet-wait", "/dev/ttyUSB0"));
  EXPECT_FALSE(file->Find("deadline", "COM1"));
}

// Each text has one mistake, and the whole message is compared, so any change of wording must be
// made here too.
TEST(ConfigFile, RefusesWithTheFileTheLineAndTheKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The second case starts with an empty line to show that it is counted. A timeout may be 0, but
  // the other times start at 1. A key set twice is reported at its second place and names the
  // first. The message for a control character does not repeat the value, so the escape sequence
  // cannot reach a terminal.
  const Case cases[] = {
      {"speed = 9600\n", "cfg:1: speed: no such key (the keys are port, baud, timeout, deadline, greet-wait, persist)"},
      {"\nbaud = 12345\n", "cfg:2: baud: no line speed '12345' (38400, 19200, 9600, 4800, 2400, 1200, 600, 300)"},
      {"baud\n", "cfg:1: not a `key = value` line"},
      {"timeout = -1\n", "cfg:1: timeout: '-1' is not a number of seconds from 0 to 86400"},
      {"deadline = 0\n", "cfg:1: deadline: '0' is not a number of seconds from 1 to 86400"},
      {"greet-wait = 5s\n", "cfg:1: greet-wait: '5s' is not a number of seconds from 1 to 86400"},
      {"persist = 0\n", "cfg:1: persist: '0' is not a number of seconds from 1 to 86400"},
      {"port = ttyUSB0\n", "cfg:1: port: 'ttyUSB0' is neither COMn, an absolute device path nor a network address"},
      {"port = COM0\n", "cfg:1: port: 'COM0' is no COMn port (COM1 to COM255)"},
      {"baud = 9600\nbaud = 4800\n", "cfg:2: baud: set a second time (first on line 1)"},
      {"[port /dev/ttyS0]\nport = COM2\n", "cfg:2: port: the port of a [port ...] section is its name"},
      {"[device x]\n", "cfg:1: a section is [port PATH]"},
      {"[port /a]\n[port /a]\n", "cfg:2: [port /a] a second time"},
      {"baud = 96\x1b[2J00\n", "cfg:1: a control character"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseConfig(c.text, "cfg", &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ConfigFile, WhereItIsAndWhoMayWriteIt) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The path is built from this variable, so the comparison below needs it set and absolute.
  ASSERT_TRUE(config && config[0] == '/');
  EXPECT_EQ(DefaultConfigPath(), std::string(config) + "/vantrel/config");

  std::string folder = q417::testing::TempPattern("vantrel-config");
  // mkdtemp writes the chosen name into the string it is given, so it needs the writable buffer.
  ASSERT_TRUE(::mkdtemp(folder.data()));
  const std::string path = folder + "/config";
  std::string error;
  // A file that does not exist is no error: the result is valid and only `present` is false.
  const auto missing = LoadConfig(path, &error);
  ASSERT_TRUE(missing) << error;
  EXPECT_FALSE(missing->present);

  std::ofstream(path) << "baud = 9600\n";
  ::chmod(path.c_str(), 0644);
  const auto read = LoadConfig(path, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_TRUE(read->present);
  EXPECT_EQ(read->Find("baud", "COM1")->value, "9600");

  ::chmod(path.c_str(), 0666);
  // Only the mode has changed since the read that worked, so write access for others must be the
  // cause.
  EXPECT_FALSE(LoadConfig(path, &error));
  EXPECT_EQ(error, path + ": others may write it (chmod go-w, and it must be yours)");
  ::unlink(path.c_str());
  // Mode 0600 passes the rule on writers, which leaves the file type as the one reason to refuse.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(LoadConfig(path, &error));
  EXPECT_EQ(error, path + ": not a regular file");
  std::filesystem::remove_all(folder);
}

// Adds a config file to the device fixture, for tests that run the whole program.
class CliConfig : public CliFixture {
 protected:
  // Writes the file inside the test's own folder and points XDG_CONFIG_HOME there, so later runs
  // find it without an option. The folders are open to the owner only.
  void WriteConfig(const std::string& text) {
    ::mkdir(Path("config").c_str(), 0700);
    ::mkdir(Path("config/vantrel").c_str(), 0700);
    WriteFile(Path("config/vantrel/config"), text);
    SetEnvironment("XDG_CONFIG_HOME=" + Path("config"));
  }
};

TEST_F(CliConfig, TheFilesPortServesAndTheCommandLineWins) {
  WriteConfig("port = " + device->SlavePath() + "\n[port " + device->SlavePath() + "]\nbaud = 38400\n");
  WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\HELLO.TXT", {'h', 'i'}, 0x5A92, 0x6000); });
  // RunBare gives no port, so the listing can only work with the one from the file.
  const CliRun listed = RunBare({"ls"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("HELLO.TXT"), std::string::npos) << listed.out;

  const CliRun shown = RunBare({"config"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  const std::string file = Path("config/vantrel/config");
  EXPECT_NE(shown.out.find("port = " + device->SlavePath()), std::string::npos) << shown.out;
  // Each setting is shown with its source in brackets, so the match runs from the source of one to
  // the start of the next.
  EXPECT_NE(shown.out.find("(" + file + ":1)\nbaud = 38400"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("(" + file + ":3)\ntimeout = none"), std::string::npos) << shown.out;

  // --port wins: the file's port is not even opened.
  const CliRun other = RunBare({"--port", "/dev/q417-no-such-port", "ls"});
  EXPECT_EQ(other.status, 3) << other.err;
  EXPECT_NE(other.err.find("/dev/q417-no-such-port"), std::string::npos) << other.err;
  // The section is for the device's port, so with COM3 chosen its 38400 would not apply anyway;
  // the baud shown comes from the option.
  const CliRun overridden = RunBare({"--baud", "9600", "--port", "COM3", "config"});
  EXPECT_NE(overridden.out.find("port = COM3"), std::string::npos) << overridden.out;
  EXPECT_NE(overridden.out.find("baud = 9600                       (command line)"), std::string::npos)
      << overridden.out;
}

TEST_F(CliConfig, AMistakeStopsEveryCommandBeforeThePortIsOpened) {
  WriteConfig("port = " + device->SlavePath() + "\nbaud = 1234\n");
  // `config` is refused as well, although it only prints the settings.
  for (const char* command : {"ls", "config", "version"}) {
    const CliRun run = RunBare({command});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_NE(run.err.find(Path("config/vantrel/config") + ":2: baud: no line speed '1234'"), std::string::npos)
        << run.err;
  }
  // The port in the file is a working one, so a count of zero shows that the mistake was found
  // before the device was contacted.
  EXPECT_EQ(Negotiations(), 0u);
  // Help must still work while the file is broken.
  EXPECT_EQ(RunBare({"--help"}).status, 0);
}

}  // namespace
}  // namespace vantrel::testing
