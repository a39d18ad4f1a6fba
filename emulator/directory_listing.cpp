/*
 * Keeps a moved-in list of entries and a cursor into it, and hands the list out in pages. Start
 * arms it, NextPage advances the cursor, and a short page clears it, after which calls return
 * nothing until the next Start.
 */
#include "emulator/directory_listing.h"

#include <algorithm>
#include <utility>

namespace vsim {

void DirectoryListing::Start(std::vector<q417::DirEntry> entries) {
  m_entries = std::move(entries);
  m_next = 0;
  m_active = true;
}

void DirectoryListing::Clear() {
  m_entries.clear();
  m_next = 0;
  m_active = false;
}

std::vector<q417::DirEntry> DirectoryListing::NextPage(size_t pageSize, bool cycle) {
  if (!m_active) return {};
  pageSize = std::max<size_t>(pageSize, 1);
  if (cycle && !m_entries.empty()) {
    std::vector<q417::DirEntry> page;
    for (size_t i = 0; i < pageSize; ++i, m_next = (m_next + 1) % m_entries.size()) page.push_back(m_entries[m_next]);
    return page;
  }
  // Five entries in pages of two give counts 2, 2, 1; four give 2, 2, 0.
  const size_t count = std::min(pageSize, m_entries.size() - m_next);
  std::vector<q417::DirEntry> page(m_entries.begin() + static_cast<long>(m_next),
                                   m_entries.begin() + static_cast<long>(m_next + count));
  m_next += count;
  if (count < pageSize) Clear();
  return page;
}

}  // namespace vsim
