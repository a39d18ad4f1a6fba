// The "result" box as the user sees it, rendered to a PNG beside the other snapshots (its
// path printed) so the layout can be looked at.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstring>

#include "console/command_set.h"
#include "common/cp932.h"
#include "snapshot_dir.h"

using namespace morvane;

// Shows the real modal box and inspects it from a timer while ShowResult is still blocked in it.
// The probe copies the box's properties, saves its picture and accepts it; only then does
// ShowResult return and the checks run.
class ResultBoxSnapshotTest : public QObject {
  Q_OBJECT

 private slots:
  void rendersTheResultBox() {
    CTovCmdSet set(nullptr);
    std::strcpy(set.m_param1, q417::Utf8ToCp932("\\データ\\表.TXT")->c_str());
    std::strcpy(set.m_param2, "\\BACKUP\\COPY.TXT");
    // Code 5 has no text of its own on Copy File, so the numbered text appears with the number
    // padded to three places.
    set.m_slots[kSlotCopyFile]->m_result = 5;

    const QString png = SnapshotDir() + QStringLiteral("/result-box.png");
    // Removes an earlier run's picture, so the image loaded below can only be this one.
    QFile::remove(png);

    QWidget owner;
    owner.show();
    QMessageBox* seen = nullptr;
    QString caption, text;
    int buttons = 0;
    // Starts as a value the box must not have, so NoIcon has to come from the box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    bool saved = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      probe.stop();
      // Used later only as a sign that a box appeared, never dereferenced after it closes.
      seen = box;
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = int(box->buttons().size());
      saved = box->grab().save(png);
      box->accept();
    });
    probe.start(10);
    set.ShowResult(&owner, kSlotCopyFile);

    QVERIFY(seen);
    QCOMPARE(caption, QStringLiteral("result"));
    QCOMPARE(text, QStringLiteral("TAMRIX Error :No=  5\nCheck the input value.\n   parameter1=\"\\データ\\表.TXT\"\n"
                                  "   parameter2=\"\\BACKUP\\COPY.TXT\""));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
    QVERIFY(saved);
    QImage image(png);
    QVERIFY(!image.isNull() && image.width() > 100 && image.height() > 50);
    qInfo("result box: %s", qPrintable(png));
  }
};

QTEST_MAIN(ResultBoxSnapshotTest)
#include "result_box_snapshot_test.moc"
