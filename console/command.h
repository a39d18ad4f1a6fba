// A command: one row of the table bound to the set whose buffers and words it passes. The
// nine kinds differ only in what they pass after the common four arguments.
#pragma once

#include <QString>
#include <cstdint>

#include "console/command_table.h"

namespace morvane {

class CTovCmdSet;

class CTovCmd {
 public:
  CTovCmd() = default;
  CTovCmd(const CommandRow& row, CTovCmdSet* set);
  virtual ~CTovCmd() = default;
  CTovCmd(const CTovCmd&) = delete;
  CTovCmd& operator=(const CTovCmd&) = delete;

  // Calls the export and returns what it returned; the base has none and returns -1000.
  virtual int32_t Execute();

  QString m_label;
  int32_t m_kind = 0;
  int32_t m_enabled = 0;
  int32_t m_viewMode = 0;
  int32_t m_result = 0;  // ResultCode of the last call

 protected:
  CTovCmdSet* m_set = nullptr;  // the buffers and words read at call time
};

// Kind 1: u_nego, u_end, u_reset.
class CTovCmdNoArg : public CTovCmd {
 public:
  CTovCmdNoArg(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.noArg) {}
  int32_t Execute() override;
  NoArgExport m_entry = nullptr;
};

// Kind 2: the single-name and single-buffer commands.
class CTovCmdOneBuf : public CTovCmd {
 public:
  CTovCmdOneBuf(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.oneBuf) {}
  int32_t Execute() override;
  OneBufExport m_entry = nullptr;
};

// Kind 3: copy, rename and the two transfers.
class CTovCmdTwoBuf : public CTovCmd {
 public:
  CTovCmdTwoBuf(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.twoBuf) {}
  int32_t Execute() override;
  TwoBufExport m_entry = nullptr;
};

// Kind 4: the system parameter file, read or written through the first buffer.
class CTovCmdSysFile : public CTovCmd {
 public:
  CTovCmdSysFile(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.sysFile) {}
  int32_t Execute() override;
  SysFileExport m_entry = nullptr;
};

// Kind 5: the power reading, into the set's value word.
class CTovCmdPower : public CTovCmd {
 public:
  CTovCmdPower(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.power) {}
  int32_t Execute() override;
  PowerExport m_entry = nullptr;
};

// Kind 6: format with the standard geometry at the remembered level.
class CTovCmdStdForm : public CTovCmd {
 public:
  CTovCmdStdForm(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.stdForm) {}
  int32_t Execute() override;
  StdFormExport m_entry = nullptr;
};

// Kind 7: format with the set's geometry at the remembered level.
class CTovCmdGeoFormat : public CTovCmd {
 public:
  CTovCmdGeoFormat(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.geoFormat) {}
  int32_t Execute() override;
  GeoFormatExport m_entry = nullptr;
};

// Kind 8: directory listing; pattern in the first buffer, entries into the second (as many
// bytes as the argument word says), free bytes into the value word.
class CTovCmdDir : public CTovCmd {
 public:
  CTovCmdDir(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.dir) {}
  int32_t Execute() override;
  DirExport m_entry = nullptr;
};

// Kind 9: one step of the disk check; problem kind into geometry.block, its name into the
// first buffer, the two cluster counts into geometry.sector and geometry.cluster.
class CTovCmdChkdsk : public CTovCmd {
 public:
  CTovCmdChkdsk(const CommandRow& row, CTovCmdSet* set) : CTovCmd(row, set), m_entry(row.chkdsk) {}
  int32_t Execute() override;
  ChkdskExport m_entry = nullptr;
};

}  // namespace morvane
