// `--persist SECONDS`: a link holder for the port in the background, which keeps the link for
// the programs of the user until SECONDS pass without a call.
#pragma once

#include <memory>
#include <thread>

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace vantrel {

// Whether the command keeps a link of its own, which a holder must not take from it.
bool HoldsItsOwnLink(const std::string& command);

// Starts the holder and returns once it serves the port (kExitOk); when its negotiation
// failed, the status it failed with (its line is on stderr already).
ExitStatus StartLinkHolder(const CommandLine& line);

class HolderServer;
class Session;

// The shell's link, served to the user's other programs while the object lives; the shell's
// own calls wait their turn among theirs. Nothing when the session itself goes through a
// holder, or no socket can be made (the program works as before). With a mountpoint, the
// link is the mount's (HolderServer::ServeForMount).
class SharedLink {
 public:
  explicit SharedLink(Session& session, const std::string& mountpoint = "");
  ~SharedLink();
  SharedLink(const SharedLink&) = delete;
  SharedLink& operator=(const SharedLink&) = delete;

 private:
  std::unique_ptr<HolderServer> m_server;
  std::thread m_serving;
  int m_folder = -1;
  int m_listen = -1;
};

}  // namespace vantrel
