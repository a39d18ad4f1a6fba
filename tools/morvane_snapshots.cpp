// morvane_snapshots OUTDIR: draws Morvane's dialogs as a user sees them in a session with the
// emulated device, for the README's pictures: the main dialog, the Remote command dialog,
// the listing of the device's root and the result box of that listing. The device runs in
// this process; the user's profile is not touched. Runs offscreen unless QT_QPA_PLATFORM
// says otherwise.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "console/app_identity.h"
#include "console/command_set.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "console/result_text.h"
#include "emulator/device_server.h"
#include "platform/shared_place.h"
#include "shell/main_dialog.h"
#include "shell/type_dir_dialog.h"

using namespace morvane;

namespace {

constexpr uint16_t kDate = (19 << 9) | (3 << 5) | 5;  // 1999-03-05
constexpr uint16_t kTime = (14 << 11) | (7 << 5) | 11;  // 14:07:22

void FillDisk(vsim::DeviceServer& device) {
  device.WithDevice([](vsim::Device& d) {
    auto& disk = d.State().disk;
    disk.MakeDirectory("\\DATA");
    disk.AddFile("\\README.TXT", std::vector<uint8_t>(1200, 'r'), kDate, kTime);
    disk.AddFile("\\MEMO.TXT", std::vector<uint8_t>(300, 'm'), kDate, kTime + (1 << 5));
    disk.AddFile("\\SCORES.DAT", std::vector<uint8_t>(5000, 's'), kDate + 1, kTime);
    disk.AddFile("\\DATA\\LOG.TXT", std::vector<uint8_t>(40, 'l'), kDate, kTime);
  });
}

// Shows the widget (its controls are laid out when it is first shown), saves its picture.
bool Save(QWidget& widget, const QDir& folder, const char* name) {
  widget.show();
  QApplication::processEvents();
  const QString path = folder.filePath(QString::fromLatin1(name));
  const bool saved = widget.grab().save(path);
  widget.hide();
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
  return saved;
}

// What DIR info. of the root has put into the buffers; 0 commands when the listing failed.
int32_t ListRoot(CTovCmdSet& set) {
  std::snprintf(set.m_param1, CTovCmdSet::kParam1Size, "\\*.*");
  set.m_argWord = CTovCmdSet::kParam2Size;
  return set.m_slots[kSlotDirInfo]->Execute();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string shared = "/morvane-snapshots-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  QApplication app(argc, argv);
  app.setOrganizationName(QString::fromLatin1(kOrganisationName));
  app.setApplicationName(QString::fromLatin1(kApplicationName));
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  // A profile of its own, thrown away at the end.
  QTemporaryDir profile;
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  // Every question (the exit's "Close connection.") answered without a box.
  MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::Yes; });

  vsim::ServerOptions options;
  options.device.greetIntervalMs = 50;
  vsim::DeviceServer device(options);
  if (!device.Start()) {
    std::fprintf(stderr, "emulator: %s\n", device.Error().c_str());
    return 1;
  }
  setenv("VANTREL_COM1", device.SlavePath().c_str(), 1);
  FillDisk(device);

  bool ok = true;
  {
    CMorvaneDlg main;
    // The set the main dialog's commands would use: the link is the process's.
    CTovCmdSet set(&main);
    for (int slot = 0; slot < kCommandRows; ++slot) set.m_slots[slot]->m_viewMode = 5;
    if (set.m_slots[kSlotConnect]->Execute() != 0) {
      std::fprintf(stderr, "cannot negotiate with the emulator\n");
      ok = false;
    }
    ok = Save(main, folder, "morvane-main.png") && ok;

    CTovCommand commands;
    commands.m_commands = &set;
    commands.m_mainWindow = &main;
    ok = Save(commands, folder, "morvane-remote-command.png") && ok;

    const int32_t count = ok ? ListRoot(set) : -1;
    if (count < 0) {
      std::fprintf(stderr, "DIR info. failed: %d\n", set.m_slots[kSlotDirInfo]->m_result);
      ok = false;
    } else {
      CTovTypeDir listing;
      listing.m_caption = set.GetLabel(kSlotDirInfo);
      listing.m_entries = set.m_param2;
      listing.m_count = std::min(count, CTovCmdSet::kParam2Size / Q417_DIR_ENTRY_SIZE);
      listing.m_freeBytes = set.m_value;
      ok = Save(listing, folder, "morvane-listing.png") && ok;

      // The box ShowResult shows for that listing, without waiting for its OK.
      const std::string resultText = SlotResultText(set.m_slots[kSlotDirInfo]->m_result, kSlotDirInfo);
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("result"),
                      ResultBoxText(resultText, std::string_view(set.m_param1, CTovCmdSet::kParam1Size),
                                    std::string_view(set.m_param2, CTovCmdSet::kParam2Size)),
                      QMessageBox::Ok, &main);
      ok = Save(box, folder, "morvane-result.png") && ok;
    }
    set.m_slots[kSlotDisconnect]->Execute();
  }
  device.Stop();
  q417::SharedPlace::ForUser().Remove(shared);
  return ok ? 0 : 1;
}
