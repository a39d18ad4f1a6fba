// morvane_snapshots [--help] OUTDIR: draws Morvane's dialogs as a user sees them in a session
// with the emulated device, for the README's pictures: one per dialog, the ViewMode popup and
// a progress dialog in the middle of an upload. The device runs in this process with a clock
// that stands still, so the same program draws the same pictures; the user's profile is not
// touched. On an X11 display with a window manager (tests/desktop/under_window_manager.sh)
// each picture is the window as the screen shows it, frame and title included; elsewhere
// (offscreen, the default) the window's client area.
#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "commands/animation_clip.h"
#include "commands/command_request.h"
#include "commands/progress_dialog.h"
#include "console/app_identity.h"
#include "console/command_set.h"
#include "console/command_table.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "console/result_text.h"
#include "emulator/device_server.h"
#include "link/payloads.h"
#include "link/protocol.h"
#include "platform/shared_place.h"
#include "shell/about_dialog.h"
#include "shell/format_dialog.h"
#include "shell/main_dialog.h"
#include "shell/settings_dialog.h"
#include "shell/type_a_dialog.h"
#include "shell/type_dir_dialog.h"

using namespace morvane;

namespace {

constexpr uint16_t kDate = (19 << 9) | (3 << 5) | 5;    // 1999-03-05
constexpr uint16_t kTime = (14 << 11) | (7 << 5) | 11;  // 14:07:22
// The emulated clock at the start: the folder made then, and so the listing, gets this date.
constexpr vsim::CalendarTime kClock = {1999, 3, 5, 14, 30, 0};
constexpr int kSettleMs = 400;  // for the window manager to frame and us to paint a window
constexpr int kManageLimitMs = 2000;
constexpr int kMapAttempts = 3;
constexpr int kUploadSteps = 16;  // of 33: the bar half way
constexpr int kClipFrame = 8;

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

bool OnWindowSystem() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the window and waits until the window manager has framed it and it has painted; false
// when no window manager framed it. A window is now and then left unframed when it is mapped
// just as the one before it goes: it is mapped again.
bool ShowAndSettle(QWidget& window) {
  bool framed = !OnWindowSystem();
  for (int attempt = 0; attempt < kMapAttempts && !framed; ++attempt) {
    window.hide();
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!(framed = window.frameGeometry() != window.geometry()) && timer.elapsed() < kManageLimitMs) Settle(20);
  }
  if (!OnWindowSystem()) window.show();
  window.raise();
  window.activateWindow();
  Settle(kSettleMs);
  return framed;
}

QPixmap Picture(QWidget& window, QRect extra = {}) {
  if (!OnWindowSystem()) return window.grab();
  const QRect frame = extra.isNull() ? window.frameGeometry() : window.frameGeometry().united(extra);
  return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

bool Save(const QPixmap& picture, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  const bool saved = !picture.isNull() && picture.save(path, "PNG");
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
  return saved;
}

bool Snap(QWidget& window, const QDir& folder, const char* name) {
  if (!ShowAndSettle(window)) {
    std::fprintf(stderr, "no window manager framed the window of %s\n", name);
    window.hide();
    return false;
  }
  const bool saved = Save(Picture(window), folder, name);
  window.hide();
  Settle(50);
  return saved;
}

// What DIR info. of the root has put into the buffers; 0 commands when the listing failed.
int32_t ListRoot(CTovCmdSet& set) {
  std::snprintf(set.m_param1, CTovCmdSet::kParam1Size, "\\*.*");
  set.m_argWord = CTovCmdSet::kParam2Size;
  return set.m_slots[kSlotDirInfo]->Execute();
}

// The Remote command dialog with the popup of "download" open, in one picture.
bool SnapPopup(CTovCommand& commands, const QDir& folder) {
  if (!ShowAndSettle(commands)) return false;
  QPushButton* button = commands.Control(CTovCommand::kFirstButtonId + kSlotDownload);
  const QPoint at = button->mapToGlobal(button->rect().center());
  bool saved = false;
  QTimer::singleShot(0, [&] {
    QMenu* menu = commands.ViewModeMenu();
    if (!menu) return;
    Settle(kSettleMs);
    saved = Save(Picture(commands, menu->geometry()), folder, "morvane-popup.png");
    menu->close();
  });
  commands.OnContextMenu(at);
  commands.hide();
  return saved;
}

// The progress dialog as an upload of ViewMode -1 shows it half way, its clip held still.
bool SnapUpload(QWidget& owner, const QDir& folder) {
  static constexpr char kName[] = "\\DATA\\REPORT.TXT";
  q417::CommandRequest request;
  request.Set(q417::OP_UPLOAD, 0, q417::BuildUploadDescription(request.payload(), kName, sizeof kName - 1, 0, 0, 0, 0));
  q417::ProgressDialog dialog(&owner);
  dialog.Present(request, -1);
  dialog.EnableCancel();
  dialog.EnableDialog();
  dialog.PostProgress(kUploadSteps);
  const int clip = dialog.Clip().Clip();
  dialog.Clip().Open(clip);
  for (int i = 0; i < kClipFrame; ++i) dialog.Clip().Advance();
  return Snap(dialog, folder, "progress-dialog-upload.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string shared = "/morvane-snapshots-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Draws Morvane's dialogs in a session with an emulated device into OUTDIR, one PNG per dialog.\n"
                     "Offscreen unless QT_QPA_PLATFORM says otherwise; under a window manager with their frames:\n"
                     "  tests/desktop/under_window_manager.sh build/tools/morvane_snapshots docs"));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("the folder the pictures go to"));
  parser.process(app);  // --help, and an unknown option is refused with status 1
  if (parser.positionalArguments().size() != 1) {
    std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
    return 2;
  }
  // Named after the program only now: the parser's messages name the tool.
  app.setOrganizationName(QString::fromLatin1(kOrganisationName));
  app.setApplicationName(QString::fromLatin1(kApplicationName));
  const QDir folder(parser.positionalArguments().front());
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
    return 1;
  }
  // A profile of its own, thrown away at the end.
  QTemporaryDir profile;
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  // Every question (the exit's "Close connection.") answered without a box.
  MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kYes; });
  // The same picture every run: a caret that does not blink, no pointer over a button.
  QApplication::setCursorFlashTime(0);
  QCursor::setPos(0, 0);

  vsim::ServerOptions options;
  options.device.greetIntervalMs = 50;
  options.device.clockStart = kClock;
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
    ok = Snap(main, folder, "morvane-main.png") && ok;

    CTovCommand commands;
    commands.m_commands = &set;
    commands.m_mainWindow = &main;
    ok = Snap(commands, folder, "morvane-remote-command.png") && ok;
    // The popup marks the command's own mode, as a fresh start shows it.
    set.m_slots[kSlotDownload]->m_viewMode = g_commandTable[kSlotDownload].defaultViewMode;
    ok = SnapPopup(commands, folder) && ok;
    set.m_slots[kSlotDownload]->m_viewMode = 5;

    CTovSettings settings;
    settings.m_baudIndex = 1;  // as a first start shows it: port 1, 19200 bit/s
    ok = Snap(settings, folder, "morvane-settings.png") && ok;
    CAboutDlg about;
    ok = Snap(about, folder, "morvane-about.png") && ok;

    CTovTypeA names;
    names.m_mode = TypeAMode::Upload;
    names.m_caption = set.GetLabel(kSlotUpload);
    names.SetNames(QStringLiteral("REPORT.TXT"), QStringLiteral("/home/ana/REPORT.TXT"));
    ok = Snap(names, folder, "morvane-names.png") && ok;

    CTovFormat format;
    format.m_commandKind = 7;
    format.m_caption = set.GetLabel(kSlotFormat);
    format.m_level = 1;
    format.m_flashKind = 1;
    ok = Snap(format, folder, "morvane-format.png") && ok;

    ok = SnapUpload(commands, folder) && ok;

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
      ok = Snap(listing, folder, "morvane-listing.png") && ok;

      // The box ShowResult shows for that listing, without waiting for its OK.
      const std::string resultText = SlotResultText(set.m_slots[kSlotDirInfo]->m_result, kSlotDirInfo);
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("result"),
                      ResultBoxText(resultText, std::string_view(set.m_param1, CTovCmdSet::kParam1Size),
                                    std::string_view(set.m_param2, CTovCmdSet::kParam2Size)),
                      QMessageBox::Ok, &main);
      ok = Snap(box, folder, "morvane-result.png") && ok;
    }
    set.m_slots[kSlotDisconnect]->Execute();
  }
  device.Stop();
  q417::SharedPlace::ForUser().Remove(shared);
  return ok ? 0 : 1;
}
