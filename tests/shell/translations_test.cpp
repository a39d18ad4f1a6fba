// Morvane's texts follow the desktop's language: its own Japanese texts under ja_* and the C
// locale (and any language without a catalogue), English under en_* from the catalogue that
// the build compiles from shell/morvane_en.ts. The screens that show them are rendered under
// each locale into the snapshot folder.
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "commands/progress_dialog.h"
#include "console/command_set.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "gui/request_builder.h"
#include "link/protocol.h"
#include "shell/main_dialog.h"
#include "shell/temporary_profile.h"
#include "shell/translations.h"
#include "snapshot_dir.h"

using namespace morvane;

namespace {

struct Source {
  const char* context;
  const char* text;
};

// The texts that the program shows in Japanese, by the context they are looked up in.
constexpr Source kSources[] = {
    {"Morvane", "個別設定"},
    {"Morvane", "ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)..."},
    {"Morvane", "ネゴシエーションできません"},
    {"Morvane", "%1 文字以内で入力してください。"},
    {"Morvane", "全ﾌｧｲﾙ(*)"},
    {"Morvane", "実行ﾌｧｲﾙ(*.exf)"},
    {"Morvane", "ｼｽﾃﾑﾌｧｲﾙ(*.ini)"},
    {"Morvane", "ﾊﾟﾗﾒｰﾀﾌｧｲﾙ(*.sys)|*.sys|全ﾌｧｲﾙ(*.*)|*.*||"},
    {"Morvane", " ｵｰﾌﾟﾝｴﾗｰ"},
    {"Morvane", " ﾌｧｲﾙｻｲｽﾞｴﾗｰ"},
    {"q417tov32", " ただ今，中断処理中です．"},
};

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Runs open, which opens a menu in its own loop, and hands the menu to look, then closes it.
void WithMenu(const std::function<void()>& open, const std::function<void(QMenu&)>& look) {
  bool seen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || seen) return;
    seen = true;
    look(*menu);
    menu->close();
  });
  closer.start(10);
  open();
  QVERIFY(seen);
}

void Save(QWidget& widget, const QString& locale, const char* screen) {
  const QString path = SnapshotDir() + QStringLiteral("/translations-%1-%2.png").arg(locale, screen);
  QVERIFY(widget.grab().toImage().save(path));
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

  TemporaryProfile m_profile;

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    // No device: a drop finds no link and says so.
    setenv("VANTREL_COM1", "/dev/q417-no-such-port", 1);
  }

  void cleanupTestCase() { MessageBoxes::SetResponder({}); }

  void textsFollowTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    QTest::newRow("en_US") << "en_US" << true;
    QTest::newRow("en_GB") << "en_GB" << true;
    QTest::newRow("ja_JP") << "ja_JP" << false;
    QTest::newRow("C") << "C" << false;
    QTest::newRow("de_DE, no catalogue") << "de_DE" << false;
  }

  void textsFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, english);
    const MorvaneTranslations translations{QLocale(locale)};
    QCOMPARE(translations.Loaded(), english);
    for (const Source& source : kSources) {
      const QString text = QCoreApplication::translate(source.context, source.text);
      if (english) {
        QVERIFY2(IsAscii(text), qPrintable(text));
      } else {
        QCOMPARE(text, QString::fromUtf8(source.text));
      }
    }
    // The blanks of the cancel text are part of it, in either language.
    QVERIFY(QCoreApplication::translate("q417tov32", " ただ今，中断処理中です．").startsWith(QLatin1Char(' ')));
  }

  // The main screens with these texts: the main dialog's menu with the About item, Remote
  // command's popup, the progress dialog's cancel text and the box of a drop without a link.
  void screensShowTheLocalesTexts_data() { textsFollowTheLocale_data(); }

  void screensShowTheLocalesTexts() {
    QFETCH(QString, locale);
    QFETCH(bool, english);
    const MorvaneTranslations translations{QLocale(locale)};
    const auto expect = [english](const char* japanese, const char* inEnglish) {
      return english ? QString::fromUtf8(inEnglish) : QString::fromUtf8(japanese);
    };

    CMorvaneDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    Save(main, locale, "main");
    WithMenu(
        [&] {
          QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), main.mapToGlobal(QPoint(5, 5)));
          QApplication::sendEvent(&main, &event);
        },
        [&](QMenu& menu) {
          QCOMPARE(menu.actions().value(0)->text(), expect("ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)...", "&About Morvane..."));
          Save(menu, locale, "about-item");
        });

    QStringList boxes;
    MessageBoxes::SetResponder([&](const MessageBoxRequest& request) {
      boxes << request.text;
      return MessageBoxAnswer::kOk;
    });
    main.OnDropFiles(QStringLiteral("/tmp/q417-dropped.txt"));
    QCOMPARE(boxes, QStringList{expect("ネゴシエーションできません", "Cannot negotiate with the device")});
    boxes.clear();

    QWidget owner;
    CTovCmdSet set(&owner);
    CTovCommand remote;
    remote.m_commands = &set;
    remote.show();
    QVERIFY(QTest::qWaitForWindowExposed(&remote));
    QPushButton* connect = remote.Control(CTovCommand::kFirstButtonId);
    WithMenu(
        [&] {
          const QPoint centre = connect->rect().center();
          QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, connect->mapToGlobal(centre));
          QApplication::sendEvent(connect, &event);
        },
        [&](QMenu& menu) {
          QCOMPARE(menu.title(), expect("個別設定", "Per-command settings"));
          Save(menu, locale, "popup");
        });
    remote.reject();

    q417::ProgressDialog progress;
    progress.Present(q417::test::Request(q417::OP_DEL, "\\\\A.TXT"), -2);
    progress.ShowCancelText();
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    QCOMPARE(progress.LowerText().text(), expect(" ただ今，中断処理中です．", " Cancelling, please wait."));
    Save(progress, locale, "progress-cancel");
    progress.hide();
    main.reject();
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
#include "own_shared_state.h"
