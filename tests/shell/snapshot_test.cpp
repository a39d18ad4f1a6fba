// Renders the shell's dialogs to PNG files beside the test program (or into
// MORVANE_SNAPSHOT_DIR), so their look can be checked by eye; the test checks they drew.
#include <QDir>
#include <QImage>
#include <QtTest>

#include "console/message_box.h"
#include "platform/dialog_template.h"
#include "shell/about_dialog.h"
#include "shell/main_dialog.h"
#include "shell/settings_dialog.h"
#include "shell/temporary_profile.h"
#include "snapshot_dir.h"

using namespace morvane;

namespace {

// Distinct colours in the picture: a blank window has one or two.
int ColourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

}  // namespace

class SnapshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::No; });
    QVERIFY(QDir().mkpath(SnapshotDir()));
  }

  void dialogsRender_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("units");
    QTest::newRow("main") << "morvane-main" << QSize(151, 91);
    QTest::newRow("about") << "morvane-about" << QSize(217, 55);
    QTest::newRow("settings") << "morvane-settings" << QSize(137, 83);
  }

  void dialogsRender() {
    QFETCH(QString, name);
    QFETCH(QSize, units);
    CMorvaneDlg main;
    std::unique_ptr<QDialog> other;
    if (name == QStringLiteral("morvane-about")) other = std::make_unique<CAboutDlg>();
    if (name == QStringLiteral("morvane-settings")) {
      auto settings = std::make_unique<CTovSettings>();
      settings->m_baudIndex = 1;  // as a first start shows it: port 1, 19200 bit/s
      other = std::move(settings);
    }
    QDialog& dialog = other ? *other : main;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage();
    const QString path = SnapshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY(image.save(path));
    QCOMPARE(image.size() / image.devicePixelRatio(),
             q417::DialogUnits(q417::TemplateFont()).Size(units.width(), units.height()));
    QVERIFY(ColourCount(image) > 8);  // text and button faces drew
    dialog.close();
    main.reject();
  }

 private:
  TemporaryProfile m_profile;
};

QTEST_MAIN(SnapshotTest)
#include "snapshot_test.moc"
#include "own_shared_state.h"

