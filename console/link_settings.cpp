#include "console/link_settings.h"

LinkSettings& TheLinkSettings() {
  static LinkSettings settings;
  return settings;
}
