#include "emulator/disk_space.h"

namespace vsim {

uint32_t DiskSpace::FreeBytes() const {
  const uint64_t total = TotalClusters();
  return m_usedClusters >= total ? 0 : static_cast<uint32_t>((total - m_usedClusters) * kClusterBytes);
}

bool DiskSpace::Fits(uint64_t fileBytes) const { return m_usedClusters + Clusters(fileBytes) <= TotalClusters(); }

void DiskSpace::Give(uint64_t fileBytes) {
  const uint64_t clusters = Clusters(fileBytes);
  m_usedClusters = clusters > m_usedClusters ? 0 : m_usedClusters - clusters;
}

}  // namespace vsim
