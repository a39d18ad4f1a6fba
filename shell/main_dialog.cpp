#include "shell/main_dialog.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "console/app_identity.h"
#include "console/command_set.h"
#include "console/command_slots.h"
#include "console/dropped_file.h"
#include "console/info_box.h"
#include "console/link_settings.h"
#include "console/message_box.h"
#include "console/morvane_icon.h"
#include "console/remote_command_dialog.h"
#include "console/ui_text.h"
#include "platform/first_tab_stop.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"
#include "shell/about_dialog.h"
#include "shell/prompt_dialogs.h"
#include "shell/settings_dialog.h"
#include "shell/shell_profile.h"

namespace morvane {

namespace {

constexpr char kCommanderText[] = "Commander";
constexpr char kSettingsText[] = "Settings";
constexpr char kExitText[] = "Exit";
// This text and kNoLinkText are not Latin-1 and have to go through fromUtf8; fromLatin1 would make
// a separate character of each byte.
constexpr char kAboutItemText[] = "ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)...";
constexpr char kCloseLinkPrompt[] = "Close connection.";
constexpr char kNoLinkText[] = "ネゴシエーションできません";

constexpr UnitRect kWindow = {0, 0, 151, 91};
constexpr UnitRect kCommanderRect = {20, 7, 115, 52};
constexpr UnitRect kSettingsRect = {20, 68, 54, 16};
constexpr UnitRect kExitRect = {81, 68, 53, 16};
constexpr UnitRect kOkRect = {129, 50, 15, 14};

// Position n of a list stands for first + n. Wrapping arithmetic: any stored value, however
// far out of range, comes back unchanged when its position does.
int32_t PositionOf(int32_t value, int32_t first) {
  // With first 1, INT32_MIN becomes position INT32_MAX and ValueOf turns it back; the same
  // subtraction on signed values would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(first));
}
int32_t ValueOf(int32_t position, int32_t first) {
  return static_cast<int32_t>(static_cast<uint32_t>(position) + static_cast<uint32_t>(first));
}

int32_t ShowCommandOf(const QWidget& window) {
  // Tested first because a window minimised from the maximised state reports both; OnDestroy keeps
  // the second fact in the placement's flags.
  if (window.isMinimized()) return WindowPlacement::kShowMinimized;
  if (window.isMaximized()) return WindowPlacement::kShowMaximized;
  return WindowPlacement::kShowNormal;
}

// The frame the window has, or would have, in its normal state.
QRect NormalFrame(const QWidget& window) {
  const bool special = window.isMinimized() || window.isMaximized() || window.isFullScreen();
  const QRect client = special && window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  const QRect frame = window.frameGeometry();
  const QRect now = window.geometry();
  return client.marginsAdded(QMargins(now.left() - frame.left(), now.top() - frame.top(), frame.right() - now.right(),
                                      frame.bottom() - now.bottom()));
}

bool OnSomeScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(frame)) return true;
  }
  return false;
}

}  // namespace

CMorvaneDlg::CMorvaneDlg(QWidget* parent) : QDialog(parent), m_icon(MorvaneIcon()) {
  setWindowTitle(QString::fromLatin1(kApplicationName));
  // CustomizeWindowHint switches off the default title bar buttons, so the window gets just those
  // listed and cannot be maximised from a button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(m_icon);
  CreateControls();
  RestorePlacement();
  m_commands = std::make_unique<CTovCmdSet>(static_cast<QWidget*>(this));
  InstallPromptDialogs();
  LoadLinkSettings();
  setAcceptDrops(true);
}

CMorvaneDlg::~CMorvaneDlg() {
  LinkSettings& link = TheLinkSettings();
  // OnCommander stores this window there; left in place, the pointer would outlive it. Another
  // owner is not touched.
  if (link.ownerWindow == static_cast<QWidget*>(this)) link.ownerWindow = nullptr;
}

void CMorvaneDlg::CreateControls() {
  setFont(q417::TemplateFont());
  // The units are measured from the font, so the template font has to be set first.
  const q417::DialogUnits units(font());
  setFixedSize(units.Size(kWindow.width, kWindow.height));

  // Created first and therefore first in Qt's default tab order, which showEvent relies on to give
  // it the focus.
  auto* commander = new QPushButton(QString::fromLatin1(kCommanderText), this);
  commander->setGeometry(Pixels(units, kCommanderRect));
  auto* settings = new QPushButton(QString::fromLatin1(kSettingsText), this);
  settings->setGeometry(Pixels(units, kSettingsRect));
  auto* exit = new QPushButton(QString::fromLatin1(kExitText), this);
  exit->setGeometry(Pixels(units, kExitRect));
  exit->setDefault(true);
  // The template's OK stays hidden: Enter means Exit here.
  auto* ok = new QPushButton(QString::fromLatin1(kOkText), this);
  ok->setGeometry(Pixels(units, kOkRect));
  ok->hide();

  connect(commander, &QPushButton::clicked, this, &CMorvaneDlg::OnCommander);
  connect(settings, &QPushButton::clicked, this, &CMorvaneDlg::OnSettings);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CMorvaneDlg::showEvent(QShowEvent* event) {
  // Commander, not the default Exit: Enter right after the start must not end the program.
  if (!event->spontaneous()) {
    q417::ApplyTemplateLook(*this);
    q417::FocusFirstTabStop(*this);
  }
  QDialog::showEvent(event);
}

void CMorvaneDlg::RestorePlacement() {
  WindowPlacement placement;
  if (!ReadWindowPlacement(&placement)) return;
  // The stored show command is not used: the dialog opens the way the program was started.
  // The size is the template's; only the place is taken, and only when it is on a screen.
  const QRect frame(QPoint(placement.left, placement.top), QPoint(placement.right - 1, placement.bottom - 1));
  // move places a window by its frame, which is why the frame and not the client area is stored.
  // An off-screen place is dropped and the system chooses one.
  if (OnSomeScreen(frame)) move(frame.topLeft());
}

bool CMorvaneDlg::ReadWindowPlacement(WindowPlacement* out) const {
  const QString text = ShellProfile().ReadString(ShellProfile::Key::kWindowPos);
  if (text.isEmpty()) return false;
  const std::optional<WindowPlacement> placement = ParseWindowPlacement(text);
  if (!placement) return false;
  *out = *placement;
  return true;
}

void CMorvaneDlg::WriteWindowPlacement(const WindowPlacement& placement) {
  ShellProfile().WriteString(ShellProfile::Key::kWindowPos, FormatWindowPlacement(placement));
}

void CMorvaneDlg::LoadLinkSettings() {
  const ShellProfile profile;
  LinkSettings& link = TheLinkSettings();
  if (const int32_t port = profile.ReadInt(ShellProfile::Key::kPort); port != 0) link.port = port;
  if (const int32_t baud = profile.ReadInt(ShellProfile::Key::kBaud); baud != 0) link.baudCode = baud;
}

void CMorvaneDlg::SaveLinkSettings() {
  ShellProfile profile;
  const LinkSettings& link = TheLinkSettings();
  profile.WriteInt(ShellProfile::Key::kPort, link.port);
  profile.WriteInt(ShellProfile::Key::kBaud, link.baudCode);
}

void CMorvaneDlg::FillContextMenu(QMenu& menu) {
  QAction* about = menu.addAction(UiText(kAboutItemText));
  about->setData(kAboutCommand);
}

void CMorvaneDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillContextMenu(menu);
  if (const QAction* chosen = menu.exec(event->globalPos())) OnSysCommand(chosen->data().toInt());
}

void CMorvaneDlg::OnSysCommand(int command) {
  // The low four bits are ignored, as Windows reserves them in system commands: kAboutCommand + 3
  // would still open the box. kAboutCommand itself must have them clear, or the comparison could
  // not succeed.
  if ((command & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(this);
    about.exec();
  }
}

void CMorvaneDlg::OnSettings() {
  LinkSettings& link = TheLinkSettings();
  CTovSettings settings;
  settings.m_portIndex = PositionOf(link.port, CTovSettings::kFirstPort);
  settings.m_baudIndex = PositionOf(link.baudCode, CTovSettings::kFirstBaudCode);
  if (settings.exec() != QDialog::Accepted) return;
  // Kept in memory only: the profile gets the values when the program ends.
  if (const int32_t port = ValueOf(settings.m_portIndex, CTovSettings::kFirstPort); port != 0) link.port = port;
  if (const int32_t baud = ValueOf(settings.m_baudIndex, CTovSettings::kFirstBaudCode); baud != 0) {
    link.baudCode = baud;
  }
}

void CMorvaneDlg::OnCommander() {
  CTovCommand commands;
  commands.m_commands = m_commands.get();
  commands.m_mainWindow = this;
  const QRect frame = frameGeometry();
  commands.m_ownerRect = frame;
  // Taken now: minimised, the window may have no frame.
  const QRect client = geometry();
  commands.m_ownerFrame = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                   frame.right() - client.right(), frame.bottom() - client.bottom());
  showMinimized();
  commands.exec();
  TheLinkSettings().ownerWindow = static_cast<QWidget*>(this);
  showNormal();
}

void CMorvaneDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt would not deliver the drop to dropEvent.
  if (HasDroppedFile(event->mimeData())) event->acceptProposedAction();
}

void CMorvaneDlg::dropEvent(QDropEvent* event) {
  const QString path = FirstDroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OnDropFiles(path);
}

void CMorvaneDlg::OnDropFiles(const QString& firstPath) {
  if (!m_commands) return;
  // Never shown: the upload's boxes have no owner.
  CTovCommand commands;
  commands.m_commands = m_commands.get();
  commands.m_mainWindow = this;
  commands.SetPcPath(firstPath);
  CTovCmd* version = m_commands->m_slots[kSlotVersion];
  CTovCmd* connect = m_commands->m_slots[kSlotConnect];
  const bool linked = (version && version->Execute() == 0) || (connect && connect->Execute() == 0);
  if (!linked) {
    ShowInfoBox(this, UiText(kNoLinkText));
    return;
  }
  commands.RunCommand(kSlotUpload);
}

void CMorvaneDlg::done(int result) {
  // Exit, Escape and the close button all arrive here through reject. OnDestroy comes first, while
  // the window is still there to own the prompt and to be measured.
  OnDestroy();
  QDialog::done(result);
}

void CMorvaneDlg::OnDestroy() {
  if (!m_commands) return;
  EndLink(true);
  SaveProfile();
  m_commands.reset();
}

void CMorvaneDlg::EndLink(bool ask) {
  if (!m_commands) return;
  // A link left open would keep the port, and the device waiting: offer to close it. The
  // probe answers only when the device is there; then nothing is shown for either call.
  CTovCmd* version = m_commands->m_slots[kSlotVersion];
  CTovCmd* disconnect = m_commands->m_slots[kSlotDisconnect];
  if (!version || version->Execute() != 0) return;
  if (ask) {
    MessageBoxRequest prompt;
    prompt.caption = QString::fromLatin1(kApplicationName);
    prompt.text = QString::fromLatin1(kCloseLinkPrompt);
    prompt.buttons = MessageBoxRequest::Buttons::kYesNo;
    prompt.beep = true;
    if (MessageBoxes::Show(this, prompt) != MessageBoxAnswer::kYes) return;
  }
  if (disconnect) disconnect->Execute();
}

void CMorvaneDlg::SaveProfile() {
  WindowPlacement placement;
  placement.showCommand = ShowCommandOf(*this);
  if (isMaximized()) placement.flags |= WindowPlacement::kRestoreToMaximized;
  const QRect frame = NormalFrame(*this);
  placement.left = frame.left();
  placement.top = frame.top();
  placement.right = frame.left() + frame.width();
  placement.bottom = frame.top() + frame.height();
  WriteWindowPlacement(placement);
  SaveLinkSettings();
}

}  // namespace morvane
