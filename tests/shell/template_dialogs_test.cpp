// Every template dialog shown offscreen in the template font: no control's text may be wider
// than the room the style gives it (a clipped "More..." reads "ore.."), and the focus starts
// on the first tab stop, not on a default button that Enter would press for the user; Enter
// and Space press the focused push button, Escape cancels.
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "commands/progress_dialog.h"
#include "console/command_set.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "gui/request_builder.h"
#include "link/protocol.h"
#include "platform/first_tab_stop.h"
#include "platform/text_room.h"
#include "shell/about_dialog.h"
#include "shell/format_dialog.h"
#include "shell/main_dialog.h"
#include "shell/settings_dialog.h"
#include "shell/temporary_profile.h"
#include "shell/type_a_dialog.h"
#include "shell/type_dir_dialog.h"

using namespace morvane;

namespace {

using Maker = std::function<std::unique_ptr<QWidget>()>;

// Sets the mode and caption before the caller shows the dialog. The caption stays "upload" in all
// five modes, because the test measures child controls and not the window title.
std::unique_ptr<QWidget> TypeA(TypeAMode mode) {
  auto dialog = std::make_unique<CTovTypeA>();
  dialog->m_mode = mode;
  dialog->m_caption = QStringLiteral("upload");
  return dialog;
}

// Kind 6 is captioned "Std format" and any other kind "format...". The level and flash kind are
// fixed, so the two format rows differ only in kind and caption.
std::unique_ptr<QWidget> Format(int32_t kind) {
  auto dialog = std::make_unique<CTovFormat>();
  dialog->m_commandKind = kind;
  dialog->m_caption = kind == 6 ? QStringLiteral("Std format") : QStringLiteral("format...");
  dialog->m_level = 0;
  dialog->m_flashKind = 1;
  return dialog;
}

// Present is given the request before the dialog is returned, so the caller's show() comes after
// it.
std::unique_ptr<QWidget> Progress(uint8_t op, const QByteArray& payload, int32_t viewMode) {
  auto dialog = std::make_unique<q417::ProgressDialog>();
  dialog->Present(q417::test::Request(op, payload), viewMode);
  return dialog;
}

}  // namespace

class TemplateDialogsTest : public QObject {
  Q_OBJECT

  TemporaryProfile m_profile;
  // Declared before m_set, which takes its address; destruction runs the other way, so the command
  // set goes before its owner.
  QWidget m_owner;
  CTovCmdSet m_set{&m_owner};

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kNo; });
  }

  void everyTextFitsAndTheFocusStartsFirst_data() { AddDialogs(true); }
  void keysPressTheFocusedButton_data() { AddDialogs(false); }

  void AddDialogs(bool progress) {
    QTest::addColumn<Maker>("make");
    QTest::newRow("main") << Maker([] { return std::make_unique<CMorvaneDlg>(); });
    QTest::newRow("about") << Maker([] { return std::make_unique<CAboutDlg>(); });
    QTest::newRow("settings") << Maker([] { return std::make_unique<CTovSettings>(); });
    QTest::newRow("remote command") << Maker([this] {
      auto dialog = std::make_unique<CTovCommand>();
      dialog->m_commands = &m_set;
      return dialog;
    });
    QTest::newRow("device file") << Maker([] { return TypeA(TypeAMode::DeviceFile); });
    QTest::newRow("device directory") << Maker([] { return TypeA(TypeAMode::DeviceDirectory); });
    QTest::newRow("old and new name") << Maker([] { return TypeA(TypeAMode::OldAndNewName); });
    QTest::newRow("download") << Maker([] { return TypeA(TypeAMode::Download); });
    QTest::newRow("upload") << Maker([] { return TypeA(TypeAMode::Upload); });
    QTest::newRow("listing") << Maker([] { return std::make_unique<CTovTypeDir>(); });
    QTest::newRow("std format") << Maker([] { return Format(6); });
    QTest::newRow("format") << Maker([] { return Format(7); });
    if (!progress) return;
    QTest::newRow("progress, version") << Maker([] { return Progress(q417::OP_VER, {}, -2); });
    QTest::newRow("progress, check") << Maker([] { return Progress(q417::OP_CHKDSK, {}, -2); });
    QTest::newRow("progress, listing") << Maker([] { return Progress(q417::OP_DIR, "\\\\*.*", -2); });
    QTest::newRow("progress, long name") << Maker(
        [] { return Progress(q417::OP_DEL, "\\\\DATA\\\\LONGDIRECTORYNAME\\\\FILE.TXT", -2); });
  }

  void everyTextFitsAndTheFocusStartsFirst() {
    QFETCH(Maker, make);
    std::unique_ptr<QWidget> dialog = make();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    int checked = 0;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
      if (!control->isVisibleTo(dialog.get())) continue;
      const std::optional<q417::TextRoom> room = q417::TextRoomOf(*control);
      if (!room) continue;
      ++checked;
      QVERIFY2(
          room->needed <= room->room,
          qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3").arg(room->text).arg(room->needed).arg(room->room)));
    }
    QVERIFY(checked > 0);
    dialog->close();
    // The progress dialog takes no focus: shown without activating, its CANCEL disabled.
    if (dialog->inherits("q417::ProgressDialog")) return;
    QWidget* first = q417::FirstTabStop(*dialog);
    QVERIFY(first);
    QCOMPARE(dialog->focusWidget(), first);
  }

  // Enter and Space press the push button that has the focus, whichever is the default one,
  // and Escape cancels. The buttons' own handlers are cut off: only the presses are counted.
  void keysPressTheFocusedButton() {
    QFETCH(Maker, make);
    std::unique_ptr<QWidget> widget = make();
    auto* dialog = qobject_cast<QDialog*>(widget.get());
    QVERIFY(dialog);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QList<QPushButton*> buttons;
    QPushButton* pressed = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(dialog) || !button->isEnabledTo(dialog) || button->isCheckable()) continue;
      QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
      connect(button, &QPushButton::clicked, this, [&pressed, button] { pressed = button; });
      buttons << button;
    }
    QVERIFY(buttons.size() >= 1);
    for (QPushButton* button : buttons) {
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), button);
        pressed = nullptr;
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY2(pressed == button, qPrintable(QStringLiteral("%1 on \"%2\" pressed \"%3\"")
                                                   .arg(QKeySequence(key).toString(), button->text(),
                                                        pressed ? pressed->text() : QStringLiteral("nothing"))));
      }
    }
    QSignalSpy rejected(dialog, &QDialog::rejected);
    buttons.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog->isVisible());
  }
};

QTEST_MAIN(TemplateDialogsTest)
#include "template_dialogs_test.moc"
#include "own_shared_state.h"
