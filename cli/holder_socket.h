// Where link holders listen: one Unix socket per port in $XDG_RUNTIME_DIR/vantrel/, a folder
// that must be the user's own and closed to everyone else; and the byte moving both ends share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/holder_protocol.h"

namespace vantrel::holder {

// The folder, opened O_PATH (made 0700 when create and missing); -1 with *why when there is
// none, or it is not a folder of ours that only we may enter.
int OpenSocketFolder(bool create, std::string* why);
// The socket's name for a port: its character device's numbers, so every name of one device
// (/dev/serial/by-id/...) meets one holder; a hash of the path for anything else.
std::string SocketName(const std::string& portPath);

// A listening socket for portPath; -1 with *why. A socket a dead holder left is replaced.
int Listen(int folderFd, const std::string& name, std::string* why);
// A connection to whoever listens at name in the folder; -1 when nobody does.
int ConnectAt(int folderFd, const std::string& name);
// The names of every socket in the folder.
std::vector<std::string> SocketNames(int folderFd);

// Whether the peer of a connected socket runs as this process's user.
bool PeerIsUser(int fd);

bool SendAll(int fd, std::string_view bytes);
// Reads until splitter has a whole frame; false at the end of the stream, an error or a
// frame that breaks the framing.
bool ReadFrame(int fd, FrameSplitter& splitter, std::string* body);

}  // namespace vantrel::holder
