#include "cli/device_names.h"

#include "cli/name_escaping.h"

namespace vantrel {

std::string PrintedName(const std::string& cp932) { return EscapedText(ShownName(cp932)); }

}  // namespace vantrel
