#include "common/result_texts.h"

#include <cstdio>

#include "common/dos_errors.h"
#include "q417tov32.h"

namespace q417 {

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

constexpr int kNumberRow = 8;         // every code without a row of its own
constexpr int kNumberFieldWidth = 3;  // characters after the row's first '='

// The row of 2, 3 or 5 on operation; kNumberRow when the code means nothing special there.
int OperationRow(int32_t code, DeviceOperation operation) {
  using enum DeviceOperation;
  switch (code) {
    case kDosNotFound:
      switch (operation) {
        case kCopyFile:
        case kDownload:
        case kUpload:
          return 9;
        case kDeleteFile:
        case kRename:
          return 10;
        case kStdFormat:
        case kFormat:
          return 11;
        case kDirectory:
          return 12;
        default:
          return kNumberRow;
      }
    case kDosPathNotFound:
      switch (operation) {
        case kCopyFile:
        case kDownload:
        case kUpload:
          return 13;
        case kMakeDir:
        case kRemoveDir:
        case kChangeDir:
          return 14;
        default:
          return kNumberRow;
      }
    case kDosAccessDenied:
      switch (operation) {
        case kMakeDir:
          return 15;
        case kRemoveDir:
          return 16;
        default:
          return kNumberRow;
      }
    default:
      return kNumberRow;
  }
}

// The row for code on operation; kNumberRow when there is none.
int RowFor(int32_t code, std::optional<DeviceOperation> operation) {
  if (code <= Q417_OK && code >= Q417_BUSY) return -code;  // rows 0 to 6 are the codes 0 to -6
  if (code == Q417_ERR_PC) return 7;
  if (code == kDosCurrentDirectory) return 17;
  return operation ? OperationRow(code, *operation) : kNumberRow;
}

// Row 8 with code in its number field: "%3d", cut to the field's three characters.
std::string NumberText(int32_t code) {
  std::string text = g_resultText[kNumberRow];
  char number[16] = {};
  std::snprintf(number, sizeof number, "%3d", code);
  text.replace(text.find('=') + 1, kNumberFieldWidth, number, kNumberFieldWidth);
  return text;
}
}  // namespace

std::string ResultTextFor(int32_t code, std::optional<DeviceOperation> operation) {
  const int row = RowFor(code, operation);
  if (row == kNumberRow) return NumberText(code);
  return g_resultText[row];
}

}  // namespace q417
