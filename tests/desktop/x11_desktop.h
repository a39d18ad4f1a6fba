// What the window manager has made of our windows, read from the X server, and input sent as
// a user's: the mouse and the keyboard through xdotool (XTEST), so Qt gets them as real events.
#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace desktop {

// ICCCM WM_STATE values; kNoState when the window has none (never managed, or withdrawn).
enum WmState { kNoState = -1, kWithdrawn = 0, kNormal = 1, kIconic = 3 };

inline xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t Atom(const char* name) {
  xcb_connection_t* c = Connection();
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The first 32-bit value of a window's property, or -1.
inline long Property32(xcb_window_t window, const char* name) {
  xcb_connection_t* c = Connection();
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
  long value = -1;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    value = static_cast<long>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
  }
  std::free(reply);
  return value;
}

inline bool WindowManagerRunning() {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  return Property32(root, "_NET_SUPPORTING_WM_CHECK") > 0;
}

inline int StateOf(QWidget* window) {
  if (!window || !window->testAttribute(Qt::WA_WState_Created)) return kNoState;
  const long state = Property32(static_cast<xcb_window_t>(window->winId()), "WM_STATE");
  return state < 0 ? kNoState : static_cast<int>(state);
}

// Input is sent without waiting: the events reach us through our own event loop.
inline void Xdotool(const QStringList& arguments) { QProcess::startDetached(QStringLiteral("xdotool"), arguments); }

// The window that has the X keyboard focus (0 when xdotool cannot tell). Qt may call a window
// active before the window manager has given it the focus, and keys typed then go elsewhere.
inline WId KeyboardFocus() {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
  if (!xdotool.waitForFinished(5000)) return 0;
  return static_cast<WId>(xdotool.readAllStandardOutput().trimmed().toULongLong());
}

inline void ClickAt(QPoint global, int button) {
  Xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
           QStringLiteral("click"), QString::number(button)});
}

inline void ClickOn(QWidget* widget, int button = 1) { ClickAt(widget->mapToGlobal(widget->rect().center()), button); }

}  // namespace desktop
