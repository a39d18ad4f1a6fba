// The vantrel-sim command line.
#pragma once

#include <string>
#include <vector>

#include "emulator/server_options.h"

namespace vsim {

struct ProgramOptions {
  ServerOptions server;
  bool verbose = false;
  bool help = false;
};

// args without the program name. False: error says which argument and why.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string* error);

std::string UsageText();

}  // namespace vsim
