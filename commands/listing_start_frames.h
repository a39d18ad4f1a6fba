// Where the clip of a directory listing starts: successive listings alternate between two
// frames, so a run of listings does not look like one clip restarting. The count is kept for
// the whole process, across calls.
#pragma once

namespace q417 {

class ListingStartFrames {
 public:
  static constexpr int kEvenFrame = 0;
  static constexpr int kOddFrame = 15;
  static constexpr int kLastCount = 10;  // after it the count starts again at 0

  // The process's counter; used on the dialog's thread only, one command runs at a time.
  static ListingStartFrames& Process();

  // The start frame for the next listing, and counts it.
  int Next();

 private:
  int m_count = 0;
};

}  // namespace q417
