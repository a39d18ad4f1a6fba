/*
 * Offers the format options in a dialog whose members, not its controls, hold the state.
 * SetChoices fills the members, the show event copies them into the controls, and accept reads
 * level and flash size back before the caller asks GetChoices. The geometry takes its own path: a
 * click or menu pick changes m_geometryChoice, then RefreshGeometryText normalises it against the
 * table, builds the text and shows it. FitToKind decides at opening whether the flash and geometry
 * part is visible.
 */
#include "shell/format_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <iterator>

#include "console/format_geometry_table.h"
#include "platform/first_tab_stop.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"

namespace morvane {

namespace {

constexpr char kTemplateCaption[] = "CTovFormat";
constexpr char kLevelGroupText[] = "level..";
constexpr char kFlashGroupText[] = "Kind of FlushMemory";
// The index is the level position and picks the radio's id and rectangle: "Normal format" at 1 is
// id 5101, m_level 1 and level 2 for the caller.
constexpr const char* kLevelTexts[] = {"Fastest format", "Normal format", "Complete format"};
constexpr const char* kFlashKindTexts[] = {"512KB...", "2MB...", "4MB..."};

constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kDividerId = 5150;
constexpr int kGeometryEditId = 5300;

constexpr UnitRect kWindow = {0, 0, 134, 139};
constexpr UnitRect kOkRect = {84, 8, 44, 14};
constexpr UnitRect kCancelRect = {84, 24, 44, 14};
constexpr UnitRect kLevelRects[] = {{16, 16, 56, 16}, {16, 32, 56, 16}, {16, 48, 56, 16}};
constexpr UnitRect kLevelGroupRect = {8, 4, 68, 64};
constexpr UnitRect kFlashKindRects[] = {{20, 92, 32, 12}, {52, 92, 32, 12}, {84, 92, 32, 12}};
constexpr UnitRect kFlashGroupRect = {8, 76, 120, 56};
// Its top, 76, is where the window is cut for the standard format, so whatever must stay visible
// has to end above it, as the level group does at 4 + 64 = 68.
constexpr UnitRect kDividerRect = {0, 76, 132, 1};
constexpr UnitRect kGeometryEditRect = {12, 112, 112, 12};

// The popup opens a little left of and below the point it is asked for.
constexpr QPoint kMenuOffset = {-5, 8};

// Measured on the first open and kept for the process: the whole window, and the window
// cut at the divider for the standard format.
QSize g_fullSize;
QSize g_cutSize;

// Checks the button of a position, or none when the position is outside the group.
void CheckPosition(QButtonGroup* group, int firstId, int32_t position) {
  // Position -1 in the flash group asks for id 5199, which no button has, so the group ends up
  // cleared.
  QAbstractButton* button = group->button(firstId + position);
  if (button) {
    button->setChecked(true);
    return;
  }
  // An exclusive group refuses to uncheck its last checked button.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

int32_t CheckedPosition(const QButtonGroup* group, int firstId) {
  const int id = group->checkedId();
  return id < 0 ? -1 : id - firstId;
}

}  // namespace

CTovFormat::CTovFormat(QWidget* parent) : QDialog(parent) {
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kTemplateCaption), kWindow.width, kWindow.height);

  auto* ok = new QPushButton(QString::fromLatin1(kOkText), this);
  ok->setGeometry(Pixels(units, kOkRect));
  ok->setDefault(true);
  m_okButton = ok;
  auto* cancel = new QPushButton(QString::fromLatin1(kCancelText), this);
  cancel->setGeometry(Pixels(units, kCancelRect));
  m_cancelButton = cancel;

  m_levelGroup = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(std::size(kLevelTexts)); ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(kLevelTexts[i]), this);
    radio->setGeometry(Pixels(units, kLevelRects[i]));
    m_levelGroup->addButton(radio, kLevelFirstId + i);
  }
  // The group boxes lie beneath their buttons, or they would take the clicks.
  auto* levelBox = new QGroupBox(QString::fromLatin1(kLevelGroupText), this);
  levelBox->setGeometry(Pixels(units, kLevelGroupRect));
  levelBox->lower();

  m_flashKindGroup = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(std::size(kFlashKindTexts)); ++i) {
    auto* button = new QPushButton(QString::fromLatin1(kFlashKindTexts[i]), this);
    // Checkable buttons in an exclusive group act like radios. Clicking the checked one leaves it
    // checked but still sends idClicked, which is how the geometry menu opens.
    button->setCheckable(true);
    // Push buttons in a dialog are auto-default, so a focused size button would otherwise take
    // Enter away from OK.
    button->setAutoDefault(false);
    button->setGeometry(Pixels(units, kFlashKindRects[i]));
    m_flashKindGroup->addButton(button, kFlashKindFirstId + i);
  }
  auto* flashBox = new QGroupBox(QString::fromLatin1(kFlashGroupText), this);
  flashBox->setGeometry(Pixels(units, kFlashGroupRect));
  flashBox->lower();

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::Box);
  divider->setGeometry(Pixels(units, kDividerRect));
  divider->hide();
  m_divider = divider;

  m_geometryEdit = new QLineEdit(this);
  MakeReadOnly(*m_geometryEdit);
  m_geometryEdit->setMaxLength(kGeometryTextLimit);
  m_geometryEdit->setGeometry(Pixels(units, kGeometryEditRect));

  connect(ok, &QPushButton::clicked, this, &CTovFormat::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // idClicked reports clicks, not setChecked, so UpdateData can set the buttons without running
  // OnFlashKindClicked again.
  connect(m_flashKindGroup, &QButtonGroup::idClicked, this, &CTovFormat::OnFlashKindClicked);
}

QWidget* CTovFormat::Control(int id) const {
  switch (id) {
    case kOkId:
      return m_okButton;
    case kCancelId:
      return m_cancelButton;
    case kDividerId:
      return m_divider;
    case kGeometryEditId:
      return m_geometryEdit;
    default:
      break;
  }
  if (QAbstractButton* b = m_levelGroup->button(id)) return b;
  return m_flashKindGroup->button(id);
}

// Call it before the dialog is shown, as no control is touched here. Level 3 becomes m_level 2 and
// later radio 5102; level 0 becomes -1 and leaves the radios unchecked.
void CTovFormat::SetChoices(int32_t level, int32_t flashKind, int32_t choice) {
  m_flashKind = flashKind;
  m_level = level - 1;
  m_geometryChoice = choice;
}

void CTovFormat::GetChoices(int32_t& level, int32_t& flashKind, int32_t& choice) const {
  level = m_level + 1;
  flashKind = m_flashKind;
  choice = m_geometryChoice;
}

int32_t CTovFormat::LookupGeometry(int32_t flashKind, int32_t choice, FormatGeometry& out) const {
  return FormatGeometryTable::Lookup(flashKind, choice, out);
}

// Storing the row back replaces -1 with the default row's number, which ShowGeometryMenu needs to
// tick the current item.
int32_t CTovFormat::ComputeGeometry(FormatGeometry& out) {
  m_geometryChoice = LookupGeometry(m_flashKind, m_geometryChoice, out);
  return m_geometryChoice;
}

void CTovFormat::showEvent(QShowEvent* event) {
  // The caller sets the members after construction; they reach the controls when it opens.
  if (!event->spontaneous()) {
    // Skipped for shows sent by the window system, such as a restore: m_level still holds the
    // opening value and would undo the level the user has checked.
    OnInitDialog();
    q417::ApplyTemplateLook(*this);
    q417::FocusFirstTabStop(*this);
  }
  QDialog::showEvent(event);
}

void CTovFormat::OnInitDialog() {
  UpdateData(false);
  CheckPosition(m_levelGroup, kLevelFirstId, m_level);
  setWindowTitle(m_caption);
  FitToKind();
}

void CTovFormat::UpdateData(bool save) {
  if (save) {
    m_level = CheckedPosition(m_levelGroup, kLevelFirstId);
    // Read even when the buttons are cut off from view: a flash size of 0..2 comes back as it was
    // set, any other as -1.
    m_flashKind = CheckedPosition(m_flashKindGroup, kFlashKindFirstId);
    m_geometryText = m_geometryEdit->text().left(kGeometryTextLimit);
    return;
  }
  // The level radios are left as they are: a level the user has just checked must survive
  // a change of flash size; they get m_level once, when the dialog opens.
  CheckPosition(m_flashKindGroup, kFlashKindFirstId, m_flashKind);
  m_geometryEdit->setText(m_geometryText);
}

void CTovFormat::accept() {
  UpdateData(true);
  QDialog::accept();
}

void CTovFormat::FitToKind() {
  // Measured before the first setFixedSize, so g_fullSize is the uncut window even when the
  // standard format is opened first.
  if (g_fullSize.isEmpty()) {
    g_fullSize = size();
    g_cutSize = QSize(g_fullSize.width(), m_divider->geometry().top());
  }
  if (m_commandKind == kStdFormatKind) {
    setFixedSize(g_cutSize);
    return;
  }
  setFixedSize(g_fullSize);
  RefreshGeometryText();
}

void CTovFormat::RefreshGeometryText() {
  FormatGeometry g;
  ComputeGeometry(g);
  m_geometryText = FormatGeometryTable::Text(g).left(kGeometryTextLimit);
  UpdateData(false);
}

// The group has already checked the clicked button, while m_flashKind still holds the previous
// size. From 0, a click on 2MB has id 5201 and kind 1, so the size changes; a second click finds 1
// equal to 1 and opens the menu.
void CTovFormat::OnFlashKindClicked(int id) {
  const int32_t kind = id - kFlashKindFirstId;
  if (kind != m_flashKind) {
    m_flashKind = kind;
    m_geometryChoice = -1;  // the new size's default row
    RefreshGeometryText();
    return;
  }
  // The selected size clicked again: offer its geometries under the button.
  const QWidget* button = m_flashKindGroup->button(id);
  const QPoint centre = button->mapToGlobal(button->rect().center());
  ShowGeometryMenu(centre.x(), centre.y());
  RefreshGeometryText();
}

// Blocks until the popup closes. A pick runs OnGeometryCommand from inside exec, so
// m_geometryChoice is up to date on return.
void CTovFormat::ShowGeometryMenu(int x, int y) {
  QMenu menu(this);
  auto* items = new QActionGroup(&menu);
  items->setExclusive(true);
  const int32_t rows = FormatGeometryTable::RowCount(m_flashKind);
  for (int32_t i = 0; i < rows; ++i) {
    FormatGeometry g;
    LookupGeometry(m_flashKind, i, g);
    QAction* item = menu.addAction(FormatGeometryTable::Text(g));
    item->setCheckable(true);
    item->setChecked(i == m_geometryChoice);
    item->setData(kGeometryFirstCommand + i);
    items->addAction(item);
    // Captured by value, as the loop has moved on when the item is picked. Row 2 sends 5502, and
    // OnGeometryCommand takes 5500 off again.
    const int command = kGeometryFirstCommand + i;
    connect(item, &QAction::triggered, this, [this, command] { OnGeometryCommand(command); });
  }
  m_menu = &menu;
  menu.exec(QPoint(x, y) + kMenuOffset);
  // The menu dies with this function, so GeometryMenu() would hand out a dangling pointer if this
  // stayed set.
  m_menu = nullptr;
}

void CTovFormat::OnGeometryCommand(int id) {
  m_geometryChoice = id - kGeometryFirstCommand;
  RefreshGeometryText();
}

void CTovFormat::contextMenuEvent(QContextMenuEvent* event) {
  // Any of the size buttons offers the geometries of the selected size.
  if (HitTestControls(kFlashKindFirstId, kFlashKindFirstId + FormatGeometryTable::kFlashKindCount - 1,
                      event->globalPos()) != 0) {
    ShowGeometryMenu(event->globalPos().x(), event->globalPos().y());
  }
}

// The first hit in id order wins, and ids without a control are passed over. 0 can mean a miss
// because no control uses it.
int CTovFormat::HitTestControls(int firstId, int lastId, QPoint screenPoint) {
  for (int id = firstId; id <= lastId; ++id) {
    QWidget* control = Control(id);
    if (!control) continue;
    const QRect screenRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    if (screenRect.contains(screenPoint)) {
      control->setFocus(Qt::OtherFocusReason);
      return id;
    }
  }
  return 0;
}

}  // namespace morvane
