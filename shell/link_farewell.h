// The program's end when it cannot end by Exit: the display has gone (the X server died or
// the session closed it), or a SIGTERM or SIGHUP came. The link is ended as Exit ends it,
// without the question, so the device is not left linked to a program that is gone. The
// calls run on a thread of their own, where the library runs them without a window (the
// display may be gone); then the program exits.
#pragma once

#include <functional>

class QSocketNotifier;

namespace morvane {

class LinkFarewell {
 public:
  // `endLink` runs on the farewell's thread; `saveProfile` afterwards, on the caller's.
  LinkFarewell(std::function<void()> endLink, std::function<void()> saveProfile);
  ~LinkFarewell();
  LinkFarewell(const LinkFarewell&) = delete;
  LinkFarewell& operator=(const LinkFarewell&) = delete;

  // Ends the link and saves, once; later calls do nothing.
  void Run();

 private:
  std::function<void()> m_endLink;
  std::function<void()> m_saveProfile;
  QSocketNotifier* m_notifier = nullptr;
  bool m_done = false;
};

}  // namespace morvane
