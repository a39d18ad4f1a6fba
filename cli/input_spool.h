// Standard input into a file before it goes up: read only as far as the device could take
// it, and given up at once on Ctrl-C, a hang-up or a stop request.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

enum class SpoolOutcome {
  Whole,        // the input ended within the limit
  TooLong,      // more than limit bytes came; reading stopped there
  Interrupted,  // a signal came while waiting for input
  Failed,       // *error says why
};

// Copies standard input into a new file at path (made 0600), at most limit bytes. On any
// outcome but Whole the file is left to its owner (a ScratchFile) to remove.
SpoolOutcome SpoolStandardInput(const std::string& path, uint64_t limit, std::string* error);

}  // namespace vantrel
