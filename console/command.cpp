/*
 * Runs each command through its export's function pointer, passing the link settings and view mode
 * first and then whatever its kind takes from the shared CTovCmdSet. Callers fill the set before
 * Execute and read the outputs from it afterwards. The return value is the export's own status,
 * while m_result takes the result code. Commands bound to one set share its buffers, so a later
 * call may overwrite what an earlier one left.
 */
#include "console/command.h"

#include "console/busy_cursor.h"
#include "console/command_set.h"
#include "console/link_settings.h"

namespace morvane {

// The set is only pointed at, so it must outlive the command. The row's view mode is just the
// starting value; each call reads m_viewMode again.
CTovCmd::CTovCmd(const CommandRow& row, CTovCmdSet* set)
    : m_label(QString::fromLatin1(row.label)),
      m_kind(row.kind),
      m_enabled(row.enabled),
      m_viewMode(row.defaultViewMode),
      m_set(set) {}

int32_t CTovCmd::Execute() { return -1000; }

// Every call reads the link settings and the set's words now, not when the command was made:
// the owner window and the port change while the program runs.

int32_t CTovCmdNoArg::Execute() {
  const LinkSettings& link = TheLinkSettings();
  // This has to be a named object: it lasts until the export has returned, whereas an unnamed
  // temporary would restore the cursor before the call.
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, &m_result);
}

int32_t CTovCmdOneBuf::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_param1, &m_result);
}

int32_t CTovCmdTwoBuf::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_param1, m_set->m_param2, &m_result);
}

int32_t CTovCmdSysFile::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_param1, &m_result);
}

int32_t CTovCmdPower::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, &m_set->m_value, &m_result);
}

int32_t CTovCmdStdForm::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_formatLevel, &m_result);
}

int32_t CTovCmdGeoFormat::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  // A disk check on the same set writes block, sector and cluster too, so the geometry has to be
  // filled in again before a format.
  const FormatGeometry& g = m_set->m_geometry;
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, g.block, g.sector, g.cluster, g.header,
                 m_set->m_formatLevel, &m_result);
}

int32_t CTovCmdDir::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  // m_argWord must be set before each listing, as RunCheckDisk leaves 0 in the same word.
  return m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_param1, m_set->m_param2,
                 m_set->m_argWord, &m_set->m_value, &m_result);
}

int32_t CTovCmdChkdsk::Execute() {
  const LinkSettings& link = TheLinkSettings();
  const BusyCursor busy(static_cast<QWidget*>(link.ownerWindow), m_viewMode);
  FormatGeometry& g = m_set->m_geometry;
  // The export fills two consecutive words; sector and cluster are separate members, so they
  // go through a real array that starts with their values (the export writes only on success).
  int32_t clusterCounts[2] = {g.sector, g.cluster};
  const int32_t status = m_entry(link.ownerWindow, link.port, m_viewMode, link.baudCode, m_set->m_argWord, &g.block,
                                 m_set->m_param1, clusterCounts, &m_result);
  // Copied back whatever the status: if the export wrote nothing, the array still holds the
  // starting values and the set stays as it was.
  g.sector = clusterCounts[0];
  g.cluster = clusterCounts[1];
  return status;
}

}  // namespace morvane
