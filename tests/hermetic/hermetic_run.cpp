// Runs one test program in a private home: HOME, the XDG folders and TMPDIR all point into a
// fresh folder under the build tree, so no test reads or writes the user's own files and none
// depends on what an earlier run left. After the program ends, its runtime and temporary
// folders must be empty (a leftover fails the test, named), and the whole home is removed.
//
//   hermetic_run BASE PROGRAM [ARGS...]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

// The variables a user's own session may carry that change where or how the programs work.
constexpr const char* kClearedPrefixes[] = {"VANTREL_", "Q417_"};

// Where each variable points inside the home; every folder is the test's alone (0700).
struct HomeFolder {
  const char* variable;
  const char* folder;
};
constexpr HomeFolder kFolders[] = {
    {"XDG_CONFIG_HOME", "home/.config"},    {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_RUNTIME_DIR", "runtime"},    {"TMPDIR", "tmp"},
};
// The folders that must be empty when the program has ended.
constexpr const char* kMustBeEmpty[] = {"runtime", "tmp"};

pid_t g_child = -1;

void Forward(int signal) {
  if (g_child > 0) ::kill(g_child, signal);
}

void ClearSessionVariables() {
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    for (const char* prefix : kClearedPrefixes)
      if (entry.rfind(prefix, 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

bool MakeHome(const fs::path& home) {
  std::error_code error;
  fs::create_directories(home / "home", error);
  if (error) return false;
  ::chmod((home / "home").c_str(), 0700);
  ::setenv("HOME", (home / "home").c_str(), 1);
  for (const HomeFolder& f : kFolders) {
    fs::create_directories(home / f.folder, error);
    if (error || ::chmod((home / f.folder).c_str(), 0700) != 0) return false;
    ::setenv(f.variable, (home / f.folder).c_str(), 1);
  }
  return true;
}

// What the program left where nothing may stay, one line each.
std::vector<std::string> Leftovers(const fs::path& home) {
  std::vector<std::string> left;
  for (const char* folder : kMustBeEmpty) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home / folder, error))
      left.push_back(std::string(folder) + "/" + entry.path().filename().string());
  }
  return left;
}

void RemoveHome(const fs::path& home) {
  std::error_code error;
  // A test may have left a folder without write or search permission for itself.
  for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, error);
  }
  fs::permissions(home, fs::perms::owner_all, error);
  fs::remove_all(home, error);
  if (error) std::fprintf(stderr, "hermetic_run: could not remove %s: %s\n", home.c_str(), error.message().c_str());
}

int Run(char** argv) {
  g_child = ::fork();
  if (g_child < 0) return 127;
  if (g_child == 0) {
    ::execv(argv[0], argv);
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "hermetic_run: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "hermetic_run: %s ended by signal %d\n", argv[0], WTERMSIG(status));
  return 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hermetic_run BASE PROGRAM [ARGS...]\n");
    return 2;
  }
  const fs::path base = fs::absolute(argv[1]);  // the variables must name absolute folders
  std::error_code error;
  fs::create_directories(base, error);
  const std::string stem = fs::path(argv[2]).filename().string();
  std::string pattern = (base / (stem + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "hermetic_run: cannot make a home under %s: %s\n", base.c_str(), std::strerror(errno));
    return 2;
  }
  const fs::path home = pattern;
  if (!MakeHome(home)) {
    std::fprintf(stderr, "hermetic_run: cannot make the folders of %s\n", home.c_str());
    RemoveHome(home);
    return 2;
  }
  ClearSessionVariables();

  struct sigaction forward {};
  forward.sa_handler = Forward;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &forward, nullptr);
  int status = Run(argv + 2);

  const std::vector<std::string> left = Leftovers(home);
  for (const std::string& name : left)
    std::fprintf(stderr, "hermetic_run: %s left %s behind\n", stem.c_str(), name.c_str());
  if (!left.empty() && status == 0) status = 1;
  if (std::getenv("HERMETIC_KEEP") == nullptr) RemoveHome(home);
  else std::fprintf(stderr, "hermetic_run: kept %s\n", home.c_str());
  return status;
}
