#include "shell/type_dir_dialog.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

#include "platform/first_tab_stop.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"
#include "q417tov32.h"
#include "shell/dir_line.h"

namespace morvane {

namespace {

constexpr char kTemplateCaption[] = "CTovTypeDir";
constexpr char kFilesFormat[] = "files : %d ";
constexpr char kFreeFormat[] = "free memory : %ld Byte";

constexpr UnitRect kWindow = {0, 0, 215, 113};
constexpr UnitRect kOkRect = {158, 7, 50, 14};
constexpr UnitRect kCancelRect = {158, 24, 50, 14};
constexpr UnitRect kListRect = {8, 8, 149, 80};
constexpr UnitRect kFilesRect = {7, 95, 87, 12};
constexpr UnitRect kFreeRect = {96, 95, 112, 12};

// A read-only text without a border, on the dialog's own background.
QLineEdit* MakeText(QWidget* parent, const q417::DialogUnits& units, const UnitRect& rect, int id) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(Pixels(units, rect));
  edit->setObjectName(QString::number(id));
  MakeReadOnly(*edit);
  return edit;
}

}  // namespace

CTovTypeDir::CTovTypeDir(QWidget* parent) : QDialog(parent), m_list(this) {
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kTemplateCaption), kWindow.width, kWindow.height);

  m_okButton = MakeButton(this, units, kOkRect, kOkId, kOkText);
  m_okButton->setDefault(true);
  m_cancelButton = MakeButton(this, units, kCancelRect, kCancelId, kCancelText);
  m_list.setGeometry(Pixels(units, kListRect));
  // The lines are columns padded with blanks: they line up only in letters of one width.
  m_list.setFont(q417::TemplateFixedFont());
  m_list.setObjectName(QString::number(kListId));
  m_filesEdit = MakeText(this, units, kFilesRect, kFilesId);
  m_freeEdit = MakeText(this, units, kFreeRect, kFreeId);
  // The list comes first in the tab order, as it does in the template's control order.
  setTabOrder(m_okButton, m_cancelButton);
  setTabOrder(m_cancelButton, &m_list);
  setTabOrder(&m_list, m_filesEdit);
  setTabOrder(m_filesEdit, m_freeEdit);

  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The namespace prefix picks the free function; the bare name would call this member again without
// end.
QString CTovTypeDir::FormatDirLine(const char* entry) { return morvane::FormatDirLine(entry); }

QWidget* CTovTypeDir::Control(int id) const {
  switch (id) {
    case kListId:
      return const_cast<CTovDropListBox*>(&m_list);
    case kFilesId:
      return m_filesEdit;
    case kFreeId:
      return m_freeEdit;
    case kOkId:
      return m_okButton;
    case kCancelId:
      return m_cancelButton;
    default:
      return nullptr;
  }
}

void CTovTypeDir::showEvent(QShowEvent* event) {
  // The caller fills the members after construction; the listing is made when it opens.
  if (!event->spontaneous()) {
    OnInitDialog();
    q417::ApplyTemplateLook(*this);
    q417::FocusFirstTabStop(*this);
  }
  QDialog::showEvent(event);
}

void CTovTypeDir::OnInitDialog() {
  UpdateData();
  setWindowTitle(m_caption);
  m_list.m_dropTarget.Register(&m_list);  // once; a second opening finds it registered
  // Each opening lists the entries afresh, as a new window would.
  m_list.clear();
  // A null m_entries or a count of 0 or less gives an empty list. The index is widened before the
  // multiplication, which keeps a large offset from overflowing 32 bits where pointers are 64 bits
  // wide; with 22-byte records, entry 3 starts at byte 66.
  for (int32_t i = 0; m_entries && i < m_count; ++i) {
    m_list.AddString(FormatDirLine(m_entries + static_cast<std::ptrdiff_t>(i) * Q417_DIR_ENTRY_SIZE));
  }
  m_filesText = QString::asprintf(kFilesFormat, static_cast<int>(m_count));
  // The cast to long matches %ld, whatever type int32_t is on the platform.
  m_freeText = QString::asprintf(kFreeFormat, static_cast<long>(m_freeBytes));
  UpdateData();
}

void CTovTypeDir::UpdateData() {
  m_filesEdit->setText(m_filesText);
  m_freeEdit->setText(m_freeText);
}

}  // namespace morvane
