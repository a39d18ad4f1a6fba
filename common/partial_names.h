// The names of unfinished downloads. A download is written to a hidden file beside its
// target whose name tells which process on which machine writes it:
//   .NAME.part-HHHHHHHH-PID-START-NNNNNNNN
// (HHHHHHHH the machine's tag, PID and START the owner's ProcessId, NNNNNNNN a random nonce).
// A process killed before it could clean up leaves such a file; a later download into the
// same folder removes it once its owner is known to be gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/process_id.h"

namespace q417 {

struct PartialOwner {
  uint32_t host = 0;
  ProcessId process;
};

// The temporary name for a download to a file called base, owned by the calling process.
// base is shortened (at a character boundary) so the name stays a valid file name.
std::string PartialName(const std::string& base, uint32_t nonce);

// The owner a name of that form tells; nullopt for any other name. name is a last path
// component.
std::optional<PartialOwner> ParsePartialName(std::string_view name);

// This machine's tag: the same in every process here, different on another machine that
// shares the folder (a network home), whose processes we cannot see.
uint32_t ThisHostTag();

// Removes from folder the temporaries of our machine whose owner has ended: only regular
// files of the calling user with a name of that form. Nothing else is touched; errors are
// ignored (whatever stays is tried again next time).
void SweepDeadPartials(const std::string& folder);

}  // namespace q417
