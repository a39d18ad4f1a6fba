#include "commands/dialog_plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace q417 {
namespace {

// The plugin in the private folder beside the file this code was loaded from, else beside
// that file itself.
std::string PluginPath() {
  if (const char* path = std::getenv(kDialogPluginVariable); path && *path) return path;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginPath), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    if (slash != std::string::npos) {
      const std::string folder = library.substr(0, slash + 1);
      std::string installed = folder + kDialogPluginFolder + "/" + kDialogPluginFile;
      if (access(installed.c_str(), F_OK) == 0) return installed;
      return folder + kDialogPluginFile;
    }
  }
  return kDialogPluginFile;
}

const Q417DialogPlugin* Load(std::string& why) {
  const std::string path = PluginPath();
  // RTLD_NOW resolves the plugin's functions here, so a missing one fails the load instead of a
  // later call; RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    why = error ? error : path;
    return nullptr;
  }
  // Never closed: Qt keeps pointers into it (meta objects, queued calls).
  auto entry = reinterpret_cast<Q417DialogPluginEntry>(dlsym(handle, Q417_DIALOG_PLUGIN_ENTRY));
  const Q417DialogPlugin* table = entry ? entry(Q417_DIALOG_PLUGIN_VERSION) : nullptr;
  if (!table) why = path + ": not a dialog plugin of this library";
  return table;
}

}  // namespace

bool QtWidgetsLoaded() {
  // RTLD_NOLOAD gives a handle only when the library is already resident, but that handle still
  // counts as a reference, which the dlclose below gives back.
  void* handle = dlopen(kQtWidgetsLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

const Q417DialogPlugin* DialogPlugin() {
  // The static initializer runs once even when several threads arrive together. A failed load is
  // kept as well, so it is neither retried nor reported again.
  static const Q417DialogPlugin* const table = [] {
    std::string why;
    const Q417DialogPlugin* loaded = Load(why);
    if (!loaded) std::fprintf(stderr, "q417tov32: no progress dialog: %s; calls run without it\n", why.c_str());
    return loaded;
  }();
  return table;
}

}  // namespace q417
