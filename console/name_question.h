// What the name dialog is asked and what it answers, as plain values: the executors fill the
// question, the shell's dialog answers it.
#pragma once

#include <QString>
#include <cstdint>

namespace morvane {

// Which names the dialog asks for; the value is what the executors pass.
enum class TypeAMode : int32_t {
  DeviceFile = 1,       // a device file; the second name is not used
  DeviceDirectory = 2,  // a device directory (or a time text); the second name is not used
  OldAndNewName = 3,    // copy and rename: the old name, then the new one
  Download = 4,         // the device file, then the PC file ("More..." on the second)
  Upload = 5,           // the PC file ("More..." on the first), then the device file
};

// The dialog's two texts, first and second name.
struct NameTexts {
  QString text1;
  QString text2;
};

struct NameQuestion {
  QString caption;  // window title, the command's label
  TypeAMode mode = TypeAMode::DeviceFile;
  NameTexts texts;  // shown when it opens
};

struct NameAnswer {
  bool accepted = false;  // OK
  // The texts as the dialog holds them when it closes, after Cancel too: "More..." may have
  // changed them.
  NameTexts texts;
};

// The remembered device name and PC path as the two texts of a mode. The PC path's file
// name is what follows its last '/'.
NameTexts TextsForNames(TypeAMode mode, const QString& deviceName, const QString& pcPath);
// The two texts handed back as the remembered names; pcPath changes only in the transfer
// modes.
void RememberNames(TypeAMode mode, const NameTexts& texts, QString& deviceName, QString& pcPath);

}  // namespace morvane
