#include "shell/link_farewell.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <thread>

namespace morvane {
namespace {

// Qt's xcb platform prints this and then calls exit(1) when the X connection breaks; the
// warning is the last moment the program runs with its objects alive.
constexpr char kLostDisplayWarning[] = "The X11 connection broke";
constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

LinkFarewell* g_farewell = nullptr;
QtMessageHandler g_previousHandler = nullptr;
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_signal = 0;

// Only what is safe in a signal handler: the work is done on the event loop's side.
void OnEndSignal(int number) {
  g_signal = number;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousHandler) g_previousHandler(type, context, message);
  if (type == QtWarningMsg && g_farewell && message.startsWith(QLatin1String(kLostDisplayWarning))) {
    g_farewell->Run();
  }
}

}  // namespace

LinkFarewell::LinkFarewell(std::function<void()> endLink, std::function<void()> saveProfile)
    : m_endLink(std::move(endLink)), m_saveProfile(std::move(saveProfile)) {
  g_farewell = this;
  g_previousHandler = qInstallMessageHandler(OnQtMessage);
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier, &QSocketNotifier::activated, [this] {
    Run();
    std::exit(128 + g_signal);
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

LinkFarewell::~LinkFarewell() {
  for (const int number : kEndSignals) signal(number, SIG_DFL);
  delete m_notifier;
  for (int& fd : g_signalPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  qInstallMessageHandler(g_previousHandler);
  g_farewell = nullptr;
}

void LinkFarewell::Run() {
  if (m_done) return;
  m_done = true;
  // Off the user-interface thread the library shows no dialog: none can be shown now.
  std::thread worker([this] { m_endLink(); });
  worker.join();
  if (m_saveProfile) m_saveProfile();
}

}  // namespace morvane
