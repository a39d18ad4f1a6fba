// The name dialog: which controls each layout offers, how the remembered names go in and come
// back, the "More..." file dialogs, and the limit on a name's length.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "console/message_box.h"
#include "platform/dialog_template.h"
#include "shell/file_choice.h"
#include "shell/type_a_dialog.h"
#include "snapshot_dir.h"

using namespace morvane;

// Lets QVariant hold the enum, which the mode columns and QFETCH rely on. The macro has to stand
// at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(TypeAMode)

namespace {

// Asks for input of at most 256 characters. The tests below fix the boundary: 256 is accepted, 257
// brings up this text.
const QString kTooLong = QStringLiteral("256 文字以内で入力してください。");

// These three look a control up by its id and give null if it is of another type. Callers use the
// result unchecked, so the id must fit: 3101 and 3201 are edits, 3102 and 3202 the "More..."
// buttons, 1 and 2 OK and CANCEL, 3100 and 3200 the groups.
QLineEdit* Edit(const CTovTypeA& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }
QPushButton* Button(const CTovTypeA& dialog, int id) { return qobject_cast<QPushButton*>(dialog.Control(id)); }
QGroupBox* Group(const CTovTypeA& dialog, int id) { return qobject_cast<QGroupBox*>(dialog.Control(id)); }

// A file whose full path is longer than the name limit.
QString DeepFile(const QTemporaryDir& root) {
  // Each pass adds a slash and 60 letters until the folder has at least 300 characters: a root of
  // 20 grows to 81, 142, 203, 264 and then 325. Splitting it into short parts keeps every folder
  // name within the usual file system limit of 255 bytes. An empty result means failure, which the
  // caller's size check catches.
  QString folder = root.path();
  while (folder.size() < 300) folder += QLatin1Char('/') + QString(60, QLatin1Char('d'));
  if (!QDir().mkpath(folder)) return {};
  const QString path = folder + QStringLiteral("/deep.exf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  return path;
}

}  // namespace

class TypeATest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    MessageBoxes::SetResponder([this](const MessageBoxRequest& request) {
      m_boxes << request;
      return MessageBoxAnswer::kOk;
    });
    QVERIFY(m_files.isValid());
  }

  // Runs before every test and data row, so a count of boxes belongs to that row alone.
  void init() { m_boxes.clear(); }

  void layouts_data() {
    QTest::addColumn<TypeAMode>("mode");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("secondLabel");
    QTest::addColumn<bool>("secondUsed");
    QTest::addColumn<bool>("firstBrowse");
    QTest::addColumn<bool>("secondBrowse");
    QTest::newRow("device file") << TypeAMode::DeviceFile << "Vantrel: File name"
                                 << "Input?" << false << false << false;
    QTest::newRow("device directory") << TypeAMode::DeviceDirectory << "Vantrel: Directory name"
                                      << "Input?" << false << false << false;
    QTest::newRow("old and new name") << TypeAMode::OldAndNewName << "Old File name"
                                      << "New File name" << true << false << false;
    QTest::newRow("download") << TypeAMode::Download << "Vantrel: File name"
                              << "PC : File name" << true << false << true;
    QTest::newRow("upload") << TypeAMode::Upload << "PC : File name"
                            << "Vantrel: File name" << true << true << false;
  }

  void layouts() {
    QFETCH(TypeAMode, mode);
    QFETCH(QString, firstLabel);
    QFETCH(QString, secondLabel);
    QFETCH(bool, secondUsed);
    QFETCH(bool, firstBrowse);
    QFETCH(bool, secondBrowse);
    CTovTypeA dialog;
    // Before the dialog is shown the group still has the template's placeholder title; the mode's
    // label replaces it on opening.
    QCOMPARE(Group(dialog, 3100)->title(), QStringLiteral("Static1"));
    dialog.m_caption = QStringLiteral("Delete File");
    dialog.m_mode = mode;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Delete File"));
    QCOMPARE(Group(dialog, 3100)->title(), firstLabel);
    QCOMPARE(Group(dialog, 3200)->title(), secondLabel);
    QVERIFY(Group(dialog, 3100)->isEnabled());
    QVERIFY(Edit(dialog, 3101)->isEnabled());
    // The second group and its edit are switched together, so an unused name is greyed out as a
    // whole.
    QCOMPARE(Group(dialog, 3200)->isEnabled(), secondUsed);
    QCOMPARE(Edit(dialog, 3201)->isEnabled(), secondUsed);
    QCOMPARE(Button(dialog, 3102)->isEnabled(), firstBrowse);
    QCOMPARE(Button(dialog, 3202)->isEnabled(), secondBrowse);
    QCOMPARE(Button(dialog, 3102)->text(), QStringLiteral("More..."));
    QCOMPARE(Button(dialog, 3202)->text(), QStringLiteral("More..."));
    QVERIFY(Button(dialog, 1)->isEnabled());
    QVERIFY(Button(dialog, 1)->isDefault());
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("OK"));
    QVERIFY(Button(dialog, 2)->isEnabled());
    QCOMPARE(Button(dialog, 2)->text(), QStringLiteral("CANCEL"));
    // Every control lies inside the dialog, each name's controls inside its group.
    for (int id : {3101, 3102}) QVERIFY(Group(dialog, 3100)->geometry().contains(dialog.Control(id)->geometry()));
    for (int id : {3201, 3202}) QVERIFY(Group(dialog, 3200)->geometry().contains(dialog.Control(id)->geometry()));
    // The template's size is in dialog units, which turn into pixels through the font, so the
    // expected size is computed from the dialog's own font.
    const q417::DialogUnits units(dialog.font());
    QCOMPARE(dialog.size(), units.Size(187, 76));
    dialog.reject();
  }

  void setAndGetNames_data() {
    QTest::addColumn<TypeAMode>("mode");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("pcPath");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("deviceBack");
    QTest::addColumn<QString>("pcBack");
    const QString device = QStringLiteral("\\DATA\\ABC.EXF");
    const QString pc = QStringLiteral("/home/user/work/data/abc.exf");
    QTest::newRow("delete") << TypeAMode::DeviceFile << device << pc << device << device << device << pc;
    QTest::newRow("directory") << TypeAMode::DeviceDirectory << device << pc << device << device << device << pc;
    QTest::newRow("rename") << TypeAMode::OldAndNewName << device << pc << device << device << device << pc;
    QTest::newRow("download") << TypeAMode::Download << device << pc << "abc.exf" << pc << "abc.exf" << pc;
    QTest::newRow("download, no PC path") << TypeAMode::Download << device << ""
                                          << "" << device << "" << device;
    QTest::newRow("download, bare name") << TypeAMode::Download << device << "abc.exf"
                                         << "abc.exf"
                                         << "abc.exf"
                                         << "abc.exf"
                                         << "abc.exf";
    // A backslash is an ordinary character of a Linux path.
    QTest::newRow("download, backslashes") << TypeAMode::Download << device << "C:\\work\\abc.exf"
                                           << "C:\\work\\abc.exf"
                                           << "C:\\work\\abc.exf"
                                           << "C:\\work\\abc.exf"
                                           << "C:\\work\\abc.exf";
    QTest::newRow("upload") << TypeAMode::Upload << device << "/tmp/x.ini"
                            << "/tmp/x.ini"
                            << "x.ini"
                            << "x.ini"
                            << "/tmp/x.ini";
    QTest::newRow("upload, no PC path") << TypeAMode::Upload << device << ""
                                        << "" << device << device << "";
  }

  void setAndGetNames() {
    QFETCH(TypeAMode, mode);
    QFETCH(QString, deviceName);
    QFETCH(QString, pcPath);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, deviceBack);
    QFETCH(QString, pcBack);
    CTovTypeA dialog;
    QCOMPARE(dialog.m_text1, QString());
    QCOMPARE(dialog.m_text2, QString());
    dialog.m_mode = mode;
    dialog.SetNames(deviceName, pcPath);
    QCOMPARE(dialog.m_text1, text1);
    QCOMPARE(dialog.m_text2, text2);

    // The dialog shows them, and Cancel hands back what went in.
    ModalDriver<CTovTypeA> driver([&](CTovTypeA& open) {
      QCOMPARE(Edit(open, 3101)->text(), text1);
      QCOMPARE(Edit(open, 3201)->text(), text2);
      // Typed but never confirmed, so it must not show up in the names read back below.
      Edit(open, 3101)->setText(QStringLiteral("typed"));
      QTest::mouseClick(Button(open, 2), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(driver.Ran());
    // This seed has to be overwritten in every row. The path starts as pcPath instead, because the
    // device-only modes are expected to leave it alone.
    QString deviceOut = QStringLiteral("untouched");
    QString pcOut = pcPath;
    dialog.GetNames(deviceOut, pcOut);
    QCOMPARE(deviceOut, deviceBack);
    QCOMPARE(pcOut, pcBack);
  }

  void okTakesTypedNames() {
    CTovTypeA dialog;
    dialog.m_caption = QStringLiteral("download");
    dialog.m_mode = TypeAMode::Download;
    dialog.SetNames(QStringLiteral("OLD.TXT"), QString());
    ModalDriver<CTovTypeA> driver([](CTovTypeA& open) {
      // keyClicks adds to the text already there, so the field is emptied first.
      Edit(open, 3101)->clear();
      QTest::keyClicks(Edit(open, 3101), QStringLiteral("\\DATA\\NEW.TXT"));
      Edit(open, 3201)->clear();
      QTest::keyClicks(Edit(open, 3201), QStringLiteral("/home/user/new.txt"));
      // Return in an edit presses the default button, so this also shows that OK can be reached
      // without the mouse.
      QTest::keyClick(Edit(open, 3201), Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.Ran());
    QCOMPARE(dialog.m_text1, QStringLiteral("\\DATA\\NEW.TXT"));
    QCOMPARE(dialog.m_text2, QStringLiteral("/home/user/new.txt"));
    QString device;
    QString pc = QStringLiteral("before");
    dialog.GetNames(device, pc);
    QCOMPARE(device, QStringLiteral("\\DATA\\NEW.TXT"));
    QCOMPARE(pc, QStringLiteral("/home/user/new.txt"));
    QVERIFY(m_boxes.isEmpty());
  }

  // The field is set without SetNames, which would have put the same text into both fields in this
  // mode; here the second stays empty.
  void timeTextGoesInDirectly() {
    CTovTypeA dialog;
    dialog.m_caption = QStringLiteral("Set Time");
    dialog.m_mode = TypeAMode::DeviceDirectory;
    dialog.m_text1 = QStringLiteral("99/03/05 14:07:22");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(Edit(dialog, 3101)->text(), QStringLiteral("99/03/05 14:07:22"));
    QCOMPARE(Edit(dialog, 3201)->text(), QString());
    dialog.reject();
  }

  void browseFirstInUpload() {
    const QString path = m_files.filePath(QStringLiteral("b.txt"));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::Upload;
    dialog.SetNames(QStringLiteral("OLD.TXT"), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    FileChoice choice(path);
    QTest::mouseClick(Button(dialog, 3102), Qt::LeftButton);
    QVERIFY(choice.Ran());
    QVERIFY(choice.Accepted());
    QCOMPARE(choice.m_acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(choice.m_filters, (QStringList{QStringLiteral("全ﾌｧｲﾙ(*)"), QStringLiteral("実行ﾌｧｲﾙ(*.exf)"),
                                            QStringLiteral("ｼｽﾃﾑﾌｧｲﾙ(*.ini)")}));
    QCOMPARE(dialog.m_text1, path);
    QCOMPARE(dialog.m_text2, QStringLiteral("b.txt"));
    QCOMPARE(Edit(dialog, 3101)->text(), path);
    QCOMPARE(Edit(dialog, 3201)->text(), QStringLiteral("b.txt"));
    // Cancel keeps what "More..." chose.
    dialog.reject();
    QString device;
    QString pc;
    dialog.GetNames(device, pc);
    QCOMPARE(device, QStringLiteral("b.txt"));
    QCOMPARE(pc, path);
  }

  void browseSecondInDownload() {
    const QString path = m_files.filePath(QStringLiteral("out.txt"));  // need not exist yet
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::Download;
    dialog.SetNames(QStringLiteral("\\OUT.TXT"), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    FileChoice choice(path);
    QTest::mouseClick(Button(dialog, 3202), Qt::LeftButton);
    QVERIFY(choice.Ran());
    QVERIFY(choice.Accepted());
    QCOMPARE(choice.m_acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(dialog.m_text1, QStringLiteral("out.txt"));
    QCOMPARE(dialog.m_text2, path);
    QCOMPARE(Edit(dialog, 3101)->text(), QStringLiteral("out.txt"));
    QCOMPARE(Edit(dialog, 3201)->text(), path);
    dialog.reject();
  }

  // A file dialog left without a file changes nothing: cancelled, or with an empty name, where
  // the dialog will not close (it would otherwise hand back its folder).
  void browseWithoutAFileKeepsTexts_data() {
    QTest::addColumn<TypeAMode>("mode");
    QTest::addColumn<int>("browse");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("open, cancelled") << TypeAMode::Upload << 3102 << true;
    QTest::newRow("open, no name") << TypeAMode::Upload << 3102 << false;
    QTest::newRow("save, cancelled") << TypeAMode::Download << 3202 << true;
    QTest::newRow("save, no name") << TypeAMode::Download << 3202 << false;
  }
  void browseWithoutAFileKeepsTexts() {
    QFETCH(TypeAMode, mode);
    QFETCH(int, browse);
    QFETCH(bool, cancel);
    CTovTypeA dialog;
    dialog.m_mode = mode;
    dialog.SetNames(QStringLiteral("DEV.TXT"), QStringLiteral("/tmp/pc.txt"));
    const QString text1 = dialog.m_text1;
    const QString text2 = dialog.m_text2;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (cancel) {
      FileCancel choice;
      QTest::mouseClick(Button(dialog, browse), Qt::LeftButton);
      QVERIFY(choice.Ran());
    } else {
      FileChoice choice{QString()};
      QTest::mouseClick(Button(dialog, browse), Qt::LeftButton);
      QVERIFY(choice.Ran());
      QVERIFY(!choice.Accepted());
    }
    QCOMPARE(dialog.m_text1, text1);
    QCOMPARE(dialog.m_text2, text2);
    QCOMPARE(Edit(dialog, 3101)->text(), text1);
    QCOMPARE(Edit(dialog, 3201)->text(), text2);
    dialog.reject();
  }

  // The folder of the last file chosen is gone when "More..." opens again: a bare name is
  // taken in a folder that is there, never in the removed one.
  void browseAfterTheLastFolderWasRemoved() {
    const QString gone = m_files.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::Download;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    {
      FileChoice first(gone + QStringLiteral("/first.txt"));
      QTest::mouseClick(Button(dialog, 3202), Qt::LeftButton);
      QVERIFY(first.Accepted());
    }
    QCOMPARE(dialog.m_text2, gone + QStringLiteral("/first.txt"));
    QVERIFY(QDir(gone).removeRecursively());

    FileChoice again(QStringLiteral("out.txt"));
    QTest::mouseClick(Button(dialog, 3202), Qt::LeftButton);
    QVERIFY(again.Accepted());
    QVERIFY(QFileInfo(again.m_directory).isDir());
    QCOMPARE(dialog.m_text1, QStringLiteral("out.txt"));
    QCOMPARE(dialog.m_text2, QDir(again.m_directory).filePath(QStringLiteral("out.txt")));
    dialog.reject();
  }

  void typingStopsAtTheLimit() {
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::OldAndNewName;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Of 300 keystrokes the edit takes the first 256, so OK then finds nothing to refuse and no
    // box appears.
    QTest::keyClicks(Edit(dialog, 3101), QString(300, QLatin1Char('a')));
    QCOMPARE(Edit(dialog, 3101)->text().size(), 256);
    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_text1, QString(256, QLatin1Char('a')));
    QVERIFY(m_boxes.isEmpty());
  }

  void longerNameRefusesOk() {
    const QString path = DeepFile(m_files);
    QVERIFY(path.size() > 256);
    CTovTypeA dialog;
    dialog.m_caption = QStringLiteral("upload");
    dialog.m_mode = TypeAMode::Upload;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    FileChoice choice(path);
    QTest::mouseClick(Button(dialog, 3102), Qt::LeftButton);
    QVERIFY(choice.Ran());
    QVERIFY(choice.Accepted());
    // The whole path shows, although typing would have stopped at the limit.
    QCOMPARE(Edit(dialog, 3101)->text(), path);

    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, kTooLong);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Morvane"));
    QCOMPARE(m_boxes[0].icon, MessageBoxRequest::Icon::kWarning);
    QCOMPARE(m_boxes[0].buttons, MessageBoxRequest::Buttons::kOk);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Cut back to the limit, the name is taken.
    m_boxes.clear();
    Edit(dialog, 3101)->setText(path.left(256));
    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_text1, path.left(256));
    QCOMPARE(dialog.m_text2, QStringLiteral("deep.exf"));
  }

  // The first name is short and the second one character over, so only the second can cause the
  // refusal. The members are set directly because SetNames would derive the first from the path.
  void secondNameOverTheLimit() {
    CTovTypeA dialog;
    dialog.m_mode = TypeAMode::Download;
    dialog.m_text1 = QStringLiteral("A.TXT");
    dialog.m_text2 = QString(257, QLatin1Char('p'));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(Edit(dialog, 3201)->text().size(), 257);
    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, kTooLong);
    // The dialog stays open with the focus on the name that is too long, ready to be corrected.
    QVERIFY(dialog.isVisible());
    // The dialog's own focus: the window itself may not be active yet on a loaded machine.
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(Edit(dialog, 3201)));
    dialog.reject();
  }

  // Saves a picture for a person to look at. Only the saving is checked; there is no comparison
  // with a reference image.
  void snapshot() {
    CTovTypeA dialog;
    dialog.m_caption = QStringLiteral("download");
    dialog.m_mode = TypeAMode::Download;
    dialog.SetNames(QStringLiteral("\\DATA\\ABC.EXF"), QStringLiteral("/home/user/work/data/abc.exf"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage();
    const QString dir = SnapshotDir();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(image.save(dir + QStringLiteral("/morvane-type-a.png")));
    dialog.reject();
  }

 private:
  // Filled by the responder and emptied by init().
  QList<MessageBoxRequest> m_boxes;
  // Shared by all tests and removed with the object, so each test uses a file name of its own.
  QTemporaryDir m_files;
};

QTEST_MAIN(TypeATest)
#include "type_a_test.moc"
