/*
 * Derives the start frame from the parity of a running count: count 0 gives frame 0, count 1 gives
 * frame 15, and the count moves on after the choice.
 */
#include "commands/listing_start_frames.h"

namespace q417 {

ListingStartFrames& ListingStartFrames::Process() {
  static ListingStartFrames frames;
  return frames;
}

int ListingStartFrames::Next() {
  const int frame = m_count % 2 == 0 ? kEvenFrame : kOddFrame;
  m_count = m_count >= kLastCount ? 0 : m_count + 1;
  return frame;
}

}  // namespace q417
