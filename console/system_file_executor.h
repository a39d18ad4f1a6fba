// The device's 512-byte system parameter file, read into or written from a PC file.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunGetSysFile(const ExecutorContext& context);
void RunSetSysFile(const ExecutorContext& context);

}  // namespace morvane
