// The command set as the console finds it: one command per table row in slot order, the
// right kind behind every slot, the defaults the main dialog loads its profile over.
#include <QtTest>
#include <QWidget>
#include <cstring>

#include "console/command_set.h"
#include "console/link_settings.h"
#include "console/slot_operations.h"

using namespace morvane;

namespace {

// The class a slot's command must have, by kind.
bool HasClassOfKind(CTovCmd* command, int kind) {
  switch (kind) {
    case kKindNoArg:
      return dynamic_cast<CTovCmdNoArg*>(command);
    case kKindOneBuf:
      return dynamic_cast<CTovCmdOneBuf*>(command);
    case kKindTwoBuf:
      return dynamic_cast<CTovCmdTwoBuf*>(command);
    case kKindSysFile:
      return dynamic_cast<CTovCmdSysFile*>(command);
    case kKindPower:
      return dynamic_cast<CTovCmdPower*>(command);
    case kKindStdForm:
      return dynamic_cast<CTovCmdStdForm*>(command);
    case kKindGeoFormat:
      return dynamic_cast<CTovCmdGeoFormat*>(command);
    case kKindDir:
      return dynamic_cast<CTovCmdDir*>(command);
    case kKindChkdsk:
      return dynamic_cast<CTovCmdChkdsk*>(command);
  }
  return false;
}

// How many of a row's nine export fields are set, and whether the one of its kind is.
std::pair<int, bool> ExportFields(const CommandRow& row) {
  const bool fields[] = {row.noArg != nullptr,     row.oneBuf != nullptr, row.twoBuf != nullptr,
                         row.sysFile != nullptr,   row.power != nullptr,  row.stdForm != nullptr,
                         row.geoFormat != nullptr, row.dir != nullptr,    row.chkdsk != nullptr};
  int set = 0;
  for (bool field : fields) set += field;
  return {set, row.kind >= 1 && row.kind <= 9 && fields[row.kind - 1]};
}

}  // namespace

class CommandSetTest : public QObject {
  Q_OBJECT

 private slots:
  void slotsHoldTheTableInOrder_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("operation");
    const char* hyphens = "---------";
    using enum q417::DeviceOperation;
    const struct {
      const char* label;
      int kind, viewMode, enabled;
      q417::DeviceOperation operation;  // what the shared result texts know the command by
    } rows[] = {
        {"Connect", 1, 3, 1, kConnect},
        {"Disconn.", 1, 2, 1, kDisconnect},
        {"Reset", 1, 2, 1, kReset},
        {"Delete File", 2, -2, 1, kDeleteFile},
        {"Make Dir.", 2, -2, 1, kMakeDir},
        {"Remeve Dir.", 2, -2, 1, kRemoveDir},
        {"Change Dir.", 2, -2, 1, kChangeDir},
        {"Get Time", 2, 2, 1, kGetTime},
        {"Set Time", 2, 2, 1, kSetTime},
        {"Version", 2, 2, 1, kVersion},
        {"Copy File", 3, -2, 1, kCopyFile},
        {"Rename", 3, -2, 1, kRename},
        {"download", 3, -1, 1, kDownload},
        {"upload", 3, -1, 1, kUpload},
        {hyphens, 4, 2, 0, kGetSysFile},
        {hyphens, 4, 2, 0, kSetSysFile},
        {"Get Power", 5, 2, 1, kGetPower},
        {"Std format", 6, -2, 1, kStdFormat},
        {"format...", 7, -2, 1, kFormat},
        {"DIR info.", 8, -2, 1, kDirectory},
        {"Chkdisk", 9, -2, 1, kCheckDisk},
    };
    int slot = 0;
    for (const auto& row : rows) {
      QTest::addRow("%d %s", slot, row.label) << slot << QString::fromLatin1(row.label) << row.kind << row.viewMode
                                              << row.enabled << static_cast<int>(row.operation);
      ++slot;
    }
  }

  void slotsHoldTheTableInOrder() {
    QFETCH(int, slot);
    QFETCH(QString, label);
    QFETCH(int, kind);
    QFETCH(int, viewMode);
    QFETCH(int, enabled);
    QFETCH(int, operation);
    CTovCmdSet set(nullptr);
    CTovCmd* command = set.m_slots[slot];
    // A failed QVERIFY leaves the test, so the lines below can rely on the pointer.
    QVERIFY(command);
    QCOMPARE(set.GetLabel(slot), label);
    QCOMPARE(command->m_label, label);
    QCOMPARE(command->m_kind, kind);
    QVERIFY(HasClassOfKind(command, kind));
    QCOMPARE(command->m_viewMode, viewMode);
    QCOMPARE(command->m_enabled, enabled);
    QCOMPARE(command->m_result, 0);
    // The comparison is between optionals, so a slot without an operation fails here instead of
    // being dereferenced.
    QCOMPARE(SlotOperation(slot), std::optional(static_cast<q417::DeviceOperation>(operation)));
    // The table binds exactly the export of the row's own kind.
    const auto [fieldsSet, ownFieldSet] = ExportFields(g_commandTable[slot]);
    QCOMPARE(fieldsSet, 1);
    QVERIFY(ownFieldSet);
  }

  void slotsPastTheTableStayEmpty() {
    CTovCmdSet set(nullptr);
    // Slots from kCommandRows up have no table row. The set and the operation lookup must agree
    // that nothing is there.
    for (int slot = kCommandRows; slot < kSlotCount; ++slot) {
      QVERIFY2(!set.m_slots[slot], qPrintable(QString::number(slot)));
      QVERIFY2(!SlotOperation(slot), qPrintable(QString::number(slot)));
    }
  }

  // The first two rows have a working export but a kind just outside 1 to 9; the next two have a
  // valid kind but nothing in that kind's own field. The good row comes last to show that skipped
  // rows do not shift the others: Connect lands in slot 4, not slot 0.
  void rowsWithoutAUsableKindOrExportLeaveTheirSlotEmpty() {
    const CommandRow table[] = {
        {.label = "zero", .kind = 0, .noArg = g_commandTable[0].noArg},
        {.label = "ten", .kind = 10, .noArg = g_commandTable[0].noArg},
        {.label = "no export", .kind = kKindNoArg},
        {.label = "wrong field", .kind = kKindPower, .noArg = g_commandTable[0].noArg},
        g_commandTable[0],
    };
    CTovCmdSet set(nullptr, table);
    for (int slot = 0; slot < 4; ++slot) QVERIFY2(!set.m_slots[slot], table[slot].label);
    QVERIFY(set.m_slots[4]);
    QCOMPARE(set.GetLabel(4), QStringLiteral("Connect"));
  }

  void constructionPutsTheLinkDefaultsInPlace() {
    QWidget first;
    QWidget other;
    LinkSettings& link = TheLinkSettings();
    // Values unlike the defaults, so that 1 and 4 below can only come from the constructor.
    link = {.port = 9, .baudCode = 7, .ownerWindow = &other};
    {
      CTovCmdSet set(&first);
      QCOMPARE(link.port, 1);
      QCOMPARE(link.baudCode, 4);
      QCOMPARE(link.ownerWindow, static_cast<void*>(&first));
    }
    link = {.port = 9, .baudCode = 7, .ownerWindow = &other};
    CTovCmdSet set(nullptr);
    QCOMPARE(link.port, 1);
    QCOMPARE(link.baudCode, 4);
    QCOMPARE(link.ownerWindow, static_cast<void*>(&other));  // a null owner changes nothing
    // The settings outlive this test, and their owner pointer refers to a local widget, so it must
    // not stay behind.
    link = {};
  }

  void constructionClearsTheBuffersAndSetsTheFormatOptions() {
    {
      // This set fills its buffers with letters and is destroyed. If the next set gets the same
      // memory, the letters would show up again unless construction clears them.
      CTovCmdSet used(nullptr);
      std::memset(used.m_param1, 'x', CTovCmdSet::kParam1Size);
      std::memset(used.m_param2, 'y', CTovCmdSet::kParam2Size);
    }
    CTovCmdSet set(nullptr);
    QVERIFY(set.m_param1 && set.m_param2 && set.m_param1 != set.m_param2);
    for (int i = 0; i < CTovCmdSet::kParam1Size; ++i) QCOMPARE(set.m_param1[i], '\0');
    for (int i = 0; i < CTovCmdSet::kParam2Size; ++i) QCOMPARE(set.m_param2[i], '\0');
    QCOMPARE(set.m_formatLevel, 2);
    QCOMPARE(set.m_formatFlashKind, 0);
    QCOMPARE(set.m_formatChoice, -1);
  }

  void buffersHoldTheirExportsLargestOutput() {
    QVERIFY(CTovCmdSet::kParam1Size >= Q417_SYSFILE_SIZE);
    QVERIFY(CTovCmdSet::kParam1Size >= Q417_PROBLEM_NAME_SIZE);
    // An exact match, unlike the two lower bounds above: the second buffer holds 128 directory
    // entries and not a byte more.
    QCOMPARE(CTovCmdSet::kParam2Size, 128 * Q417_DIR_ENTRY_SIZE);
  }

  void baseExecuteCallsNothing() {
    CTovCmdSet set(nullptr);
    CTovCmd base(g_commandTable[0], &set);
    // 17 is neither the initial 0 nor the returned -1000, so any write to m_result by the base
    // Execute would show.
    base.m_result = 17;
    QCOMPARE(base.Execute(), -1000);
    QCOMPARE(base.m_result, 17);
    CTovCmd empty;
    QCOMPARE(empty.Execute(), -1000);
    QCOMPARE(empty.m_result, 0);
  }

  void labelsAreCopies() {
    CTovCmdSet set(nullptr);
    QString label = set.GetLabel(kSlotConnect);
    // Writes into the returned string; if it shared its text with the command, the second GetLabel
    // would give "Xonnect".
    label[0] = QLatin1Char('X');
    QCOMPARE(set.GetLabel(kSlotConnect), QStringLiteral("Connect"));
  }
};

QTEST_MAIN(CommandSetTest)
#include "command_set_test.moc"
