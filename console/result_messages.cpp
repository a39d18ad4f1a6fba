/*
 * Turns a result code, together with the slot whose command got it, into a text for the user.
 * RowFor picks a row of the fixed table, and a code without a row of its own gets the numbered
 * text from NumberText. The row order is part of the logic: RowFor returns bare indexes, so rows
 * cannot be moved without changing it.
 */
#include "console/result_messages.h"

#include <cstdio>

#include "commands/q417tov32.h"
#include "console/command_slots.h"

const char g_resultText[kResultTextRows][kResultTextRoom] = {
    "Completed!!  : 0",
    "Communication Error :-1",
    "Batteries low Error :-2",
    "Cancel! :-3",
    "BIOS Error :-4\nCheck Flush Memory",
    "Timeout :-5",
    "Communication port is busy. :-6\nOther Application work now!",
    "PC input value is wrong. :-16\nCheck the input value.",
    "TAMRIX Error :No=   \nCheck the input value.",
    "Original file name is wrong. : 2",
    "File error! : 2",
    "Flush Memory accese error. : 2",
    "directory read error. : 2",
    "Copy file name is wrong. : 3",
    "Path name is wrong. : 3",
    "Memory over or\nalready exist the file/directory name. : 5",
    "file is exist or\nno directory attribute or root directory. : 5",
    "current directory  : 16",
};

namespace {

constexpr int kNumberRow = 8;          // every code without a row of its own
constexpr int kNumberFieldWidth = 3;   // characters after the row's first '='

// The row for code on slot; kNumberRow when there is none.
int RowFor(int32_t code, int slot) {
  // Codes 0 to -6 map straight to rows 0 to 6, so -5 gives row 5, the timeout text, whatever the
  // slot.
  if (code <= 0 && code >= -6) return -code;
  switch (code) {
    case Q417_ERR_PC: return 7;
    case 16: return 17;
    case 2:
      switch (slot) {
        case kSlotCopyFile: case kSlotDownload: case kSlotUpload: return 9;
        case kSlotDeleteFile: case kSlotRename: return 10;
        case kSlotStdFormat: case kSlotFormat: return 11;
        case kSlotDirInfo: return 12;
        default: return kNumberRow;
      }
    case 3:
      switch (slot) {
        case kSlotCopyFile: case kSlotDownload: case kSlotUpload: return 13;
        case kSlotMakeDir: case kSlotRemoveDir: case kSlotChangeDir: return 14;
        default: return kNumberRow;
      }
    case 5:
      switch (slot) {
        case kSlotMakeDir: return 15;
        case kSlotRemoveDir: return 16;
        default: return kNumberRow;
      }
    default: return kNumberRow;
  }
}

// Row 8 with code in its number field: "%3d", cut to the field's three characters.
std::string NumberText(int32_t code) {
  std::string text = g_resultText[kNumberRow];
  char number[16] = {};
  std::snprintf(number, sizeof number, "%3d", code);
  // "%3d" yields at least three characters, so code 7 becomes "  7" and the text keeps its length
  // and its second line. Row 8 must keep its '=': without one, find returns npos, npos + 1 is 0,
  // and the number would overwrite the start of the text.
  text.replace(text.find('=') + 1, kNumberFieldWidth, number, kNumberFieldWidth);
  return text;
}
}  // namespace

std::string ResultTextFor(int32_t code, int slot) {
  const int row = RowFor(code, slot);
  if (row == kNumberRow) return NumberText(code);
  return g_resultText[row];
}
