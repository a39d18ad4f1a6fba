// Files dropped from the desktop: on the Remote command dialog the first local file goes to
// the device by way of the name dialog; on the main dialog the link is probed first, and with
// no device answering the user is told it cannot negotiate.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

#include "console/command_set.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "console/user_prompts.h"
#include "emulated_device.h"
#include "shell/main_dialog.h"
#include "shell/temporary_profile.h"

using namespace morvane;

namespace {

// False when the file cannot be opened or fewer bytes are written than given. The QFile closes as
// it goes out of scope, so the content is on disk when the caller goes on.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class DropTest : public QObject {
  Q_OBJECT

  TemporaryProfile m_profile;
  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
  QWidget m_owner;
  std::unique_ptr<CTovCmdSet> m_set;
  QStringList m_boxes;

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-drop", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
    m_set = std::make_unique<CTovCmdSet>(&m_owner);
    for (int slot = 0; slot < kCommandRows; ++slot) m_set->m_slots[slot]->m_viewMode = 5;
    MessageBoxes::SetResponder([this](const MessageBoxRequest& request) {
      m_boxes << request.text;
      return MessageBoxAnswer::kOk;
    });
    QCOMPARE(m_set->m_slots[kSlotConnect]->Execute(), 0);
  }

  void cleanupTestCase() {
    // The last test makes the device silent; without this, a test that ended early would leave the
    // disconnect with no answer.
    m_device->SetFaults({});
    m_set->m_slots[kSlotDisconnect]->Execute();
    m_set.reset();
    // The responder captures this, so it must not outlive the object.
    MessageBoxes::SetResponder({});
    TheUserPrompts() = UserPrompts{};
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void init() { m_boxes.clear(); }

  void dropOnTheRemoteCommandDialogUploadsTheFirstFile() {
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString first = local.filePath(QStringLiteral("DROP.TXT"));
    const QString second = local.filePath(QStringLiteral("OTHER.TXT"));
    QVERIFY(WriteFile(first, "dropped bytes"));
    QVERIFY(WriteFile(second, "not this one"));

    QString offeredPc, offeredDevice;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      offeredPc = question.texts.text1;
      offeredDevice = question.texts.text2;
      // Accepts the offered names unchanged, so the upload uses exactly what the drop handler
      // suggested.
      return NameAnswer{true, question.texts};
    };
    CTovCommand dialog;
    // The dialog gets a plain pointer; m_set keeps ownership and outlives it.
    dialog.m_commands = m_set.get();
    dialog.m_mainWindow = &m_owner;
    // Drops are taken once the dialog is up.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.acceptDrops());
    QMimeData data;
    // Two files are dropped, to show that the second one is ignored.
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QVERIFY(data.hasFormat(QStringLiteral("text/uri-list")));
    // Qt offers a real drop only to a widget that accepted the drag first, so the two events are
    // sent in that order.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);

    QVERIFY(drop.isAccepted());
    QCOMPARE(offeredPc, first);
    // The device is offered the bare file name, without the local folder; the file then arrives as
    // \DROP.TXT in the root.
    QCOMPARE(offeredDevice, QStringLiteral("DROP.TXT"));
    // value(0) is an empty string when no box was shown, so that case fails the check instead of
    // indexing past the end.
    QVERIFY(m_boxes.value(0).startsWith(QStringLiteral("Completed!!  : 0")));
    std::optional<std::vector<uint8_t>> arrived, other;
    m_device->WithDevice([&](vsim::Device& d) {
      arrived = d.State().disk.Contents("\\DROP.TXT");
      other = d.State().disk.Contents("\\OTHER.TXT");
    });
    QVERIFY(arrived);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(arrived->data()), qsizetype(arrived->size())),
             QByteArray("dropped bytes"));
    QVERIFY(!other);
    // The prompt refers to locals of this test.
    TheUserPrompts() = UserPrompts{};
  }

  void dropOnTheMainDialogWithNoDeviceSaysSo() {
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString path = local.filePath(QStringLiteral("LATE.TXT"));
    QVERIFY(WriteFile(path, "never sent"));
    bool asked = false;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      // Set only if the name dialog is reached, which a failed probe must prevent.
      asked = true;
      return NameAnswer{true, question.texts};
    };
    m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });

    CMorvaneDlg main;
    // A one-second limit for the probe (Version, then Connect), chosen in the Remote command
    // dialog's popup as the user would: the main dialog's commands are the ones it changes.
    QTimer chooser;
    connect(&chooser, &QTimer::timeout, [&] {
      auto* commands = qobject_cast<CTovCommand*>(QApplication::activeModalWidget());
      // OnCommander blocks in a modal dialog, whose event loop lets this timer fire. Until the
      // dialog is visible, the tick does nothing and the next one, 10 ms later, looks again.
      if (!commands || !commands->isVisible()) return;
      // Stopped before anything else, so the choice is made once.
      chooser.stop();
      for (int slot : {int(kSlotVersion), int(kSlotConnect)}) {
        commands->m_menuSlot = slot;
        commands->OnViewModeMenu(CTovCommand::kViewModeItemBase + 1);
      }
      // Closes the dialog, which lets OnCommander return.
      commands->reject();
    });
    chooser.start(10);
    main.OnCommander();
    // A timer still running would mean that the limits were never chosen and the probe would keep
    // its own waits.
    QVERIFY(!chooser.isActive());

    main.OnDropFiles(path);
    // The whole list is compared, so a second box, such as one for each failed probe command,
    // would fail too.
    QCOMPARE(m_boxes, QStringList{QStringLiteral("ネゴシエーションできません")});
    QVERIFY(!asked);
    m_device->SetFaults({});
    TheUserPrompts() = UserPrompts{};
  }
};

QTEST_MAIN(DropTest)
#include "drop_test.moc"
