/*
 * Turns a box request into a Qt message box and its pressed button back into a plain answer. A
 * responder, once set, answers in place of the box, so Qt's box is then never built.
 */
#include "console/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace morvane {

namespace {

// The one responder shared by SetResponder and Show; it starts empty, which means real boxes.
MessageBoxes::Responder& TheResponder() {
  static MessageBoxes::Responder responder;
  return responder;
}

QMessageBox::Icon IconOf(MessageBoxRequest::Icon icon) {
  // Without a default label, a compiler can warn when a new icon is not handled here.
  switch (icon) {
    case MessageBoxRequest::Icon::Information: return QMessageBox::Information;
    case MessageBoxRequest::Icon::Warning: return QMessageBox::Warning;
    case MessageBoxRequest::Icon::Critical: return QMessageBox::Critical;
    case MessageBoxRequest::Icon::Question: return QMessageBox::Question;
    case MessageBoxRequest::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MessageBoxRequest::Buttons buttons) {
  switch (buttons) {
    case MessageBoxRequest::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxRequest::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageBoxRequest::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBoxRequest::Buttons::Ok: break;
  }
  return QMessageBox::Ok;
}

}  // namespace

void MessageBoxes::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

MessageBoxAnswer MessageBoxes::Show(QWidget* parent, const MessageBoxRequest& request) {
  // The beep comes before the responder is asked, so it sounds for preset answers too.
  if (request.beep) QApplication::beep();
  if (TheResponder()) return TheResponder()(request);
  QMessageBox box(IconOf(request.icon), request.caption, request.text, ButtonsOf(request.buttons), parent);
  switch (box.exec()) {
    case QMessageBox::Cancel: return MessageBoxAnswer::Cancel;
    case QMessageBox::Yes: return MessageBoxAnswer::Yes;
    case QMessageBox::No: return MessageBoxAnswer::No;
    // Covers the Ok button and whatever else exec may return.
    default: return MessageBoxAnswer::Ok;
  }
}

}  // namespace morvane
