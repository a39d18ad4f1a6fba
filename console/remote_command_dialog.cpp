/*
 * Lays out a fixed dialog of slot buttons and ties them to the command set its creator assigns
 * after construction. The constructor only makes the controls; the first show fills in labels,
 * hides empty slots and centres the dialog. A click travels as a button id to OnCommandButton,
 * becomes a slot number and ends in the free RunCommand with a context that points back into this
 * dialog. Right presses and the menu key meet in OnContextMenu, which finds the button by position
 * and leaves its slot in m_menuSlot for OnViewModeMenu. A dropped file takes the same RunCommand
 * path as a click on the upload slot.
 */
#include "console/remote_command_dialog.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "console/command_runner.h"
#include "console/command_set.h"
#include "console/dropped_file.h"
#include "console/executor_context.h"
#include "console/link_settings.h"
#include "console/ui_text.h"
#include "platform/dialog_template.h"
#include "platform/first_tab_stop.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"

namespace morvane {

namespace {

constexpr char kCaption[] = "Remote command";
constexpr char kMenuTitle[] = "個別設定";

constexpr UnitRect kWindow = {0, 0, 194, 124};
constexpr UnitRect kCancelRect = {140, 5, 45, 14};
constexpr UnitRect kOkRect = {140, 20, 45, 14};

// The 3 x 7 grid of slots 0..20, then two columns of spare buttons nobody sees with the
// table as it is.
constexpr int kGridColumns = 3;
constexpr int kGridRows = 7;
constexpr int kGridX[kGridColumns] = {4, 48, 92};
constexpr int kGridTop = 8;
constexpr int kGridStep = 16;
constexpr int kGridWidth = 42;
constexpr int kGridHeight = 14;
constexpr int kSpareFirst = kGridColumns * kGridRows;  // 21
constexpr int kSpareColumnSize = 5;
constexpr UnitRect kSpareColumn1 = {138, 46, 40, 15};
constexpr UnitRect kSpareColumn2 = {148, 61, 40, 15};
constexpr int kSpareStep = 10;

// Slots fill the grid row by row: n = 4 is column 1, row 1, so x = 48 and y = 8 + 16 = 24. From 21
// on the spare columns take five each: n = 25 is the last of the first column at y = 46 + 40 = 86,
// n = 26 the top of the second at y = 61.
UnitRect ButtonRect(int n) {
  if (n < kSpareFirst) {
    return {kGridX[n % kGridColumns], kGridTop + kGridStep * (n / kGridColumns), kGridWidth, kGridHeight};
  }
  const int spare = n - kSpareFirst;
  const UnitRect& column = spare < kSpareColumnSize ? kSpareColumn1 : kSpareColumn2;
  const int row = spare < kSpareColumnSize ? spare : spare - kSpareColumnSize;
  return {column.x, column.y + kSpareStep * row, column.width, column.height};
}

// The values up to 0 are special cases; a positive mode is itself the number of seconds, so 3
// reads "timeout 3sec".
QString ViewModeText(int mode) {
  switch (mode) {
    case -2:
      return QStringLiteral("Dialog -2");
    case -1:
      return QStringLiteral("Dialog with bar -1");
    case 0:
      return QStringLiteral("hide 0");
    default:
      return QStringLiteral("timeout %1sec").arg(mode);
  }
}

}  // namespace

CTovCommand::CTovCommand(QWidget* parent) : QDialog(parent) { CreateControls(); }

void CTovCommand::CreateControls() {
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kCaption), kWindow.width, kWindow.height);
  // Every slot gets a button, whether or not a command will fill it: the command set is not known
  // yet, and Control and OnInitDialog index the array without a null check.
  for (int n = 0; n < kButtonCount; ++n) {
    m_buttons[n] = new QPushButton(QStringLiteral("Button%1").arg(n), this);
    m_buttons[n]->setGeometry(Pixels(units, ButtonRect(n)));
    m_buttons[n]->installEventFilter(this);
    connect(m_buttons[n], &QPushButton::clicked, this, [this, n] { OnCommandButton(kFirstButtonId + n); });
  }
  m_cancelButton = new QPushButton(QString::fromLatin1(kCancelText), this);
  m_cancelButton->setGeometry(Pixels(units, kCancelRect));
  // Push buttons in a QDialog are auto-default, so Enter presses a slot button that has the focus
  // and falls back to Cancel otherwise.
  m_cancelButton->setDefault(true);
  m_okButton = new QPushButton(QString::fromLatin1(kOkText), this);
  m_okButton->setGeometry(Pixels(units, kOkRect));
  // The button exists so that Control(kOkId) finds one, but it is never shown by this class and
  // has no click handler.
  m_okButton->hide();
  m_okButton->setEnabled(false);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* CTovCommand::Control(int id) const {
  if (id >= kFirstButtonId && id < kFirstButtonId + kButtonCount) return m_buttons[id - kFirstButtonId];
  if (id == kCancelId) return m_cancelButton;
  if (id == kOkId) return m_okButton;
  return nullptr;
}

// Spontaneous show events come from the window system, for instance on restoring a minimised
// window, and do not count as the first show. Since the set-up runs once, labels and enabled
// states changed in the command set later are not picked up here.
void CTovCommand::showEvent(QShowEvent* event) {
  // The creator sets the command set and the owner's frame after construction.
  if (!m_initialised && !event->spontaneous()) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CTovCommand::OnInitDialog() {
  setAcceptDrops(true);
  for (int n = 0; n < kButtonCount; ++n) {
    const CTovCmd* command = m_commands ? m_commands->m_slots[n] : nullptr;
    if (!command) {
      m_buttons[n]->hide();
      continue;
    }
    m_buttons[n]->setText(m_commands->GetLabel(n));
    m_buttons[n]->show();
    m_buttons[n]->setEnabled(command->m_enabled != 0);
  }
  // Centre on the main dialog; halves truncate toward zero. Before its first showing the
  // dialog has no frame yet, and its rectangle would lack the title bar that the owner's has:
  // it is given the frame the window manager put around the main dialog.
  QRect own = frameGeometry();
  if (own == geometry()) own += m_ownerFrame;
  const int left = own.left();
  const int top = own.top();
  // Edges are left + width because QRect::right() is one less. With an owner at 100 and 801 wide
  // the centre is (100 + 901) / 2 = 500; a dialog at 0 and 300 wide has its centre at 150, so dx
  // is 350.
  const int right = left + own.width();
  const int bottom = top + own.height();
  const int ownerRight = m_ownerRect.left() + m_ownerRect.width();
  const int ownerBottom = m_ownerRect.top() + m_ownerRect.height();
  const int dx = (m_ownerRect.left() + ownerRight) / 2 - (left + right) / 2;
  const int dy = (m_ownerRect.top() + ownerBottom) / 2 - (top + bottom) / 2;
  move(pos() + QPoint(dx, dy));
  activateWindow();
  raise();
  q417::ApplyTemplateLook(*this);
  q417::FocusFirstTabStop(*this);
  // The progress window of every call made while this dialog is open belongs to it.
  TheLinkSettings().ownerWindow = static_cast<QWidget*>(this);
}

void CTovCommand::RunCommand(int slot) {
  if (!m_commands) return;
  // The context carries the addresses of m_deviceName and m_pcPath, so what a command writes
  // through them is still there for the next one. The window is null while the dialog is hidden,
  // which lets a command run without showing it.
  ExecutorContext context;
  context.commands = m_commands;
  context.window = isVisible() ? this : nullptr;
  context.titleWindow = m_mainWindow;
  context.deviceName = &m_deviceName;
  context.pcPath = &m_pcPath;
  // The qualification is needed: inside the class the plain name finds the member function and
  // hides the free one.
  morvane::RunCommand(context, slot);
}

void CTovCommand::OnCommandButton(int id) { RunCommand(id - kFirstButtonId); }

// Geometry is relative to the dialog, so each corner is mapped to the screen before the
// comparison. The lowest matching id wins and its control takes the focus. 0 can stand for a miss
// because no control has that id.
int CTovCommand::HitTestControls(int firstId, int lastId, QPoint screenPoint) {
  for (int id = firstId; id <= lastId; ++id) {
    QWidget* control = Control(id);
    if (!control) continue;
    const QRect rect(mapToGlobal(control->geometry().topLeft()), control->size());
    if (rect.contains(screenPoint)) {
      control->setFocus();
      return id;
    }
  }
  return 0;
}

// The popup comes with the right press. A disabled button gets no mouse event and no
// context-menu event from Qt, so the buttons' presses are watched before they are delivered;
// the mouse's context-menu event that follows a press is then ignored, which leaves the
// keyboard's menu key to contextMenuEvent.
bool CTovCommand::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::RightButton) {
      OnContextMenu(press->globalPosition().toPoint());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CTovCommand::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QDialog::mousePressEvent(event);
    return;
  }
  event->accept();
  OnContextMenu(event->globalPosition().toPoint());
}

void CTovCommand::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) return;
  OnContextMenu(event->globalPos());
}

void CTovCommand::OnContextMenu(QPoint screenPoint) {
  // 0 is a real slot as well as the resting value, so m_menuSlot has a meaning only once the hit
  // test below has succeeded.
  m_menuSlot = 0;
  const int id = HitTestControls(kFirstButtonId, kFirstButtonId + kButtonCount - 1, screenPoint);
  if (id == 0) return;
  m_menuSlot = id - kFirstButtonId;
  const CTovCmd* command = m_commands ? m_commands->m_slots[m_menuSlot] : nullptr;
  // The hit test finds hidden buttons too, so a press on the place of an empty slot gets this far
  // and ends here.
  if (!command) return;

  QMenu menu(UiText(kMenuTitle), this);
  QActionGroup group(&menu);
  for (int mode = kFirstViewMode; mode <= kLastViewMode; ++mode) {
    QAction* item = menu.addAction(ViewModeText(mode));
    // Item ids run from 1198 for mode -2 to 1209 for mode 9; OnViewModeMenu subtracts the base
    // again. A command whose mode lies outside that range shows no item checked.
    item->setData(kViewModeItemBase + mode);
    item->setCheckable(true);
    item->setChecked(mode == command->m_viewMode);
    group.addAction(item);
  }
  m_menu = &menu;
  // exec runs its own event loop until the popup closes and returns null when it is dismissed. The
  // chosen action belongs to the menu, so its data is read before the menu goes out of scope.
  const QAction* chosen = menu.exec(screenPoint);
  m_menu = nullptr;
  if (chosen) OnViewModeMenu(chosen->data().toInt());
}

void CTovCommand::OnViewModeMenu(int id) {
  // The slot is looked up afresh, not kept from OnContextMenu, because events were handled while
  // the popup was open.
  if (m_commands && m_commands->m_slots[m_menuSlot])
    m_commands->m_slots[m_menuSlot]->m_viewMode = id - kViewModeItemBase;
  m_menuSlot = 0;
}

void CTovCommand::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the drag was accepted on entering.
  if (HasDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void CTovCommand::dropEvent(QDropEvent* event) {
  const QString path = FirstDroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OnDropFiles(path);
}

void CTovCommand::OnDropFiles(const QString& firstPath) {
  // The path has to be stored first, as RunCommand hands the command a pointer to m_pcPath.
  SetPcPath(firstPath);
  RunCommand(kSlotUpload);
}

}  // namespace morvane
