/*
 * Counts used space in whole clusters, so free space and fit checks round file sizes up.
 */
#include "emulator/disk_space.h"

#include <algorithm>

namespace vsim {

uint32_t DiskSpace::FreeBytes() const {
  const uint64_t total = TotalClusters();
  return m_usedClusters >= total ? 0 : static_cast<uint32_t>((total - m_usedClusters) * kClusterBytes);
}

bool DiskSpace::Fits(uint64_t fileBytes) const { return m_usedClusters + Clusters(fileBytes) <= TotalClusters(); }

bool DiskSpace::FitsReplacing(uint64_t newBytes, uint64_t oldBytes) const {
  // Capped so that the unsigned subtraction below cannot wrap.
  const uint64_t old = std::min(Clusters(oldBytes), m_usedClusters);
  // With 10 of 10 clusters used, replacing 3000 bytes by 4096 gives 10 - 2 + 2 = 10, which fits.
  return m_usedClusters - old + Clusters(newBytes) <= TotalClusters();
}

void DiskSpace::Give(uint64_t fileBytes) {
  const uint64_t clusters = Clusters(fileBytes);
  m_usedClusters = clusters > m_usedClusters ? 0 : m_usedClusters - clusters;
}

}  // namespace vsim
