// Renders the shell's dialogs to PNG files beside the test program (or into
// MORVANE_SNAPSHOT_DIR), so their look can be checked by eye, and checks the pictures against
// the dialog templates: every control drawn where its template puts it, in dialog units of the
// template font, and nothing drawn where the template has no control.
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <vector>

#include "console/message_box.h"
#include "platform/dialog_template.h"
#include "shell/about_dialog.h"
#include "shell/main_dialog.h"
#include "shell/settings_dialog.h"
#include "shell/temporary_profile.h"
#include "snapshot_dir.h"

using namespace morvane;

namespace {

enum class Kind { kButton, kLabel, kIcon, kGroup, kList };

// One control of a dialog template: its kind, its text, and its rectangle in dialog units.
struct TemplateControl {
  Kind kind;
  const char* text;
  int x, y, width, height;
};

// The templates, as their resources give them (the lists' heights are the dropped-down ones).
const std::vector<TemplateControl> kMainTemplate = {
    {Kind::kButton, "Commander", 20, 7, 115, 52},
    {Kind::kButton, "Settings", 20, 68, 54, 16},
    {Kind::kButton, "Exit", 81, 68, 53, 16},
};
const std::vector<TemplateControl> kAboutTemplate = {
    {Kind::kIcon, "", 11, 17, 20, 20},
    {Kind::kLabel, "Morvane Version 1.01", 40, 23, 119, 8},
    {Kind::kButton, "OK", 178, 7, 32, 14},
};
const std::vector<TemplateControl> kSettingsTemplate = {
    {Kind::kButton, "OK", 93, 9, 37, 29},       {Kind::kButton, "CANCEL", 93, 41, 37, 22},
    {Kind::kGroup, "Baud rate", 7, 46, 75, 30}, {Kind::kList, "19200bps", 17, 56, 55, 60},
    {Kind::kGroup, "Port No.", 8, 9, 73, 30},   {Kind::kList, "1", 18, 19, 55, 60},
};

// The widget that shows a control of this kind and text; nullptr when there is none.
QWidget* Find(QWidget& dialog, const TemplateControl& c) {
  const QString text = QString::fromUtf8(c.text);
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    const auto* button = qobject_cast<QPushButton*>(w);
    const auto* label = qobject_cast<QLabel*>(w);
    const auto* group = qobject_cast<QGroupBox*>(w);
    const auto* list = qobject_cast<QComboBox*>(w);
    if ((c.kind == Kind::kButton && button && button->text() == text) ||
        (c.kind == Kind::kLabel && label && label->text() == text) ||
        (c.kind == Kind::kIcon && label && !label->pixmap().isNull()) ||
        (c.kind == Kind::kGroup && group && group->title() == text) ||
        (c.kind == Kind::kList && list && list->currentText() == text))
      return w;
  }
  return nullptr;
}

// Where two pictures of the same size differ.
QRect Difference(const QImage& a, const QImage& b) {
  QRect differs;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) differs |= QRect(x, y, 1, 1);
    }
  }
  return differs;
}

QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether what a control drew lies where its template rectangle says. A button's or a list's
// frame fills the rectangle; a group box's frame runs along its edges, its title on the top
// one; a text starts at the left edge; an icon lies inside.
bool Placed(Kind kind, const QRect& drawn, const QRect& expected) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  switch (kind) {
    case Kind::kButton:
    case Kind::kList:
      return drawn == expected;
    case Kind::kGroup:
      return expected.contains(drawn) && near(drawn.left(), expected.left()) && near(drawn.right(), expected.right()) &&
             near(drawn.bottom(), expected.bottom()) && drawn.top() - expected.top() <= expected.height() / 8;
    case Kind::kLabel:
      return expected.contains(drawn) && near(drawn.left(), expected.left());
    case Kind::kIcon:
      return expected.contains(drawn) && drawn.width() >= expected.width() / 2;
  }
  return false;
}

// Every way the dialog's picture departs from its template: a control missing, drawn away from
// its rectangle, one the template does not have, or anything drawn but the controls. What a
// control drew is what changes in the picture when it is hidden.
QStringList Departures(QWidget& dialog, const std::vector<TemplateControl>& controls) {
  const q417::DialogUnits units(q417::TemplateFont());
  // With the focus on no control, hiding one moves it nowhere: no other button turns default.
  dialog.setFocus();
  const QImage picture = dialog.grab().toImage();
  QStringList found;
  std::vector<QWidget*> matched;
  for (const TemplateControl& c : controls) {
    const QString name = QString::fromUtf8(*c.text ? c.text : "icon");
    QWidget* widget = Find(dialog, c);
    if (!widget) {
      found << name + QStringLiteral(": not shown");
      continue;
    }
    matched.push_back(widget);
    QRect expected = units.Rect(c.x, c.y, c.width, c.height);
    // A closed list is as tall as its font needs; the template's height is the dropped one.
    if (c.kind == Kind::kList) expected.setHeight(widget->height());
    widget->hide();
    const QRect drawn = Difference(picture, dialog.grab().toImage());
    widget->show();
    if (!Placed(c.kind, drawn, expected))
      found << QStringLiteral("%1: drawn at %2, the template says %3").arg(name, Text(drawn), Text(expected));
  }
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isVisible() && std::find(matched.begin(), matched.end(), w) == matched.end())
      found << QStringLiteral("a %1 the template does not have").arg(QString::fromLatin1(w->metaObject()->className()));
  }
  // Without its controls the dialog is its face alone.
  for (QWidget* w : matched) w->hide();
  const QImage bare = dialog.grab().toImage();
  for (QWidget* w : matched) w->show();
  QImage face(bare.size(), bare.format());
  face.fill(dialog.palette().color(QPalette::Window));
  if (const QRect stray = Difference(bare, face); !stray.isEmpty())
    found << QStringLiteral("drawn beside the controls at %1").arg(Text(stray));
  return found;
}

}  // namespace

Q_DECLARE_METATYPE(const std::vector<TemplateControl>*)

class SnapshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kNo; });
    QVERIFY(QDir().mkpath(SnapshotDir()));
  }

  void dialogsMatchTheirTemplates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("units");
    QTest::addColumn<const std::vector<TemplateControl>*>("controls");
    QTest::newRow("main") << "morvane-main" << QSize(151, 91) << &kMainTemplate;
    QTest::newRow("about") << "morvane-about" << QSize(217, 55) << &kAboutTemplate;
    QTest::newRow("settings") << "morvane-settings" << QSize(137, 83) << &kSettingsTemplate;
  }

  void dialogsMatchTheirTemplates() {
    QFETCH(QString, name);
    QFETCH(QSize, units);
    QFETCH(const std::vector<TemplateControl>*, controls);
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
    QCOMPARE(image.devicePixelRatio(), 1.0);
    QCOMPARE(image.size(), q417::DialogUnits(q417::TemplateFont()).Size(units.width(), units.height()));
    const QStringList departures = Departures(dialog, *controls);
    QVERIFY2(departures.isEmpty(), qPrintable(path + QStringLiteral(": ") + departures.join(QStringLiteral("; "))));
    dialog.close();
    main.reject();
  }

 private:
  TemporaryProfile m_profile;
};

QTEST_MAIN(SnapshotTest)
#include "snapshot_test.moc"
#include "own_shared_state.h"
