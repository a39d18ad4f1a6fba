/*
 * Translates a request into a modal Qt message box and the pressed button back into an answer. A
 * responder, when one is set, answers in place of the box, so the calling code runs the same way
 * without a window.
 */
#include "console/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace morvane {

namespace {

// The static local is created on first use, so it is ready however early a caller sets or reads
// it.
MessageBoxes::Responder& TheResponder() {
  static MessageBoxes::Responder responder;
  return responder;
}

QMessageBox::Icon IconOf(MessageBoxRequest::Icon icon) {
  switch (icon) {
    case MessageBoxRequest::Icon::kInformation:
      return QMessageBox::Information;
    case MessageBoxRequest::Icon::kWarning:
      return QMessageBox::Warning;
    case MessageBoxRequest::Icon::kCritical:
      return QMessageBox::Critical;
    case MessageBoxRequest::Icon::kQuestion:
      return QMessageBox::Question;
    case MessageBoxRequest::Icon::kNone:
      // Leaves the switch for the return below, which also covers a value outside the enum.
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MessageBoxRequest::Buttons buttons) {
  switch (buttons) {
    case MessageBoxRequest::Buttons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxRequest::Buttons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageBoxRequest::Buttons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBoxRequest::Buttons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

}  // namespace

// An empty std::function tests as false in Show, which is how passing one brings the real boxes
// back.
void MessageBoxes::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

MessageBoxAnswer MessageBoxes::Show(QWidget* parent, const MessageBoxRequest& request) {
  // Comes before the responder test, so the sound is requested for preset answers as well.
  if (request.beep) QApplication::beep();
  if (TheResponder()) return TheResponder()(request);
  // exec blocks until the box closes, so the box can live on the stack.
  QMessageBox box(IconOf(request.icon), request.caption, request.text, ButtonsOf(request.buttons), parent);
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return MessageBoxAnswer::kCancel;
    case QMessageBox::Yes:
      return MessageBoxAnswer::kYes;
    case QMessageBox::No:
      return MessageBoxAnswer::kNo;
    // Ok and any code not listed above count as kOk, so a caller guarding a risky step should test
    // for the exact answer it needs.
    default:
      return MessageBoxAnswer::kOk;
  }
}

}  // namespace morvane
