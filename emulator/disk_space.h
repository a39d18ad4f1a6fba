// The disk's room, counted in whole clusters as a FAT disk gives them out: a file of one
// byte takes a cluster, an empty file none.
#pragma once

#include <cstdint>

namespace vsim {

class DiskSpace {
 public:
  static constexpr uint32_t kClusterBytes = 2048;

  explicit DiskSpace(uint32_t sizeBytes) : m_sizeBytes(sizeBytes) {}

  static uint64_t Clusters(uint64_t bytes) { return (bytes + kClusterBytes - 1) / kClusterBytes; }

  uint32_t SizeBytes() const { return m_sizeBytes; }
  uint32_t FreeBytes() const;
  bool Fits(uint64_t fileBytes) const;
  // Whether a file of newBytes fits once the oldBytes of the file it replaces are given back.
  bool FitsReplacing(uint64_t newBytes, uint64_t oldBytes) const;
  void Take(uint64_t fileBytes) { m_usedClusters += Clusters(fileBytes); }
  void Give(uint64_t fileBytes);
  void Clear() { m_usedClusters = 0; }

 private:
  uint64_t TotalClusters() const { return m_sizeBytes / kClusterBytes; }

  uint32_t m_sizeBytes = 0;
  uint64_t m_usedClusters = 0;
};

}  // namespace vsim
