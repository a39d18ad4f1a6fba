/*
 * Asks for one or two names in a single window whose labels and enabled controls depend on the
 * mode. Showing the dialog copies the member texts into the edits and applies the mode's row of
 * the layout table. Choosing a file fills both members from one path and pushes them to the edits.
 * OK goes the other way: it copies the edits into the members and closes only when both names fit
 * the limit. The mode must be set before the names are put in and before the dialog is shown.
 */
#include "shell/type_a_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "console/app_identity.h"
#include "console/message_box.h"
#include "console/ui_text.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"

namespace morvane {

namespace {

constexpr char kTemplateCaption[] = "CTovTypeA";
constexpr char kFirstGroupText[] = "Static1";
constexpr char kSecondGroupText[] = "Static2";
constexpr char kBrowseText[] = "More...";
constexpr char kTooLongFormat[] = "%1 文字以内で入力してください。";

constexpr UnitRect kWindow = {0, 0, 187, 76};
constexpr UnitRect kFirstGroupRect = {8, 4, 132, 28};
constexpr UnitRect kFirstEditRect = {16, 16, 92, 12};
constexpr UnitRect kFirstBrowseRect = {112, 16, 20, 12};
constexpr UnitRect kSecondGroupRect = {8, 36, 132, 28};
constexpr UnitRect kSecondEditRect = {16, 48, 92, 12};
constexpr UnitRect kSecondBrowseRect = {112, 48, 20, 12};
constexpr UnitRect kOkRect = {144, 8, 38, 12};
constexpr UnitRect kCancelRect = {144, 24, 38, 12};

// Every file is "*": "*.*" would hide the names without a dot.
constexpr const char* kFileFilters[] = {"全ﾌｧｲﾙ(*)", "実行ﾌｧｲﾙ(*.exf)", "ｼｽﾃﾑﾌｧｲﾙ(*.ini)"};

// One mode's look. A browse button is enabled only beside the field that holds a PC path: the
// second for Download, the first for Upload.
struct Layout {
  TypeAMode mode;
  const char* firstLabel;
  const char* secondLabel;
  bool secondUsed;  // the second group box and its edit
  bool firstBrowse;
  bool secondBrowse;
};

constexpr Layout kLayouts[] = {
    {TypeAMode::DeviceFile, "Vantrel: File name", "Input?", false, false, false},
    {TypeAMode::DeviceDirectory, "Vantrel: Directory name", "Input?", false, false, false},
    {TypeAMode::OldAndNewName, "Old File name", "New File name", true, false, false},
    {TypeAMode::Download, "Vantrel: File name", "PC : File name", true, false, true},
    {TypeAMode::Upload, "PC : File name", "Vantrel: File name", true, true, false},
};

// Null when the mode has no row; OnInitDialog then leaves the group titles and enabled states as
// the constructor made them.
const Layout* LayoutOf(TypeAMode mode) {
  for (const Layout& layout : kLayouts) {
    if (layout.mode == mode) return &layout;
  }
  return nullptr;
}

QStringList FileFilters() {
  QStringList filters;
  for (const char* filter : kFileFilters) filters << UiText(filter);
  return filters;
}

// The edit stops typing at the limit but shows a longer text put in by "More..." whole, as a
// limited edit control does; the limit follows the text back down as it is shortened.
void KeepLimit(QLineEdit* edit) { edit->setMaxLength(std::max<int>(CTovTypeA::kNameLimit, edit->text().size())); }

// The limit is raised before the text is set, because QLineEdit cuts a text to its maximum length.
// A 300-character path sets the limit to 300; once shortened to 280 the limit is 280, and from 256
// down it stays at 256.
void Show(QLineEdit* edit, const QString& text) {
  edit->setMaxLength(std::max<int>(CTovTypeA::kNameLimit, text.size()));
  edit->setText(text);
}

QLineEdit* MakeEdit(QWidget* parent, const q417::DialogUnits& units, const UnitRect& rect, int id) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(Pixels(units, rect));
  // The template id doubles as the object name, so the first edit can be found as "3101".
  edit->setObjectName(QString::number(id));
  edit->setMaxLength(CTovTypeA::kNameLimit);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { KeepLimit(edit); });
  return edit;
}

QGroupBox* MakeGroup(QWidget* parent, const q417::DialogUnits& units, const UnitRect& rect, int id, const char* text) {
  auto* group = new QGroupBox(QString::fromLatin1(text), parent);
  group->setGeometry(Pixels(units, rect));
  group->setObjectName(QString::number(id));
  return group;
}

}  // namespace

CTovTypeA::CTovTypeA(QWidget* parent) : QDialog(parent) {
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kTemplateCaption), kWindow.width, kWindow.height);

  // The group boxes are the edits' siblings, made first so the others lie above them: each
  // control is enabled on its own, as the layout says.
  m_firstGroup = MakeGroup(this, units, kFirstGroupRect, kFirstGroupId, kFirstGroupText);
  m_firstEdit = MakeEdit(this, units, kFirstEditRect, kFirstEditId);
  m_firstBrowse = MakeButton(this, units, kFirstBrowseRect, kFirstBrowseId, kBrowseText);
  m_secondGroup = MakeGroup(this, units, kSecondGroupRect, kSecondGroupId, kSecondGroupText);
  m_secondEdit = MakeEdit(this, units, kSecondEditRect, kSecondEditId);
  m_secondBrowse = MakeButton(this, units, kSecondBrowseRect, kSecondBrowseId, kBrowseText);
  m_okButton = MakeButton(this, units, kOkRect, kOkId, kOkText);
  m_okButton->setDefault(true);
  m_cancelButton = MakeButton(this, units, kCancelRect, kCancelId, kCancelText);

  connect(m_firstBrowse, &QPushButton::clicked, this, &CTovTypeA::OnBrowseFirst);
  connect(m_secondBrowse, &QPushButton::clicked, this, &CTovTypeA::OnBrowseSecond);
  connect(m_okButton, &QPushButton::clicked, this, &CTovTypeA::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &CTovTypeA::reject);
}

QWidget* CTovTypeA::Control(int id) const {
  switch (id) {
    case kFirstGroupId:
      return m_firstGroup;
    case kFirstEditId:
      return m_firstEdit;
    case kFirstBrowseId:
      return m_firstBrowse;
    case kSecondGroupId:
      return m_secondGroup;
    case kSecondEditId:
      return m_secondEdit;
    case kSecondBrowseId:
      return m_secondBrowse;
    case kOkId:
      return m_okButton;
    case kCancelId:
      return m_cancelButton;
    default:
      return nullptr;
  }
}

// The current m_mode is passed on to TextsForNames, so set it first; a later change of mode does
// not rearrange the texts.
void CTovTypeA::SetNames(QString deviceName, QString pcPath) {
  const NameTexts texts = TextsForNames(m_mode, deviceName, pcPath);
  m_text1 = texts.text1;
  m_text2 = texts.text2;
}

void CTovTypeA::GetNames(QString& deviceName, QString& pcPath) const {
  RememberNames(m_mode, NameTexts{m_text1, m_text2}, deviceName, pcPath);
}

void CTovTypeA::OnBrowseFirst() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(FileFilters());
  // Cancelling leaves both texts and both edits as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  m_text1 = path;
  m_text2 = QFileInfo(path).fileName();
  UpdateData(false);
}

void CTovTypeA::OnBrowseSecond() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The download itself keeps a file that is there until the new one has arrived whole, and
  // the choice is asked only once: no overwrite question here.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(FileFilters());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  // The mirror of OnBrowseFirst: the path belongs to the second name here, so /tmp/B.TXT gives
  // "B.TXT" first and "/tmp/B.TXT" second.
  m_text1 = QFileInfo(path).fileName();
  m_text2 = path;
  UpdateData(false);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; filling the edits again then would overwrite what the user has typed.
void CTovTypeA::showEvent(QShowEvent* event) {
  // The caller fills the members after construction; they reach the controls when it opens.
  if (!event->spontaneous()) OnInitDialog();
  QDialog::showEvent(event);
}

void CTovTypeA::OnInitDialog() {
  UpdateData(false);
  setWindowTitle(m_caption);
  if (const Layout* layout = LayoutOf(m_mode)) {
    m_firstGroup->setTitle(QString::fromLatin1(layout->firstLabel));
    m_secondGroup->setTitle(QString::fromLatin1(layout->secondLabel));
    // The group box is not the edit's parent, so disabling it does not disable the edit; both need
    // the call.
    m_secondGroup->setEnabled(layout->secondUsed);
    m_secondEdit->setEnabled(layout->secondUsed);
    m_firstBrowse->setEnabled(layout->firstBrowse);
    m_secondBrowse->setEnabled(layout->secondBrowse);
  }
  q417::ApplyTemplateLook(*this);
  m_firstEdit->setFocus();
  activateWindow();
}

// Returning without QDialog::accept keeps the modal loop running, so the user can correct the
// name.
void CTovTypeA::accept() {
  if (!UpdateData(true)) return;
  QDialog::accept();
}

bool CTovTypeA::UpdateData(bool save) {
  if (!save) {
    Show(m_firstEdit, m_text1);
    Show(m_secondEdit, m_text2);
    return true;
  }
  // Each name is taken, then checked; a name over the limit stops the exchange there.
  const std::pair<QLineEdit*, QString*> fields[] = {{m_firstEdit, &m_text1}, {m_secondEdit, &m_text2}};
  // The second edit is read and checked even when the mode disables it. If the first name is too
  // long, the loop ends before the second member is touched.
  for (const auto& [edit, text] : fields) {
    *text = edit->text();
    // A name of exactly 256 passes and one of 257 is refused. Typing cannot go past the limit, but
    // a long path chosen through "More..." can.
    if (text->size() > kNameLimit) {
      MessageBoxRequest request;
      request.caption = QString::fromLatin1(kApplicationName);
      request.text = UiText(kTooLongFormat).arg(kNameLimit);
      request.icon = MessageBoxRequest::Icon::kWarning;
      MessageBoxes::Show(this, request);
      edit->setFocus();
      edit->selectAll();
      return false;
    }
  }
  return true;
}

}  // namespace morvane
