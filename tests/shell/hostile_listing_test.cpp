// Morvane's DIR info. against a device that lies: names with terminal control sequences, line
// breaks and bytes that are no CP932, 255 entries of the longest names, and pages that each
// claim 65535 entries. The listing draws, one row per entry, every control visible.
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "cli/scripted_device.h"
#include "console/command_runner.h"
#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/message_box.h"
#include "console/user_prompts.h"
#include "emulated_device.h"
#include "link/protocol.h"
#include "shell/modal_driver.h"
#include "shell/prompt_dialogs.h"
#include "shell/type_dir_dialog.h"

using namespace morvane;
using vantrel::testing::DirectoryPage;
using vantrel::testing::Entry;
using vantrel::testing::ScriptedDevice;
using vantrel::testing::ScriptedRequest;

namespace {

constexpr int kEntries = 255;
constexpr int kPerPage = 5;  // a full page: the library asks for the next
constexpr uint16_t kLyingCount = 0xFFFF;

// Twelve bytes each, the most an entry's name holds.
const std::vector<std::string> kNames = {
    "\x1b[2J\x1b]0;PWN\x07",                 // clears the screen, sets a title, rings
    "LINE\nBREAK\rX",                        // a row that would be three
    "\x81\x20\xFF\xFD\x80NOCP932",           // a lead byte without its trail byte, bytes CP932 lacks
    "\x7F\x08\x08TAB\tNUL.X",                // DEL, backspaces, a tab
    "\x83\x66\x81\x5b\x83\x5e\x95\x5c.TXT",  // plain double-byte letters, for contrast
};

// The next page of the listing; served counts the entries sent so far.
std::vector<uint8_t> Page(std::atomic<int>& served) {
  std::vector<q417::DirEntry> entries;
  for (int i = 0; i < kPerPage && served < kEntries; ++i, ++served)
    entries.push_back(Entry(kNames[static_cast<size_t>(served % kNames.size())], served % 7 == 0 ? 0x10 : 0x20));
  return DirectoryPage(kLyingCount, entries);
}

bool HasControl(const QString& line) {
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return true;
  }
  return false;
}

}  // namespace

class HostileListingTest : public QObject {
  Q_OBJECT

  std::string m_shared;
  std::unique_ptr<ScriptedDevice> m_device;
  std::atomic<int> m_served{0};  // written on the device's thread
  QWidget m_owner;
  std::unique_ptr<CTovCmdSet> m_set;
  QString m_deviceName, m_pcPath;

 private slots:
  void initTestCase() {
    m_shared = "/q417tov32-hostile-listing-" + std::to_string(getpid());
    setenv("VANTREL_SHARED_STATE", m_shared.c_str(), 1);
    m_device = std::make_unique<ScriptedDevice>([this](const ScriptedRequest& r) -> std::vector<uint8_t> {
      if (r.op != q417::OP_DIR) return {};
      if (r.sub == 1) m_served = 0;  // a listing starts
      return Page(m_served);
    });
    std::string error;
    QVERIFY2(m_device->Start(&error), error.c_str());
    setenv("VANTREL_COM1", m_device->SlavePath().c_str(), 1);
    InstallPromptDialogs();
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kOk; });
    m_set = std::make_unique<CTovCmdSet>(&m_owner);
    for (int slot = 0; slot < kCommandRows; ++slot) m_set->m_slots[slot]->m_viewMode = 5;
    QCOMPARE(m_set->m_slots[kSlotConnect]->Execute(), 0);
  }

  void cleanupTestCase() {
    MessageBoxes::SetResponder({});
    TheUserPrompts() = UserPrompts{};
    m_set.reset();
    m_device.reset();
    RemoveSharedState(m_shared);
  }

  void listingDrawsOneVisibleRowPerEntry() {
    TheUserPrompts().names = [](const NameQuestion& question) {
      return NameAnswer{true, {QStringLiteral("\\*.*"), question.texts.text2}};
    };
    QStringList lines;
    QString files;
    QList<int> heights;
    bool drawn = false;
    ModalDriver<CTovTypeDir> driver([&](CTovTypeDir& open) {
      for (int i = 0; i < open.m_list.GetCount(); ++i) {
        lines << open.m_list.GetText(i);
        heights << open.m_list.visualItemRect(open.m_list.item(i)).height();
      }
      files = qobject_cast<QLineEdit*>(open.Control(CTovTypeDir::kFilesId))->text();
      drawn = !open.grab().isNull();
      open.accept();
    });
    RunCommand(ExecutorContext{m_set.get(), nullptr, &m_owner, &m_deviceName, &m_pcPath}, kSlotDirInfo);
    QVERIFY(driver.Ran());
    QVERIFY(drawn);
    // All 255 came; the buffer keeps the first 128.
    QCOMPARE(m_served.load(), kEntries);
    const int kept = CTovCmdSet::kParam2Size / Q417_DIR_ENTRY_SIZE;
    QCOMPARE(lines.size(), kept);
    QCOMPARE(files, QStringLiteral("files : %1 ").arg(kept));
    for (const QString& line : lines) QVERIFY2(!HasControl(line), qPrintable(line));
    // Every row is one line high (a fallback font for a symbol may add a pixel or two).
    const int lowest = *std::min_element(heights.begin(), heights.end());
    for (const int height : heights) QVERIFY2(height < lowest * 3 / 2, qPrintable(QString::number(height)));
    const auto shows = [&](const char* utf8) {
      const QString text = QString::fromUtf8(utf8);
      return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    };
    QVERIFY(shows("␛[2J␛]0;PWN␇"));
    QVERIFY(shows("LINE␊BREAK␍X"));
    QVERIFY(shows("␡␈␈TAB␉NUL.X"));
    QVERIFY(shows("データ表.TXT"));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
      return l.contains(QStringLiteral("NOCP932")) && l.contains(QChar(QChar::ReplacementCharacter));
    }));
  }
};

QTEST_MAIN(HostileListingTest)
#include "hostile_listing_test.moc"
