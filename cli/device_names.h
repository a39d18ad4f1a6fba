// Device names on the command line: the shared rules (common/device_names.h) and how a name
// is printed.
#pragma once

#include <string>

#include "common/device_names.h"

namespace vantrel {

using q417::Decodable;
using q417::DevicePath;
using q417::EndsInSeparator;
using q417::FoldedName;
using q417::JoinCp932;
using q417::JoinDevice;
using q417::LastPart;
using q417::ShownName;

// A device path as the user wrote it, without the separators it ends in: "TREE/" names TREE
// for every command. A root (/, \, A:\) keeps its own.
std::string WithoutTrailingSeparator(const std::string& utf8);
// DevicePath of the operand without its trailing separators.
std::optional<std::string> OperandPath(const std::string& utf8);
// Whether the operand ends in / or \: a directory that takes a file under its own name.
bool NamesADirectory(const std::string& utf8);

// ASCII letters upper-cased, as DOS compares names, on UTF-8 text (whose other bytes are
// never ASCII).
std::string AsciiUpper(std::string utf8);

// A device name for a line of output: decoded, its control characters escaped (EscapedText).
std::string PrintedName(const std::string& cp932);

}  // namespace vantrel
