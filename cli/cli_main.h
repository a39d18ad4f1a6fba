// The vantrel program: parses the command line and runs one operation.
#pragma once

namespace vantrel {

// Returns the exit status.
int CliMain(int argc, char** argv);

}  // namespace vantrel
