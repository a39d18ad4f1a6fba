// The set of commands the console works with: one command per slot, the two parameter
// buffers and the words every command reads or fills at the moment of its call.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "console/command.h"
#include "console/command_slots.h"
#include "console/command_table.h"
#include "console/format_geometry.h"

class QWidget;

namespace morvane {

class CTovCmdSet {
 public:
  // Room of the first buffer: names, 512 bytes of system file, and the disk check's problem
  // name, which the library may fill up to Q417_PROBLEM_NAME_SIZE bytes.
  static constexpr int32_t kParam1Size = Q417_PROBLEM_NAME_SIZE;
  // Room of the second buffer: names, or 128 directory entries.
  static constexpr int32_t kParam2Size = 2816;

  // ownerWindow (a QWidget*, may be null): the main dialog, made the link's owner window.
  explicit CTovCmdSet(void* ownerWindow);
  // Builds the commands from another table (tests bind recording entries this way).
  CTovCmdSet(void* ownerWindow, std::span<const CommandRow> table);
  virtual ~CTovCmdSet();
  CTovCmdSet(const CTovCmdSet&) = delete;
  CTovCmdSet& operator=(const CTovCmdSet&) = delete;

  // The label of a filled slot.
  QString GetLabel(int slot) const;
  // The message for the last result of a filled slot's command.
  QString ResultText(int slot) const;
  // The "result" box: the message and both buffers, with the stop sound.
  void ShowResult(QWidget* owner, int slot) const;

  CTovCmd* m_slots[kSlotCount] = {};  // owned; null marks an empty slot
  char* m_param1 = nullptr;           // kParam1Size bytes, shared by every set
  char* m_param2 = nullptr;           // kParam2Size bytes, shared by every set
  int32_t m_argWord = 0;              // extra argument of DIR info. and Chkdisk
  int32_t m_value = 0;                // power reading, free bytes of a listing
  FormatGeometry m_geometry;
  int32_t m_formatLevel = 2;      // 1..3
  int32_t m_formatFlashKind = 0;  // flash size position 0..2
  int32_t m_formatChoice = -1;    // geometry choice, -1 none yet

 private:
  void CreateSlot(int slot, std::span<const CommandRow> table);
};

}  // namespace morvane
