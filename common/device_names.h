// Device names as the user writes them (UTF-8, '/' or '\' between parts) and as the device
// takes them (CP932 bytes, '\' between parts), for the command line and the mount alike.
#pragma once

#include <optional>
#include <string>

namespace q417 {

// The device path for a name the user wrote; nullopt when CP932 cannot write it.
std::optional<std::string> DevicePath(const std::string& utf8);

// A device name for showing and for naming PC files: decoded from CP932.
std::string ShownName(const std::string& cp932);

// The last part of a device path given in UTF-8 ('/' or '\' separated); "" for a root.
std::string LastPart(const std::string& utf8Path);

// parent and child joined with one '\' (UTF-8 device paths); a root parent is "\".
std::string JoinDevice(const std::string& parent, const std::string& child);

// The same for CP932 paths, where the second byte of a character may be 0x5C itself.
std::string JoinCp932(const std::string& parent, const std::string& child);
// Whether a CP932 path ends in a separator ('\' or ':') that is a character of its own.
bool EndsInSeparator(const std::string& cp932);
// A CP932 name with its single-byte ASCII letters upper-cased, as DOS compares names.
std::string FoldedName(const std::string& cp932);
// Whether CP932 bytes decode without a replacement character.
bool Decodable(const std::string& cp932);

}  // namespace q417
