// The executors' questions through the shell's dialogs: each dialog opens with what the
// question holds, and its answer is what the user left in it, on OK and on Cancel. A preset
// answer goes before the dialogs; with none installed a question is answered with Cancel.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <vector>

#include "console/command_table.h"
#include "console/user_prompts.h"
#include "q417tov32.h"
#include "shell/file_choice.h"
#include "shell/format_dialog.h"
#include "shell/modal_driver.h"
#include "shell/prompt_dialogs.h"
#include "shell/type_a_dialog.h"
#include "shell/type_dir_dialog.h"

using namespace morvane;

namespace {

// Gives null when the id belongs to something other than a line edit. The tests use the result
// directly, so pass the ids of edits.
QLineEdit* Edit(const CTovTypeA& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }

// Searches QAbstractButton and not QPushButton, because the format dialog's choices are looked up
// here as well as the OK and CANCEL buttons.
QAbstractButton* ButtonText(QWidget& dialog, const QString& text) {
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Sends a real mouse click, so a disabled button does not react. A missing button fails the test
// but returns from this helper alone; the driver then closes the dialog.
void Click(QWidget& dialog, const QString& text) {
  QAbstractButton* button = ButtonText(dialog, text);
  QVERIFY2(button, qPrintable(text));
  QTest::mouseClick(button, Qt::LeftButton);
}

// A 22-byte record with a name and its attributes, dated zero.
std::vector<char> Record(const char* name, uint8_t attributes) {
  // The zero fill also ends the name: it starts at byte 9 of 22, so up to 12 characters leave a
  // zero behind them. Longer names would lose that end or run past the record.
  std::vector<char> record(Q417_DIR_ENTRY_SIZE, '\0');
  record[8] = static_cast<char>(attributes);
  std::memcpy(record.data() + 9, name, std::strlen(name));
  return record;
}

NameQuestion DownloadQuestion() {
  return NameQuestion{QStringLiteral("Download"), TypeAMode::Download,
                      NameTexts{QStringLiteral("A.BIN"), QStringLiteral("/tmp/a.bin")}};
}

}  // namespace

class PromptDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallPromptDialogs(); }
  // Runs after each test, even one that failed half-way. A preset may hold references to a test's
  // locals, so it must not stay installed once that test has returned.
  void cleanup() { TheUserPrompts() = UserPrompts{}; }

  void nameDialogAnswersWithItsEdits_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text1");
    QTest::newRow("OK takes the edit") << "OK" << true << "\\B.BIN";
    QTest::newRow("Cancel leaves the question's") << "CANCEL" << false << "A.BIN";
  }
  void nameDialogAnswersWithItsEdits() {
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    QFETCH(QString, text1);
    QString title, shown1, shown2;
    bool secondBrowse = false;
    ModalDriver<CTovTypeA> driver([&](CTovTypeA& open) {
      title = open.windowTitle();
      shown1 = Edit(open, CTovTypeA::kFirstEditId)->text();
      shown2 = Edit(open, CTovTypeA::kSecondEditId)->text();
      secondBrowse = open.Control(CTovTypeA::kSecondBrowseId)->isEnabled();
      // Changed after the shown texts were read. The same edit is made in both rows, so the button
      // alone decides whether the answer holds "\B.BIN" or the question's "A.BIN".
      Edit(open, CTovTypeA::kFirstEditId)->setText(QStringLiteral("\\B.BIN"));
      Click(open, button);
    });
    const NameAnswer answer = AskNames(DownloadQuestion());
    QVERIFY(driver.Ran());
    QCOMPARE(title, QStringLiteral("Download"));
    QCOMPARE(shown1, QStringLiteral("A.BIN"));
    QCOMPARE(shown2, QStringLiteral("/tmp/a.bin"));
    QVERIFY(secondBrowse);
    QCOMPARE(answer.accepted, accepted);
    QCOMPARE(answer.texts.text1, text1);
    QCOMPARE(answer.texts.text2, QStringLiteral("/tmp/a.bin"));
  }

  // The file chosen with "More..." stays in the answer when the dialog is cancelled.
  void cancelKeepsWhatMoreChose() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString chosen = folder.filePath(QStringLiteral("c.bin"));
    ModalDriver<CTovTypeA> driver([&](CTovTypeA& open) {
      FileChoice picker(chosen);
      open.OnBrowseSecond();
      QVERIFY(picker.Accepted());
      Click(open, QStringLiteral("CANCEL"));
    });
    const NameAnswer answer = AskNames(DownloadQuestion());
    QVERIFY(driver.Ran());
    QVERIFY(!answer.accepted);
    QCOMPARE(answer.texts.text1, QStringLiteral("c.bin"));
    QCOMPARE(answer.texts.text2, chosen);
  }

  void formatDialogAnswersTheChoicesMade_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Cancel") << "CANCEL" << false;
  }
  void formatDialogAnswersTheChoicesMade() {
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    QString title;
    bool normalChecked = false, twoMegabytesChecked = false;
    ModalDriver<CTovFormat> driver([&](CTovFormat& open) {
      title = open.windowTitle();
      // The question's level 2 shows as "Normal format" and its flash kind 1 as "2MB...". Clicking
      // "Complete format" then raises the level to 3 and must leave the other two values alone.
      normalChecked = ButtonText(open, QStringLiteral("Normal format"))->isChecked();
      twoMegabytesChecked = ButtonText(open, QStringLiteral("2MB..."))->isChecked();
      Click(open, QStringLiteral("Complete format"));
      Click(open, button);
    });
    const FormatAnswer answer =
        AskFormat(FormatQuestion{QStringLiteral("format..."), kKindGeoFormat, FormatChoices{2, 1, 0}});
    QVERIFY(driver.Ran());
    QCOMPARE(title, QStringLiteral("format..."));
    QVERIFY(normalChecked);
    QVERIFY(twoMegabytesChecked);
    QCOMPARE(answer.accepted, accepted);
    if (accepted) {
      QCOMPARE(answer.choices.level, 3);
      QCOMPARE(answer.choices.flashKind, 1);
      QCOMPARE(answer.choices.choice, 0);
    }
  }

  void listingShowsTheCountedEntries() {
    std::vector<char> buffer;
    // The buffer gets three records, but the view below counts two, so the third must stay out of
    // the list although its bytes are valid.
    for (const char* name : {"ONE.TXT", "TWO.TXT", "NOT.SHOWN"}) {
      const std::vector<char> record = Record(name, 0x20);
      buffer.insert(buffer.end(), record.begin(), record.end());
    }
    QString title, free;
    // Starts at a value no list can have, so a step that did not run cannot pass for an empty
    // list.
    int lines = -1;
    ModalDriver<CTovTypeDir> driver([&](CTovTypeDir& open) {
      title = open.windowTitle();
      lines = open.m_list.GetCount();
      free = qobject_cast<QLineEdit*>(open.Control(CTovTypeDir::kFreeId))->text();
      Click(open, QStringLiteral("OK"));
    });
    // The view takes a plain pointer into the vector, so the buffer has to stay alive and
    // unchanged until the dialog has closed.
    ShowListing(ListingView{QStringLiteral("DIR info."), buffer.data(), 2, 1234});
    QVERIFY(driver.Ran());
    QCOMPARE(title, QStringLiteral("DIR info."));
    QCOMPARE(lines, 2);
    QCOMPARE(free, QStringLiteral("free memory : 1234 Byte"));
  }

  // No driver runs here: if a dialog opened in spite of the preset or the empty set, nothing would
  // close it and the test would hang.
  void presetGoesFirstAndNoDialogMeansCancel() {
    bool preset = false;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      preset = true;
      return NameAnswer{true, question.texts};
    };
    QVERIFY(AskNames(DownloadQuestion()).accepted);
    QVERIFY(preset);
    // The preset has to go first, since it would otherwise answer the next question and hide what
    // happens without dialogs.
    TheUserPrompts() = UserPrompts{};

    // The dialogs are installed once for the whole run, so they are saved here and put back for
    // the tests that follow.
    const UserPrompts installed = TheInstalledDialogs();
    TheInstalledDialogs() = UserPrompts{};
    const NameAnswer names = AskNames(DownloadQuestion());
    const FormatAnswer format = AskFormat(FormatQuestion{QString(), kKindStdForm, FormatChoices{3, 2, 1}});
    ShowListing(ListingView{});
    // Restored before the checks, because a failed check returns from the test at once and would
    // leave the later tests without dialogs.
    TheInstalledDialogs() = installed;
    QVERIFY(!names.accepted);
    QCOMPARE(names.texts.text1, QStringLiteral("A.BIN"));
    QCOMPARE(names.texts.text2, QStringLiteral("/tmp/a.bin"));
    QVERIFY(!format.accepted);
    QCOMPARE(format.choices.level, 3);
  }
};

QTEST_MAIN(PromptDialogsTest)
#include "prompt_dialogs_test.moc"
