/*
 * Builds the console's commands from table rows, one object per slot, and turns their labels and
 * results into text. A row passes through CreateSlot, MakeCommand and Make, and its slot stays
 * null when one of them turns it down. Two static buffers back the parameters of every set, so
 * constructing a second set clears what the first one held.
 */
#include "console/command_set.h"

#include <cstring>
#include <new>

#include "console/link_settings.h"
#include "console/result_text.h"

namespace morvane {

namespace {

// The parameter buffers live as long as the program, like the link settings.
char g_param1[CTovCmdSet::kParam1Size];
char g_param2[CTovCmdSet::kParam2Size];

template <class Kind, class Export>
CTovCmd* Make(const CommandRow& row, CTovCmdSet* set, Export entry) {
  // A command without its export could never run; its slot stays empty like a failed one.
  if (!entry) return nullptr;
  // The nothrow form gives null when memory runs out, so that case ends as an empty slot too.
  return new (std::nothrow) Kind(row, set);
}

CTovCmd* MakeCommand(const CommandRow& row, CTovCmdSet* set) {
  switch (row.kind) {
    case kKindNoArg:
      return Make<CTovCmdNoArg>(row, set, row.noArg);
    case kKindOneBuf:
      return Make<CTovCmdOneBuf>(row, set, row.oneBuf);
    case kKindTwoBuf:
      return Make<CTovCmdTwoBuf>(row, set, row.twoBuf);
    case kKindSysFile:
      return Make<CTovCmdSysFile>(row, set, row.sysFile);
    case kKindPower:
      return Make<CTovCmdPower>(row, set, row.power);
    case kKindStdForm:
      return Make<CTovCmdStdForm>(row, set, row.stdForm);
    case kKindGeoFormat:
      return Make<CTovCmdGeoFormat>(row, set, row.geoFormat);
    case kKindDir:
      return Make<CTovCmdDir>(row, set, row.dir);
    case kKindChkdsk:
      return Make<CTovCmdChkdsk>(row, set, row.chkdsk);
    default:
      return nullptr;
  }
}

}  // namespace

CTovCmdSet::CTovCmdSet(void* ownerWindow) : CTovCmdSet(ownerWindow, g_commandTable) {}

CTovCmdSet::CTovCmdSet(void* ownerWindow, std::span<const CommandRow> table) {
  // The defaults; the main dialog then loads the saved port and speed over them.
  LinkSettings& link = TheLinkSettings();
  link.port = LinkSettings{}.port;
  link.baudCode = LinkSettings{}.baudCode;
  // A null owner keeps the window stored earlier, while port and baud code go back to 1 and 4.
  if (ownerWindow) link.ownerWindow = ownerWindow;
  m_param1 = g_param1;
  m_param2 = g_param2;
  std::memset(m_param1, 0, kParam1Size);
  std::memset(m_param2, 0, kParam2Size);
  for (int slot = 0; slot < kSlotCount; ++slot) CreateSlot(slot, table);
}

CTovCmdSet::~CTovCmdSet() {
  for (CTovCmd*& command : m_slots) {
    delete command;
    command = nullptr;
  }
}

void CTovCmdSet::CreateSlot(int slot, std::span<const CommandRow> table) {
  // The sign test has to come before the cast, which would turn a negative slot into a huge size.
  // With the 21-row table, slots 21 to 29 stop here and stay null.
  if (slot < 0 || slot >= kSlotCount || static_cast<size_t>(slot) >= table.size()) return;
  m_slots[slot] = MakeCommand(table[slot], this);
}

// The slot must be in range and filled, because its pointer is used without a test.
QString CTovCmdSet::GetLabel(int slot) const { return m_slots[slot]->m_label; }

QString CTovCmdSet::ResultText(int slot) const {
  return QString::fromStdString(SlotResultText(m_slots[slot]->m_result, slot));
}

void CTovCmdSet::ShowResult(QWidget* owner, int slot) const {
  // Both views span the whole buffers, including the bytes after the first terminator.
  ShowResultBox(owner, ResultBoxText(SlotResultText(m_slots[slot]->m_result, slot),
                                     std::string_view(m_param1, kParam1Size), std::string_view(m_param2, kParam2Size)));
}

}  // namespace morvane
