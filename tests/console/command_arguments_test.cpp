// What each kind of command hands its export, in which order, read at the moment of the
// call: a table of recording exports stands in for the library.
#include <QtTest>
#include <QWidget>
#include <variant>
#include <vector>

#include "console/command_set.h"
#include "console/link_settings.h"

using namespace morvane;

namespace {

using Arg = std::variant<int32_t, const void*>;

// One recorded call. The kind tells which recorder ran, so a command that goes through the wrong
// export is noticed even if the arguments look right.
struct Call {
  int kind = 0;
  std::vector<Arg> args;  // everything the export got, the result pointer last
};

// Global because the recorders are lambdas without captures and have no other place to leave what
// they got. Prepare() empties it, so each test counts only its own calls.
std::vector<Call> g_calls;
// Set by a test: what the recording export of chkdsk writes on success.
bool g_chkdskWrites = false;

// The recorder returns a value of its own and writes a result of its own, so a test sees
// both come back unchanged.
constexpr int32_t ReturnOf(int kind) { return 40 + kind; }
// Kinds run from 1 to 9, so returns lie in 41 to 49 and results in 101 to 109. The ranges don't
// meet, and mixing up the return value and the written result can't go unseen.
constexpr int32_t ResultOf(int kind) { return 100 + kind; }

// Stores the arguments in the order given, each as a number or as an address. The callers pass
// pointers through P(), so a buffer is compared by where it is and not by what it holds.
template <class... A>
int32_t Record(int kind, A... args) {
  Call call{kind, {}};
  (call.args.push_back(Arg(args)), ...);
  g_calls.push_back(call);
  return ReturnOf(kind);
}

// Writes the result through the pointer the command handed over and returns the other value, as an
// export does. The kind is a template argument, since the lambdas that call this can't capture it.
template <int Kind>
int32_t Finish(int32_t* result) {
  *result = ResultOf(Kind);
  return ReturnOf(Kind);
}

const void* P(const void* p) { return p; }

// Keeps the real row's label, kind, view mode and enabled flag and puts a recorder where the row's
// kind expects its export. No library function is taken over from the real row.
CommandRow RecordingRow(const CommandRow& real) {
  CommandRow row{
      .label = real.label, .kind = real.kind, .defaultViewMode = real.defaultViewMode, .enabled = real.enabled};
  // The numbers passed to Record() and Finish() must equal the kKind constants of their cases: the
  // tests compare them with the command's m_kind.
  switch (real.kind) {
    case kKindNoArg:
      row.noArg = [](q417_window w, int32_t p, int32_t v, int32_t b, int32_t* r) {
        Record(1, P(w), p, v, b, P(r));
        return Finish<1>(r);
      };
      break;
    case kKindOneBuf:
      row.oneBuf = [](q417_window w, int32_t p, int32_t v, int32_t b, char* a, int32_t* r) {
        Record(2, P(w), p, v, b, P(a), P(r));
        return Finish<2>(r);
      };
      break;
    case kKindTwoBuf:
      row.twoBuf = [](q417_window w, int32_t p, int32_t v, int32_t b, char* a, char* c, int32_t* r) {
        Record(3, P(w), p, v, b, P(a), P(c), P(r));
        return Finish<3>(r);
      };
      break;
    case kKindSysFile:
      row.sysFile = [](q417_window w, int32_t p, int32_t v, int32_t b, char* a, int32_t* r) {
        Record(4, P(w), p, v, b, P(a), P(r));
        return Finish<4>(r);
      };
      break;
    case kKindPower:
      row.power = [](q417_window w, int32_t p, int32_t v, int32_t b, int32_t* value, int32_t* r) {
        Record(5, P(w), p, v, b, P(value), P(r));
        return Finish<5>(r);
      };
      break;
    case kKindStdForm:
      row.stdForm = [](q417_window w, int32_t p, int32_t v, int32_t b, int32_t level, int32_t* r) {
        Record(6, P(w), p, v, b, level, P(r));
        return Finish<6>(r);
      };
      break;
    case kKindGeoFormat:
      row.geoFormat = [](q417_window w, int32_t p, int32_t v, int32_t b, int32_t block, int32_t sector, int32_t cluster,
                         int32_t header, int32_t level, int32_t* r) {
        Record(7, P(w), p, v, b, block, sector, cluster, header, level, P(r));
        return Finish<7>(r);
      };
      break;
    case kKindDir:
      row.dir = [](q417_window w, int32_t p, int32_t v, int32_t b, char* a, char* c, int32_t word, int32_t* value,
                   int32_t* r) {
        Record(8, P(w), p, v, b, P(a), P(c), word, P(value), P(r));
        return Finish<8>(r);
      };
      break;
    case kKindChkdsk:
      row.chkdsk = [](q417_window w, int32_t p, int32_t v, int32_t b, int32_t word, int32_t* kind, char* a,
                      int32_t* counts, int32_t* r) {
        Record(9, P(w), p, v, b, word, P(kind), P(a), P(counts), P(r));
        // The outputs are written only on request, so a test can also see what a command does with
        // words the export left alone. The values 3, 21 and 22 match nothing set in Prepare().
        if (g_chkdskWrites) {
          *kind = 3;
          counts[0] = 21;
          counts[1] = 22;
        }
        return Finish<9>(r);
      };
      break;
  }
  return row;
}

// Rows keep the order of g_commandTable, so the slot constants find the same commands in this
// table.
std::vector<CommandRow> RecordingTable() {
  std::vector<CommandRow> table;
  for (const CommandRow& row : g_commandTable) table.push_back(RecordingRow(row));
  return table;
}

// Stands for "any pointer": the chkdsk counts go through an array of the command's own.
const void* const kAnyPointer = reinterpret_cast<const void*>(1);

}  // namespace

class CommandArgumentsTest : public QObject {
  Q_OBJECT

  QWidget m_owner;
  std::vector<CommandRow> m_table = RecordingTable();

  // The set's fields, each with a value no other argument has.
  void Prepare(CTovCmdSet& set) {
    // Call this after the set is built and before Execute(). As the values all differ, two
    // arguments in swapped places can't compare equal. The call record is emptied last.
    TheLinkSettings() = {.port = 7, .baudCode = 9, .ownerWindow = &m_owner};
    set.m_argWord = 2816;
    set.m_value = -5;
    set.m_geometry = {.block = 11, .sector = 12, .cluster = 13, .header = 14};
    set.m_formatLevel = 3;
    g_calls.clear();
  }

  // The arguments expected after the common four, by name.
  std::vector<Arg> Tail(CTovCmdSet& set, const QString& names) {
    std::vector<Arg> args;
    // Skipping empty parts makes the empty text of the first kind yield no arguments rather than
    // one with an empty name. An unknown name stops the run, so a typing error in the table can't
    // pass as a shorter list.
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (name == "param1") args.push_back(P(set.m_param1));
      else if (name == "param2") args.push_back(P(set.m_param2));
      else if (name == "argWord") args.push_back(set.m_argWord);
      else if (name == "&value") args.push_back(P(&set.m_value));
      else if (name == "level") args.push_back(set.m_formatLevel);
      else if (name == "block") args.push_back(set.m_geometry.block);
      else if (name == "sector") args.push_back(set.m_geometry.sector);
      else if (name == "cluster") args.push_back(set.m_geometry.cluster);
      else if (name == "header") args.push_back(set.m_geometry.header);
      else if (name == "&block") args.push_back(P(&set.m_geometry.block));
      else if (name == "counts") args.push_back(kAnyPointer);
      else qFatal("unknown argument name");
    }
    return args;
  }

 private slots:
  // Qt Test runs this after every test function and data row. The link settings are global, and
  // without the reset they would go on naming a window that belonged to an earlier test.
  void cleanup() {
    TheLinkSettings() = {};
    g_chkdskWrites = false;
  }

  // Qt Test pairs this with the test of the same name without "_data" and runs that once for each
  // row added.
  void executePassesTheKindsArgumentsInOrder_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("tail");
    const char* tails[] = {
        "",                                   // 1
        "param1",                             // 2
        "param1 param2",                      // 3
        "param1",                             // 4
        "&value",                             // 5
        "level",                              // 6
        "block sector cluster header level",  // 7
        "param1 param2 argWord &value",       // 8
        "argWord &block param1 counts",       // 9
    };
    // One row for each slot, so commands that share a kind are all tried. Kinds count from 1 and
    // the array from 0: kind 8 takes tails[7].
    for (int slot = 0; slot < kCommandRows; ++slot)
      QTest::addRow("%d %s", slot, g_commandTable[slot].label)
          << slot << QString::fromLatin1(tails[g_commandTable[slot].kind - 1]);
  }

  void executePassesTheKindsArgumentsInOrder() {
    QFETCH(int, slot);
    QFETCH(QString, tail);
    CTovCmdSet set(nullptr, m_table);
    Prepare(set);
    CTovCmd* command = set.m_slots[slot];
    // The view mode belongs to the command, not to the shared settings, and differs from slot to
    // slot, so one taken from another command would show.
    command->m_viewMode = 60 + slot;
    const int kind = command->m_kind;

    QCOMPARE(command->Execute(), ReturnOf(kind));
    QCOMPARE(command->m_result, ResultOf(kind));

    QCOMPARE(g_calls.size(), size_t(1));
    QCOMPARE(g_calls[0].kind, kind);
    // The four arguments common to all kinds: owner window, port, view mode and baud code. For
    // slot 2 the numbers are 7, 62 and 9. The kind's own arguments follow, and the address of the
    // command's m_result closes the list.
    std::vector<Arg> expected = {P(&m_owner), int32_t(7), int32_t(60 + slot), int32_t(9)};
    for (const Arg& arg : Tail(set, tail)) expected.push_back(arg);
    expected.push_back(P(&command->m_result));
    std::vector<Arg> actual = g_calls[0].args;
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      // The address of the counts is not known outside the command, so it is only required to be a
      // pointer and not null. All other arguments must match in type as well as in value.
      if (expected[i] == Arg(kAnyPointer)) {
        QVERIFY(std::holds_alternative<const void*>(actual[i]) && std::get<const void*>(actual[i]));
        continue;
      }
      QVERIFY2(actual[i] == expected[i], qPrintable(QStringLiteral("argument %1").arg(i)));
    }
  }

  // The main dialog may load another port, the Remote command dialog may take the owner
  // window over, executors set the words right before the call: nothing is taken early.
  void everythingIsReadAtTheMomentOfTheCall() {
    CTovCmdSet set(nullptr, m_table);
    Prepare(set);
    QWidget remote;
    CTovCmd* chkdsk = set.m_slots[kSlotChkdisk];
    CTovCmd* format = set.m_slots[kSlotFormat];
    // Overrides the 2816 from Prepare() after the set and its commands exist, so the first call
    // must show 5.
    set.m_argWord = 5;
    chkdsk->Execute();
    TheLinkSettings() = {.port = 2, .baudCode = 3, .ownerWindow = &remote};
    set.m_argWord = 0;
    chkdsk->m_viewMode = 0;
    chkdsk->Execute();
    set.m_geometry.header = 99;
    set.m_formatLevel = 1;
    format->Execute();

    QCOMPARE(g_calls.size(), size_t(3));
    QVERIFY(g_calls[0].args[4] == Arg(int32_t(5)));
    // The second call must carry the new window, port and baud code together with the view mode 0
    // set just before it. The first call's record is not affected.
    const std::vector<Arg> head = {P(&remote), int32_t(2), int32_t(0), int32_t(3)};
    QVERIFY(std::equal(head.begin(), head.end(), g_calls[1].args.begin()));
    QVERIFY(g_calls[1].args[4] == Arg(int32_t(0)));
    // Format's own arguments begin at index 4 with block, sector and cluster, which puts header at
    // 7 and level at 8.
    QVERIFY(g_calls[2].args[7] == Arg(int32_t(99)));
    QVERIFY(g_calls[2].args[8] == Arg(int32_t(1)));
  }

  // Chkdisk's outputs land in the geometry words: block the problem kind, sector and
  // cluster the two counts; header and the words stay when the export writes nothing.
  void chkdiskFillsTheGeometryWords() {
    CTovCmdSet set(nullptr, m_table);
    Prepare(set);
    CTovCmd* chkdsk = set.m_slots[kSlotChkdisk];
    // The first run leaves the outputs unwritten, so 11, 12 and 13 from Prepare() must still be
    // there. A command that copied its counts array back without regard to that would spoil sector
    // and cluster.
    chkdsk->Execute();
    QCOMPARE(set.m_geometry.block, 11);
    QCOMPARE(set.m_geometry.sector, 12);
    QCOMPARE(set.m_geometry.cluster, 13);

    g_chkdskWrites = true;
    chkdsk->Execute();
    QCOMPARE(set.m_geometry.block, 3);
    QCOMPARE(set.m_geometry.sector, 21);
    QCOMPARE(set.m_geometry.cluster, 22);
    // The export has no output for header, so it keeps its 14 even when the other three words
    // change.
    QCOMPARE(set.m_geometry.header, 14);
  }

  void eachCommandKeepsItsOwnResult() {
    CTovCmdSet set(nullptr, m_table);
    Prepare(set);
    // Only this command may change: its result becomes 105, while those of all other slots stay at
    // their initial 0. A result word shared by the set would fail the loop.
    set.m_slots[kSlotGetPower]->Execute();
    QCOMPARE(set.m_slots[kSlotGetPower]->m_result, ResultOf(kKindPower));
    for (int slot = 0; slot < kCommandRows; ++slot)
      if (slot != kSlotGetPower) QCOMPARE(set.m_slots[slot]->m_result, 0);
  }
};

QTEST_MAIN(CommandArgumentsTest)
#include "command_arguments_test.moc"
