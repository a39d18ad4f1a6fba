// Whether the library writes its own line on stderr for a failure whose cause its caller
// cannot otherwise learn (a network port that does not open, a refused shared state). A
// caller that prints q417_last_pc_cause turns them off, so each failure is told once.
#pragma once

namespace q417 {

bool LibraryMessagesOn();
void SetLibraryMessages(bool on);

}  // namespace q417
