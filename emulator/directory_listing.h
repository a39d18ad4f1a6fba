// A listing under way: the entries as they were when it started, handed out a page at a
// time. A page shorter than the page size is the last one, so a listing whose length is a
// multiple of the page size ends with an empty page.
#pragma once

#include <cstddef>
#include <vector>

#include "common/dir_entry.h"

namespace vsim {

class DirectoryListing {
 public:
  void Start(std::vector<q417::DirEntry> entries);
  void Clear();
  bool Active() const { return m_active; }
  // The next pageSize entries (at least one is asked for); ends the listing when fewer are left.
  // With cycle, a listing of any entries never ends: it starts over, and every page is full.
  std::vector<q417::DirEntry> NextPage(size_t pageSize, bool cycle = false);

 private:
  std::vector<q417::DirEntry> m_entries;
  size_t m_next = 0;
  bool m_active = false;
};

}  // namespace vsim
