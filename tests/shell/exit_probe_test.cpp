// Leaving the program with the link open: the main dialog asks whether to close it and ends
// it on Yes; with no device there is nothing to ask.
#include <QtTest>

#include <unistd.h>

#include "console/link_settings.h"
#include "console/message_box.h"
#include "emulated_device.h"
#include "link/protocol.h"
#include "q417tov32.h"
#include "shell/main_dialog.h"
#include "shell/temporary_profile.h"

using namespace morvane;

// Closes the main dialog against an emulated device, with and without a link. One device serves
// all the tests, while the profile and the recorded prompts are cleared before each row. A row
// connects if asked, answers the message box from a responder, compares the device's request
// counters around the dialog's life, and finally asks for the version to learn whether the link
// still stands.
class ExitProbeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    const bool started = StartEmulatedDevice(m_device, "/morvane-exit", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
  }

  void cleanupTestCase() {
    int32_t result = 0;
    // The link may already be closed here, so the status is not checked. The call comes before
    // Stop, while the device can still answer.
    u_end(nullptr, 1, 2, 4, &result);
    m_device->Stop();
    MessageBoxes::SetResponder({});
    RemoveSharedState(m_shared);
  }

  void init() {
    m_profile.Reset();
    m_prompts.clear();
  }

  void exit_data() {
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("closed");  // the link is closed afterwards
    QTest::newRow("linked, yes") << true << true << true;
    QTest::newRow("linked, no") << true << false << false;
    QTest::newRow("no link") << false << true << true;
  }

  void exit() {
    QFETCH(bool, linked);
    QFETCH(bool, yes);
    QFETCH(bool, closed);
    int32_t result = 0;
    if (linked) QCOMPARE(u_nego(nullptr, 1, 3, 4, &result), 0);
    // Taken after the connect, so the differences below count just what the dialog causes.
    const vsim::DeviceCounters before = m_device->Counters();
    bool storedBeforeTheEnd = false;
    MessageBoxes::SetResponder([&](const MessageBoxRequest& request) {
      m_prompts << request;
      // The disconnect comes before the profile is written.
      storedBeforeTheEnd = m_profile.Get("Port").isValid();
      return yes ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
    });
    {
      CMorvaneDlg dialog;
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      dialog.reject();
      QVERIFY(!dialog.isVisible());
    }
    // Read after the dialog is destroyed, so its destructor's requests count too, and before the
    // u_ver probe, which would add a version request.
    const vsim::DeviceCounters after = m_device->Counters();

    QCOMPARE(m_prompts.size(), linked ? 1 : 0);
    if (linked) {
      const MessageBoxRequest& prompt = m_prompts.front();
      QCOMPARE(prompt.caption, QStringLiteral("Morvane"));
      QCOMPARE(prompt.text, QStringLiteral("Close connection."));
      QCOMPARE(prompt.buttons, MessageBoxRequest::Buttons::kYesNo);
      QVERIFY(prompt.beep);
      QVERIFY(!storedBeforeTheEnd);
      QCOMPARE(after.requests[q417::OP_VER] - before.requests[q417::OP_VER], 1u);
    }
    QCOMPARE(after.requests[q417::OP_END] - before.requests[q417::OP_END], linked && yes ? 1u : 0u);
    // The port is stored in all three rows, even when the user answers No.
    QCOMPARE(m_profile.Get("Port").toInt(), 1);

    char version[8] = {};
    const int32_t status = u_ver(nullptr, 1, 2, 4, version, &result);
    QCOMPARE(status == 0, !closed);
    // A row that keeps the link ends it here, so that the "no link" row really starts without one.
    if (!closed) QCOMPARE(u_end(nullptr, 1, 2, 4, &result), 0);
  }

  void theMainDialogOwnsTheProgressDialogOnlyWhileItLives() {
    auto* dialog = new CMorvaneDlg;
    // The owner is kept as a void pointer, so both sides must go through QWidget*: pointers to
    // different base parts of one object need not hold the same address.
    QCOMPARE(TheLinkSettings().ownerWindow, static_cast<void*>(static_cast<QWidget*>(dialog)));
    dialog->reject();
    delete dialog;
    QCOMPARE(TheLinkSettings().ownerWindow, nullptr);
  }

 private:
  TemporaryProfile m_profile;
  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
  QList<MessageBoxRequest> m_prompts;
};

QTEST_MAIN(ExitProbeTest)
#include "exit_probe_test.moc"
