// Names in the mounted folder: the kernel's UTF-8 paths taken apart, new names checked against
// the device's DOS 8.3 rules in CP932 before anything is sent, names compared as DOS compares
// them (ASCII letters without case), and the length each command takes for a path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::mount {

// Device path lengths in bytes that the exports take (longer: result 3, nothing sent).
constexpr size_t kMaxListedPath = 126;  // u_dir, u_del, u_rmdir, u_download
constexpr size_t kMaxMadePath = 63;     // u_mkdir, u_upload
constexpr size_t kMaxRenamedPath = 62;  // u_ren

// "/A/B.TXT" gives {"A", "B.TXT"}; "/" gives none.
std::vector<std::string> PathParts(const std::string& path);

// A new name for the device: CP932 with its ASCII letters upper-cased, as DOS stores it, or
// error: ENAMETOOLONG for a base over 8 bytes or an extension over 3, EINVAL for a second dot,
// an empty part, a character CP932 cannot write or one DOS refuses in names.
struct NewName {
  std::string cp932;
  int error = 0;
};
NewName DeviceNameFor(const std::string& utf8);

// Whether two names as shown (UTF-8) name the same DOS file: ASCII letters without case.
bool SameName(const std::string& a, const std::string& b);

// A name the device cannot hold (a dot name, one DeviceNameFor refuses) or the temporary name
// perl -i makes ("XX" and six letters or digits): such a file lives in this mount's cache only,
// until it is renamed to a name the device takes. Tools save that way: a temporary written
// whole, renamed over the file.
bool CacheOnlyName(const std::string& utf8);

// A name from the device that a Linux folder cannot show: empty, "." or "..", or with '/'.
bool Showable(const std::string& utf8);

// Whether a device name (cp932, shown decoded) may reach programs through the folder: it
// decodes, and holds no control character (C0, DEL, C1), which would reach every terminal
// that lists the folder or split a name in two for a script.
bool SafeToShow(const std::string& cp932, const std::string& shown);

}  // namespace vantrel::mount
