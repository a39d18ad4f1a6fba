// Who the program is: the names its profile is kept under and its message boxes carry.
#pragma once

namespace morvane {

inline constexpr char kOrganisationName[] = "Tessary";
inline constexpr char kApplicationName[] = "Morvane";

}  // namespace morvane
