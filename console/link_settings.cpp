/*
 * Holds the settings in a function-local static, built on the first call.
 */
#include "console/link_settings.h"

namespace morvane {

LinkSettings& TheLinkSettings() {
  static LinkSettings settings;
  return settings;
}

}  // namespace morvane
