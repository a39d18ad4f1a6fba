// Where the progress dialog comes from: a plain process runs every call headless and loads
// neither Qt nor the dialog plugin; a Qt process loads the plugin beside the library and
// shows its dialog, or, without a usable plugin, runs headless and says so once on stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "q417tov32.h"

extern char** environ;

namespace q417::testing {
namespace {

// The file names of every object loaded in this process.
std::vector<std::string> LoadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name ? info->dlpi_name : "");
        return 0;
      },
      &names);
  return names;
}

bool Loaded(const std::string& part) {
  for (const std::string& name : LoadedObjects())
    if (name.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ClientRun {
  std::vector<std::string> out;
  std::vector<std::string> err;
  int status = -1;
};

// Runs the Qt client offscreen with extra environment entries, its output in folder.
ClientRun RunQtClient(const std::string& folder, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string outPath = folder + "/out", errPath = folder + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(QT_CLIENT), nullptr};
  ClientRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, QT_CLIENT, &actions, nullptr, argv, envp.data()) == 0) waitpid(pid, &run.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  run.out = Lines(outPath);
  run.err = Lines(errPath);
  return run;
}

// The library's own lines among what Qt may say on stderr.
std::vector<std::string> LibraryLines(const std::vector<std::string>& err) {
  std::vector<std::string> ours;
  for (const std::string& line : err)
    if (line.rfind("q417tov32:", 0) == 0) ours.push_back(line);
  return ours;
}

class DialogPlugin : public DeviceFixture {};

TEST_F(DialogPlugin, APlainProcessRunsHeadlessAndLoadsNeitherQtNorThePlugin) {
  ASSERT_TRUE(Loaded("libq417tov32.so"));
  int32_t result = 99;
  char version[8] = {};
  EXPECT_EQ(u_nego(nullptr, 1, -2, 4, &result), 0);
  EXPECT_EQ(u_ver(nullptr, 1, -2, 4, version, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(u_end(nullptr, 1, -2, 4, &result), 0);
  for (const std::string& name : LoadedObjects()) {
    EXPECT_EQ(name.find("libQt"), std::string::npos) << name;
    EXPECT_EQ(name.find("q417tov32-dialog"), std::string::npos) << name;
  }
}

struct QtCase {
  const char* name;
  std::vector<std::string> env;
  const char* shown;        // "dialog" or "headless"
  const char* libraryLine;  // the one stderr line expected from the library, or nullptr
};

TEST_F(DialogPlugin, AQtProcessShowsThePluginsDialogOrSaysOnceWhyNot) {
  const QtCase cases[] = {
      {"plugin beside the library", {}, "dialog", nullptr},
      {"plugin named by the variable", {std::string("VANTREL_DIALOG_PLUGIN=") + DIALOG_PLUGIN}, "dialog", nullptr},
      {"no plugin",
       {"VANTREL_DIALOG_PLUGIN=/nonexistent/libq417tov32-dialog.so"},
       "headless",
       "q417tov32: no progress dialog: /nonexistent/libq417tov32-dialog.so: cannot open shared object file"},
      {"not a plugin",
       {std::string("VANTREL_DIALOG_PLUGIN=") + CORE_LIBRARY},
       "headless",
       "q417tov32: no progress dialog: " CORE_LIBRARY ": not a dialog plugin of this library"},
  };
  // Slow enough answers that the client's probe sees each dialog.
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 150; });
  const std::string folder = ScratchFolder("plugin");
  for (const QtCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientRun run = RunQtClient(folder, c.env);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ(run.out, (std::vector<std::string>{"0", "0", "0", c.shown}));
    const std::vector<std::string> ours = LibraryLines(run.err);
    if (!c.libraryLine) {
      EXPECT_TRUE(ours.empty()) << ours.front();
    } else {
      ASSERT_EQ(ours.size(), 1u) << "said once for three calls";
      EXPECT_EQ(ours[0].rfind(c.libraryLine, 0), 0u) << ours[0];
    }
  }
}

}  // namespace
}  // namespace q417::testing
