// The static table of the 21 commands: label, kind, default ViewMode, enabled flag and the
// export, bound to its kind's argument list. Row n is slot n.
#pragma once

#include <cstdint>

#include "q417tov32.h"

namespace morvane {

// What a command passes after the common four arguments; each kind has its own class.
enum CommandKind : int32_t {
  kKindNoArg = 1,      // nothing
  kKindOneBuf = 2,     // first buffer
  kKindTwoBuf = 3,     // first buffer, second buffer
  kKindSysFile = 4,    // first buffer (as kind 2, its own class)
  kKindPower = 5,      // address of the value word
  kKindStdForm = 6,    // format level
  kKindGeoFormat = 7,  // block, sector, cluster, header, format level
  kKindDir = 8,        // first buffer, second buffer, argument word, address of the value word
  kKindChkdsk = 9,     // argument word, problem kind, first buffer, the two cluster counts
};

// The argument lists of the kinds: owner, port, ViewMode, baud code, then the kind's own,
// and last the result code.
using NoArgExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, int32_t* result);
using OneBufExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, char* param1, int32_t* result);
using TwoBufExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, char* param1, char* param2, int32_t* result);
using SysFileExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, char* param1, int32_t* result);
using PowerExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, int32_t* value, int32_t* result);
using StdFormExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, int32_t level, int32_t* result);
using GeoFormatExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, int32_t block, int32_t sector,
                                    int32_t cluster, int32_t header, int32_t level, int32_t* result);
using DirExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, char* param1, char* param2, int32_t argWord,
                              int32_t* value, int32_t* result);
using ChkdskExport = int32_t (*)(q417_window, int32_t, int32_t, int32_t, int32_t argWord, int32_t* problemKind,
                                 char* param1, int32_t* clusterCounts, int32_t* result);

// One row. Only the entry of the row's own kind is set.
struct CommandRow {
  const char* label = nullptr;
  int32_t kind = 0;
  int32_t defaultViewMode = 0;
  int32_t enabled = 0;  // 1: the button is enabled
  NoArgExport noArg = nullptr;
  OneBufExport oneBuf = nullptr;
  TwoBufExport twoBuf = nullptr;
  SysFileExport sysFile = nullptr;
  PowerExport power = nullptr;
  StdFormExport stdForm = nullptr;
  GeoFormatExport geoFormat = nullptr;
  DirExport dir = nullptr;
  ChkdskExport chkdsk = nullptr;
};

inline constexpr int kCommandRows = 21;

extern const CommandRow g_commandTable[kCommandRows];

}  // namespace morvane
