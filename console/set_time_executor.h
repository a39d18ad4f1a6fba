// Set Time: twelve digits (yymmddHHMMSS), prefilled with the computer's time, into the six
// packed BCD bytes the device takes.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace morvane {

struct ExecutorContext;

void RunSetTime(const ExecutorContext& context);

// The six bytes of an edited text over the twelve prefilled digits: a shorter text
// replaces only the start. Non-digits go through the same arithmetic without complaint.
void PackTimeDigits(const QByteArray& edited, const char prefilled[12], uint8_t out[6]);

}  // namespace morvane
