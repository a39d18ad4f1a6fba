// Morvane under a real window manager (run by under_window_manager.sh): what the window
// manager does to the owners of minimised progress windows, and input that reaches us as a
// user's does, through the X server. Only what needs the window manager is here; the rest is
// in the offscreen tests.
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "commands/progress_dialog.h"
#include "console/command_set.h"
#include "console/command_slots.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "console/user_prompts.h"
#include "desktop/x11_desktop.h"
#include "emulator/device_server.h"
#include "platform/shared_place.h"
#include "q417tov32.h"
#include "shell/main_dialog.h"
#include "shell/temporary_profile.h"
#include "shell/type_a_dialog.h"

using namespace morvane;
using desktop::StateOf;

namespace {

constexpr int kPatienceMs = 20000;

// The progress dialog lives in the library's plugin, with a class of its own: found by name.
QWidget* VisibleProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("q417::ProgressDialog") && w->isVisible()) return w;
  }
  return nullptr;
}

template <typename T>
T* VisibleTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
  }
  return nullptr;
}

QPushButton* ButtonOf(QWidget& dialog, const QString& text) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Calls step every few milliseconds in whatever event loop runs, the modal ones included.
class Ticker {
 public:
  explicit Ticker(std::function<void()> step) {
    QObject::connect(&m_timer, &QTimer::timeout, std::move(step));
    m_timer.start(10);
  }

 private:
  QTimer m_timer;
};

// Every WM_STATE one window had while a progress window was up, and the progress window's.
struct StateLog {
  std::vector<int> owner;
  std::vector<int> progress;

  void Sample(QWidget* ownerWindow) {
    QWidget* running = VisibleProgressDialog();
    if (!running || !ownerWindow) return;
    owner.push_back(StateOf(ownerWindow));
    progress.push_back(StateOf(running));
  }
  bool OwnerAlwaysNormal() const {
    return std::all_of(owner.begin(), owner.end(), [](int s) { return s == desktop::kNormal; });
  }
  bool ProgressWasIconic() const {
    return std::find(progress.begin(), progress.end(), int(desktop::kIconic)) != progress.end();
  }
};

}  // namespace

class WindowManagerTest : public QObject {
  Q_OBJECT

  TemporaryProfile m_profile;
  std::unique_ptr<vsim::DeviceServer> m_device;
  std::string m_shared = "/q417-desktop-" + std::to_string(getpid());

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    QVERIFY2(desktop::Connection(), "not an X11 display: run under under_window_manager.sh");
    QTRY_VERIFY2_WITH_TIMEOUT(desktop::WindowManagerRunning(), "no window manager came up", 10000);
    // The first window, mapped as soon as the window manager has come up, is managed.
    QWidget probe;
    probe.show();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&probe), int(desktop::kNormal), kPatienceMs);
    setenv("VANTREL_SHARED_STATE", m_shared.c_str(), 1);
    // A greeting every second: a Connect lasts long enough for the window manager to act on
    // its progress window.
    vsim::ServerOptions options;
    options.device.greetIntervalMs = 1000;
    m_device = std::make_unique<vsim::DeviceServer>(options);
    QVERIFY2(m_device->Start(), m_device->Error().c_str());
    setenv("VANTREL_COM1", m_device->SlavePath().c_str(), 1);
  }

  void cleanupTestCase() {
    MessageBoxes::SetResponder({});
    if (!m_device) return;
    int32_t result = 0;
    m_device->SetFaults({});
    u_end(nullptr, 1, 0, 4, &result);
    m_device->Stop();
    q417::SharedPlace::ForUser().Remove(m_shared);
  }

  // Commander minimises the main dialog and centres Remote command on it; Connect (ViewMode
  // 3) then shows its progress window minimised, and the Remote command dialog stays as it
  // was, during the call and after.
  void connectKeepsTheRemoteCommandDialogNormal() {
    CMorvaneDlg main;
    main.show();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&main), int(desktop::kNormal), kPatienceMs);
    StateLog log;
    int atResult = desktop::kNoState;
    QString resultText;
    MessageBoxes::SetResponder([&](const MessageBoxRequest& request) {
      resultText = request.text;
      atResult = StateOf(VisibleTopLevel<CTovCommand>());
      return MessageBoxAnswer::kOk;
    });
    enum { kOpening, kConnecting, kSettling, kDone } step = kOpening;
    int settled = 0;
    int after = desktop::kNoState;
    QPoint offCentre;
    desktop::ClickOn(ButtonOf(main, QStringLiteral("Commander")));
    Ticker driver([&] {
      CTovCommand* remote = VisibleTopLevel<CTovCommand>();
      log.Sample(remote);
      if (step == kOpening && remote && StateOf(remote) == desktop::kNormal) {
        // The window manager frames both alike: centred frames have centred insides. (Qt
        // learns of a frame late, or under some window managers not at all.)
        offCentre = remote->geometry().center() - main.geometry().center();
        desktop::ClickOn(remote->Control(CTovCommand::kFirstButtonId + kSlotConnect));
        step = kConnecting;
      } else if (step == kConnecting && !resultText.isEmpty()) {
        step = kSettling;
      } else if (step == kSettling && ++settled > 30) {
        after = StateOf(remote);
        remote->reject();
        step = kDone;
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(step == kDone, kPatienceMs);
    QVERIFY2(resultText.startsWith(QStringLiteral("Completed!!")), qPrintable(resultText));
    // Framed by the window manager, Remote command is centred on the main dialog's frame.
    QVERIFY2(std::abs(offCentre.x()) <= 1 && std::abs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1, %2 px off the centre").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY2(!log.owner.empty(), "no progress window was seen");
    QVERIFY2(log.ProgressWasIconic(), "the window manager never minimised the progress window");
    QVERIFY(log.OwnerAlwaysNormal());
    QCOMPARE(atResult, int(desktop::kNormal));
    QCOMPARE(after, int(desktop::kNormal));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&main), int(desktop::kNormal), kPatienceMs);
    main.reject();
  }

  // A drop probes the link (Version, minimised) and uploads (with its bar): the main dialog
  // stays Normal throughout.
  void dropLeavesTheMainDialogNormal() {
    CMorvaneDlg main;
    TheUserPrompts().names = [](const NameQuestion& question) { return NameAnswer{true, question.texts}; };
    main.show();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&main), int(desktop::kNormal), kPatienceMs);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("DROPPED.TXT"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'd'));
    file.close();

    // Each answer half a second late, so that every progress window is up long enough to see.
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 500; });
    StateLog log;
    QStringList results;
    MessageBoxes::SetResponder([&](const MessageBoxRequest& request) {
      results << request.text;
      return MessageBoxAnswer::kOk;
    });
    Ticker sampler([&] { log.Sample(&main); });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre = main.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&main, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&main, &drop);
    QTest::qWait(300);
    m_device->SetFaults({});

    QCOMPARE(results.size(), 1);
    QVERIFY2(results.front().startsWith(QStringLiteral("Completed!!")), qPrintable(results.front()));
    QVERIFY2(!log.owner.empty(), "no progress window was seen");
    QVERIFY(log.OwnerAlwaysNormal());
    QCOMPARE(StateOf(&main), int(desktop::kNormal));
    main.reject();
  }

  // A right press from the mouse on a greyed slot opens that slot's popup.
  void rightPressOnAGreyedSlotOpensThePopup() {
    QWidget owner;
    CTovCmdSet set(&owner);
    CTovCommand dialog;
    dialog.m_commands = &set;
    dialog.show();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&dialog), int(desktop::kNormal), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), kPatienceMs);
    // Until the window manager has given it the focus it may still move the window, and a
    // click aimed at the slot lands beside it (seen on a loaded machine).
    QTRY_COMPARE_WITH_TIMEOUT(desktop::KeyboardFocus(), dialog.winId(), kPatienceMs);
    QPushButton* slot = dialog.Control(CTovCommand::kFirstButtonId + kSlotGetSysFile);
    QVERIFY(slot->isVisible() && !slot->isEnabled());
    int opened = 0;
    Ticker closer([&] {
      if (QMenu* menu = dialog.ViewModeMenu(); menu && menu->isVisible()) {
        ++opened;
        menu->close();
      }
    });
    desktop::ClickOn(slot, 3);
    QTRY_VERIFY_WITH_TIMEOUT(opened > 0, kPatienceMs);
    QTest::qWait(200);
    QCOMPARE(opened, 1);
    dialog.reject();
  }

  // Keys typed into the real windows: a name, Tab twice to CANCEL, Enter: the dialog is
  // cancelled, not accepted; Space on OK accepts it; Escape cancels.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter on CANCEL") << QStringList{"Tab", "Tab", "Return"} << int(QDialog::Rejected);
    QTest::newRow("keypad Enter on CANCEL") << QStringList{"Tab", "Tab", "KP_Enter"} << int(QDialog::Rejected);
    QTest::newRow("Space on CANCEL") << QStringList{"Tab", "Tab", "space"} << int(QDialog::Rejected);
    QTest::newRow("Enter on OK") << QStringList{"Tab", "Return"} << int(QDialog::Accepted);
    QTest::newRow("Space on OK") << QStringList{"Tab", "space"} << int(QDialog::Accepted);
    QTest::newRow("Enter in the edit") << QStringList{"Return"} << int(QDialog::Accepted);
    QTest::newRow("Escape") << QStringList{"Tab", "Escape"} << int(QDialog::Rejected);
  }

  void enterPressesTheFocusedButton() {
    QFETCH(QStringList, keys);
    QFETCH(int, result);
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::DeviceFile;
    dialog.m_caption = QStringLiteral("Delete File");
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::KeyboardFocus(), dialog.winId(), kPatienceMs);
    desktop::Xdotool(QStringList{QStringLiteral("type"), QStringLiteral("A.TXT")});
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QLineEdit*>()->text(), QStringLiteral("A.TXT"), kPatienceMs);
    desktop::Xdotool(QStringList{QStringLiteral("key")} + keys);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kPatienceMs);
    QCOMPARE(dialog.result(), result);
  }

  // Remote command opens with the focus on Connect: Enter runs it, and Escape then closes the
  // dialog.
  void enterRunsTheFocusedSlot() {
    QWidget owner;
    CTovCmdSet set(&owner);
    CTovCommand dialog;
    dialog.m_commands = &set;
    QStringList results;
    MessageBoxes::SetResponder([&](const MessageBoxRequest& request) {
      results << request.text;
      return MessageBoxAnswer::kOk;
    });
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), kPatienceMs);
    QCOMPARE(dialog.focusWidget(), dialog.Control(CTovCommand::kFirstButtonId + kSlotConnect));
    QTRY_COMPARE_WITH_TIMEOUT(desktop::KeyboardFocus(), dialog.winId(), kPatienceMs);
    desktop::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, kPatienceMs);
    QVERIFY2(results.front().startsWith(QStringLiteral("Completed!!")), qPrintable(results.front()));
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::KeyboardFocus(), dialog.winId(), kPatienceMs);
    desktop::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kPatienceMs);
    QCOMPARE(results.size(), 1);
    MessageBoxes::SetResponder({});
  }

  // A progress window is shown without being activated, whatever its ViewMode: the owner
  // stays the active window, and the progress window asks for no focus (user time 0).
  void progressWindowsTakeNoFocus_data() {
    QTest::addColumn<int>("viewMode");
    QTest::newRow("dialog -2") << -2;
    QTest::newRow("bar -1") << -1;
    QTest::newRow("hidden 0") << 0;
    QTest::newRow("timeout 5") << 5;
  }

  void progressWindowsTakeNoFocus() {
    QFETCH(int, viewMode);
    int32_t result = 0;
    QCOMPARE(u_nego(nullptr, 1, 0, 4, &result), 0);
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QTRY_VERIFY_WITH_TIMEOUT(owner.isActiveWindow(), kPatienceMs);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(desktop::Connection())).data->root;
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 1500; });
    int samples = 0, progressActive = 0, ownerInactive = 0;
    long userTime = -2;
    Ticker sampler([&] {
      QWidget* progress = VisibleProgressDialog();
      if (!progress || StateOf(progress) == desktop::kNoState) return;
      ++samples;
      userTime = desktop::Property32(static_cast<xcb_window_t>(progress->winId()), "_NET_WM_USER_TIME");
      const long active = desktop::Property32(root, "_NET_ACTIVE_WINDOW");
      if (active == static_cast<long>(progress->winId())) ++progressActive;
      if (active != static_cast<long>(owner.winId())) ++ownerInactive;
    });
    char version[8];
    u_ver(static_cast<QWidget*>(&owner), 1, viewMode, 4, version, &result);
    m_device->SetFaults({});
    QCOMPARE(result, 0);
    QVERIFY2(samples > 10, "the progress window was not seen");
    QCOMPARE(progressActive, 0);
    QCOMPARE(ownerInactive, 0);
    QVERIFY2(userTime == 0, qPrintable(QString::number(userTime)));
  }

  // Delete File at ViewMode -2 with a device that acknowledges and then takes its time: the
  // dialog is still disabled, and Escape pressed on it ends the call with -3.
  void escapeOnADisabledProgressDialogCancels() {
    int32_t result = 0;
    QCOMPARE(u_nego(nullptr, 1, 0, 4, &result), 0);
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 30000; });
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(&owner), int(desktop::kNormal), kPatienceMs);

    bool activated = false;
    bool escaped = false;
    bool disabledAtEscape = false;
    Ticker driver([&] {
      QWidget* progress = VisibleProgressDialog();
      if (escaped || !progress || StateOf(progress) != desktop::kNormal) return;
      if (!activated) {
        desktop::Xdotool({QStringLiteral("windowactivate"), QString::number(progress->winId())});
        activated = true;
      } else if (progress->isActiveWindow()) {
        disabledAtEscape = !progress->property(q417::ProgressDialog::kInputEnabledProperty).toBool();
        desktop::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        escaped = true;
      }
    });
    QElapsedTimer timer;
    timer.start();
    u_del(static_cast<QWidget*>(&owner), 1, -2, 4, "\\A.TXT", &result);
    const qint64 elapsed = timer.elapsed();
    m_device->SetFaults({});
    QVERIFY(escaped);
    QVERIFY(disabledAtEscape);
    QCOMPARE(result, Q417_CANCELLED);
    QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
  }
};

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
