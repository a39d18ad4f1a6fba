// Whether the reader thread sleeps through the start of a block that is due, instead of waking
// for its first bytes: only on a line seen delivering blocks at its own pace, and never every
// time, so that a line that delivers whole blocks at once (a pseudo-terminal without pacing)
// is noticed within a few blocks and no block waits there for a line time it does not take.
#pragma once

namespace q417 {

class StartSleep {
 public:
  // Every this many due blocks, the first bytes are waited for as they come.
  static constexpr int kLookEvery = 8;

  // A block is due and nothing of it has come: true to sleep through its start.
  bool SleepThroughStart() {
    if (!m_paced || ++m_slept % kLookEvery == 0) {
      m_looking = true;
      return false;
    }
    return true;
  }
  // After a look (a false above): what the first wake found. A block that came whole in it
  // says the line is fast; one that came in part says nothing new.
  void FirstBytes(bool whole) {
    if (m_looking && whole) m_paced = false;
    m_looking = false;
  }
  // The rest of a begun block had to be slept for: its bytes trickle in at the line's pace.
  void RestSlept() { m_paced = true; }

 private:
  bool m_paced = false;
  bool m_looking = false;
  int m_slept = 0;
};

}  // namespace q417
