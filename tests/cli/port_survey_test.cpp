/*
 * Checks how serial ports are found, described and diagnosed, using a temporary tree in place of
 * /dev and /sys, and pseudo-terminals where a real tty is needed. The fixture's helpers lay out
 * class entries, device folders and driver links; SurveyPorts reads them into PortInfo records,
 * and PrintPortReport turns those into text that is captured in memory. The access tests at the
 * end skip the survey: they pass hand-filled permissions to PermissionAdviceFor and real paths to
 * PortOpenProblem.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/port_access.h"
#include "cli/port_survey.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace vantrel;

namespace {

// A pseudo-terminal: a real tty without modem lines, which needs no privileges.
struct Pty {
  int master = -1;
  // Stays empty when any step of the setup fails; tests assert on that before they use the pair.
  std::string slave;
  Pty() {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after unlockpt. ptsname returns a shared buffer that the next
    // call may overwrite, so its text is copied into the string at once.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
};

// Runs print against a stream in memory and returns what it wrote; print's own return value goes
// to *status.
std::string Capture(const std::function<int(std::FILE*)>& print, int* status) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  *status = print(out);
  // The stream must be closed before text and size are read, as open_memstream sets them only on a
  // flush or close. The buffer outlives the stream and is the caller's to free.
  std::fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

// Gives each test its own empty dev and sys folders, so the ports of the machine that runs the
// tests play no part.
class PortSurveyTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("port_survey");
    // mkdtemp replaces the X's at the end of the string in place, so afterwards the pattern holds
    // the folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    roots_.dev = (root_ / "dev").string();
    roots_.sys = (root_ / "sys").string();
    fs::create_directories(roots_.dev);
    fs::create_directories(root_ / "sys/class/tty");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Sys(const std::string& relative) { return root_ / "sys" / relative; }
  fs::path Dev(const std::string& relative) { return root_ / "dev" / relative; }

  // Ends the text with a newline as sysfs attributes do, so the survey has to strip it: the tests
  // expect "0403" without one. Missing parent folders are created.
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }
  // Links as sysfs does, relative to the link's folder.
  static void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_directories(target);
    // For example, class/tty/ttyS1/device becomes a link to ../../../devices/pnp0/ and so on. The
    // target folder is created first, so the link never dangles.
    fs::create_symlink(fs::relative(target, link.parent_path()), link);
  }
  // The names are carried by the links' targets: the last part of the driver link is the driver's
  // name, that of the subsystem link the bus.
  void Driver(const fs::path& device, const std::string& bus, const std::string& driver) {
    Link(Sys("bus/" + bus + "/drivers/" + driver), device / "driver");
    Link(Sys("bus/" + bus), device / "subsystem");
  }
  // A tty class entry whose device is the given folder under sys/devices.
  fs::path Tty(const std::string& name, const std::string& device) {
    const fs::path entry = Sys("class/tty/" + name);
    fs::create_directories(entry);
    // An empty device leaves the entry without a device link, as for a virtual terminal; the
    // returned path is then of no use to the caller.
    if (!device.empty()) Link(Sys("devices/" + device), entry / "device");
    return Sys("devices/" + device);
  }
  // Vendor and product are always written. An empty manufacturer, name or serial leaves its file
  // out, which is how sysfs shows a device that lacks the string.
  void UsbDevice(const std::string& dir, const std::string& vendor, const std::string& product,
                 const std::string& manufacturer, const std::string& name, const std::string& serial) {
    Write(Sys("devices/" + dir + "/idVendor"), vendor);
    Write(Sys("devices/" + dir + "/idProduct"), product);
    if (!manufacturer.empty()) Write(Sys("devices/" + dir + "/manufacturer"), manufacturer);
    if (!name.empty()) Write(Sys("devices/" + dir + "/product"), name);
    if (!serial.empty()) Write(Sys("devices/" + dir + "/serial"), serial);
  }

  fs::path root_;
  PortSurveyRoots roots_;
};

// The result points into the given vector, so it holds only while that vector lives unchanged;
// null when no port has the name.
const PortInfo* Find(const std::vector<PortInfo>& ports, const std::string& name) {
  for (const PortInfo& port : ports)
    if (port.name == name) return &port;
  return nullptr;
}

}  // namespace

// A machine as the kernel shows it: placeholder ttyS ports (type 0, yet bound to the
// serial-base driver), a real UART, USB adapters and a CDC ACM device behind a pty.
TEST_F(PortSurveyTree, ListsRealPortsInOrderWithUsbIdentityAndLinks) {
  // Type 0 is what must keep this port out of the list, as its driver link looks just like that of
  // the real UART below.
  const fs::path placeholder = Tty("ttyS0", "platform/serial8250/serial8250:0/serial8250:0.0");
  Write(Sys("class/tty/ttyS0/type"), "0");
  Driver(placeholder, "serial-base", "port");
  Tty("ttyS2", "");  // neither type nor device

  const fs::path uart = Tty("ttyS1", "pnp0/00:01/00:01:0/00:01:0.0");
  Write(Sys("class/tty/ttyS1/type"), "4");
  Driver(uart, "serial-base", "port");
  Driver(uart.parent_path(), "serial-base", "ctrl");
  // Drivers sit on three levels: 00:01:0.0 has "port", 00:01:0 above it "ctrl", and 00:01 above
  // that "serial". The survey has to climb past the two on the serial-base bus to reach the useful
  // one.
  Driver(uart.parent_path().parent_path(), "pnp", "serial");

  // The names are out of numeric order on purpose: sorted as text, ttyUSB10 would come before
  // ttyUSB2.
  for (const char* name : {"ttyUSB0", "ttyUSB10", "ttyUSB2"}) {
    // Skipping the six letters of "ttyUSB" leaves the number, so ttyUSB10 sits on bus folder 1-10.
    const std::string bus = std::string("1-") + (name + 6);
    Driver(Tty(name, "pci0000:00/usb1/" + bus + "/" + bus + ":1.0/" + name), "usb-serial", "ftdi_sio");
    // The identity files belong to the USB device's folder, two levels above the tty's own: 1-0,
    // then 1-0:1.0, then ttyUSB0.
    UsbDevice("pci0000:00/usb1/" + bus, "0403", "6001", "FTDI", "FT232R USB UART",
              std::string(name) == "ttyUSB0" ? "A1B2C3" : "");
  }
  // Here the device link ends at the interface folder 1-3:1.0 itself, so the identity is one level
  // up instead of two.
  Driver(Tty("ttyACM0", "pci0000:00/usb1/1-3/1-3:1.0"), "usb", "cdc_acm");
  UsbDevice("pci0000:00/usb1/1-3", "2341", "0043", "", "Uno", "");
  // None of these may be listed, not even ttySAC0, which begins like a ttyS port but has letters
  // where the number would be.
  for (const char* other : {"tty0", "console", "ptmx", "ttySAC0"}) Tty(other, "");

  // Only ttyS1 and ttyUSB0 get plain files. ttyUSB2 and ttyUSB10 get none, so they are listed with
  // a missing device file.
  Write(Dev("ttyS1"), "");
  Write(Dev("ttyUSB0"), "");
  // Must stay open through the survey: once the master closes, the slave's path no longer leads to
  // a terminal.
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  fs::create_symlink(pty.slave, Dev("ttyACM0"));
  fs::create_directories(Dev("serial/by-id"));
  fs::create_symlink("../../ttyUSB0", Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
  fs::create_symlink("../../ttyACM0", Dev("serial/by-id/usb-Uno-if00"));
  // Points to a port that is not there; it must add neither a port nor a link to another one.
  fs::create_symlink("../../ttyUSB7", Dev("serial/by-id/usb-gone-if00-port0"));

  setenv("VANTREL_DEV_ROOT", roots_.dev.c_str(), 1);
  setenv("VANTREL_SYS_ROOT", roots_.sys.c_str(), 1);
  const std::vector<PortInfo> ports = SurveyPorts(RootsFromEnvironment());
  // Unset before the first check that could end the test early, so the roots cannot leak into
  // later tests.
  unsetenv("VANTREL_DEV_ROOT");
  unsetenv("VANTREL_SYS_ROOT");

  std::vector<std::string> names;
  for (const PortInfo& port : ports) names.push_back(port.name);
  // ttyS ports come first, then ttyUSB, then ttyACM, each kind ordered by the value of its number.
  EXPECT_EQ(names, (std::vector<std::string>{"ttyS1", "ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0"}));

  const PortInfo* usb = Find(ports, "ttyUSB0");
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(usb->path, Dev("ttyUSB0").string());
  EXPECT_EQ(usb->byId,
            std::vector<std::string>{Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").string()});
  EXPECT_EQ(usb->vendorId + ":" + usb->productId, "0403:6001");
  EXPECT_EQ(usb->manufacturer + "/" + usb->product + "/" + usb->serialNumber, "FTDI/FT232R USB UART/A1B2C3");
  EXPECT_EQ(usb->driver, "ftdi_sio");
  EXPECT_EQ(Find(ports, "ttyS1")->driver, "serial");  // not serial-base's "port"
  EXPECT_EQ(Find(ports, "ttyUSB2")->check.fault, PortFault::kMissing);

  const PortInfo* acm = Find(ports, "ttyACM0");
  EXPECT_EQ(acm->vendorId + ":" + acm->productId + " " + acm->product + " " + acm->driver, "2341:0043 Uno cdc_acm");
  EXPECT_TRUE(acm->accessible);
  EXPECT_EQ(acm->problem, "");
  EXPECT_EQ(acm->modemLines, ModemLines::kAbsent);

  int status = -1;
  const std::string report = Capture([&](std::FILE* out) { return PrintPortReport(ports, out); }, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(report.find(usb->path +
                        ": USB serial adapter 0403:6001, FTDI FT232R USB UART, serial A1B2C3, driver ftdi_sio\n"
                        "  also " +
                        usb->byId[0] + "\n"),
            std::string::npos)
      << report;
  // The device has no manufacturer and no serial, and both drop out of the line without leaving an
  // empty part or a stray comma. Missing modem lines are a note here, not a failure, so access
  // still reads ok.
  EXPECT_NE(report.find(
                acm->path + ": USB CDC ACM device 2341:0043, Uno, driver cdc_acm\n  also " +
                Dev("serial/by-id/usb-Uno-if00").string() +
                "\n  access: ok; no modem lines: the line probe needs CTS and DSR, so the port runs as a plain line\n"),
            std::string::npos)
      << report;
}

// These strings come from the adapter, so printed raw they could retitle or clear the user's
// terminal, or break the report's lines.
TEST(PortReport, AdapterStringsShowControlCharactersEscaped) {
  PortInfo port;
  port.path = "/dev/ttyUSB0";
  port.kind = PortKind::kUsbSerial;
  port.vendorId = "0403";
  port.productId = "6001";
  port.product = "\x1B]0;PWN\x07\x1B[2J";
  port.serialNumber = "A\nB";
  port.accessible = true;
  int status = -1;
  const std::string report = Capture([&](std::FILE* out) { return PrintPortReport({port}, out); }, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report.find('\x1B'), std::string::npos) << report;
  // Escape becomes octal \033, while bell and newline get their short forms \a and \n. With no
  // driver set, the line ends right after the serial.
  EXPECT_NE(report.find("0403:6001, \\033]0;PWN\\a\\033[2J, serial A\\nB\n"), std::string::npos) << report;
}

// Two ways to have no ports: a tree that holds just a virtual terminal and a type 0 placeholder,
// and roots that do not exist at all. Both are an ordinary answer with status 0.
TEST_F(PortSurveyTree, NoPortsIsOneLineAndSuccess) {
  Tty("tty0", "");
  Write(Sys("class/tty/ttyS0/type"), "0");
  for (const PortSurveyRoots& roots : {roots_, PortSurveyRoots{(root_ / "none").string(), (root_ / "none").string()}}) {
    int status = -1;
    const std::string report =
        Capture([&](std::FILE* out) { return PrintPortReport(SurveyPorts(roots), out); }, &status);
    EXPECT_EQ(report, "no serial ports were found\n");
    EXPECT_EQ(status, 0);
  }
}

TEST_F(PortSurveyTree, AccessFollowsTheDeviceFile) {
  Tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  Tty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1");
  Write(Dev("ttyUSB0"), "");
  Write(Dev("ttyUSB1"), "");
  fs::permissions(Dev("ttyUSB0"), fs::perms::owner_read | fs::perms::owner_write);
  // With no permission bits even the owner is refused, so this works for any user but root.
  fs::permissions(Dev("ttyUSB1"), fs::perms::none);

  const std::vector<PortInfo> ports = SurveyPorts(roots_);
  // Must end the test when it fails, as the two entries are read by index below.
  ASSERT_EQ(ports.size(), 2u);
  // Access and fault are separate answers: the file may be read and written, yet the check still
  // finds that it is no terminal.
  EXPECT_TRUE(ports[0].accessible);
  EXPECT_EQ(ports[0].check.fault, PortFault::kNotATerminal);  // a regular file stands in for the node
  // Placed after the checks that hold for root too, so that a run as root still covers the first
  // port.
  if (geteuid() == 0) GTEST_SKIP() << "root may open any file";
  EXPECT_FALSE(ports[1].accessible);
  EXPECT_EQ(ports[1].check.fault, PortFault::kDenied);
  // A port that cannot be opened cannot be asked for its modem lines, so they stay unknown rather
  // than absent.
  EXPECT_EQ(ports[1].modemLines, ModemLines::kUnknown);
  // The advice depends on who runs the test and on the file's group, so it is taken from the check
  // and only required not to be empty.
  EXPECT_EQ(ports[1].problem, "permission denied on " + ports[1].path + ": " + ports[1].check.advice);
  EXPECT_NE(ports[1].check.advice, "");
}

// The permissions are filled in by hand, so all the cases can be tried without device nodes or
// changes to the user's groups.
TEST(PortAccess, AdviceNamesWhatWouldHelp) {
  struct Case {
    mode_t mode;
    std::optional<std::string> group;
    bool inGroup, inSession;
    std::string advice;
  } cases[] = {
      {0660, "dialout", false, false, "add your user to the dialout group"},
      {0660, "uucp", false, false, "add your user to the uucp group"},
      {0660, std::nullopt, false, false, "add your user to the port's group (gid 20)"},
      {0660, "dialout", true, false, "you are in the dialout group, but this session is not yet: log in again"},
      {0660, "dialout", true, true, "ask the administrator for access"},  // an ACL or the like
      {0600, "dialout", false, false, "only root may open it"},           // the group would not help
  };
  for (const Case& c : cases) {
    PortPermissions permissions;
    // The file type bit makes this a full mode, as stat gives for a character device. In the
    // cases, 0660 lets the group in, while 0600 makes joining it pointless.
    permissions.mode = S_IFCHR | c.mode;
    permissions.owner = "root";
    permissions.group = c.group;
    // Shows up in the advice only when the group has no name, as in the third case.
    permissions.gid = 20;
    permissions.userInGroup = c.inGroup;
    permissions.sessionHasGroup = c.inSession;
    EXPECT_EQ(PermissionAdviceFor(permissions), c.advice) << std::oct << c.mode << " " << c.group.value_or("?");
  }
}

TEST(PortAccess, OpenProblemSaysWhatIsInTheWay) {
  std::string pattern = q417::testing::TempPattern("port_access");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "file") << "x";
  // The target is never created. The message must name the link that was asked for, not the place
  // it points to.
  fs::create_symlink(dir / "gone", dir / "dangling");
  Pty free, locked, exclusive;
  ASSERT_FALSE(free.slave.empty() || locked.slave.empty() || exclusive.slave.empty());
  // A flock lock belongs to the open file description, so the check's own open conflicts with this
  // one though both are in the same process. The descriptor must stay open until the cases have
  // run.
  const int lockHolder = open(locked.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(flock(lockHolder, LOCK_EX | LOCK_NB), 0);
  // As the library holds a port: root is not stopped by TIOCEXCL, others get EBUSY.
  const int exclusiveHolder = open(exclusive.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(ioctl(exclusiveHolder, TIOCEXCL), 0);

  const struct {
    std::string path, problem;
  } cases[] = {
      {(dir / "missing").string(), "no such port " + (dir / "missing").string()},
      {(dir / "dangling").string(), "no such port " + (dir / "dangling").string()},
      {(dir / "file").string(), (dir / "file").string() + " is not a terminal"},
      {dir.string(), dir.string() + " is not a terminal"},
      {free.slave, ""},
      {locked.slave, locked.slave + " is in use by another program"},
      {exclusive.slave, exclusive.slave + " is in use by another program"},
  };
  // An empty answer means that nothing is in the way.
  for (const auto& c : cases) EXPECT_EQ(PortOpenProblem(c.path), c.problem) << c.path;

  // The check released its lock and left the tty's settings alone.
  termios before{}, after{};
  // Held open across the check, so both readings come from the same open terminal.
  const int probe = open(free.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(tcgetattr(probe, &before), 0);
  EXPECT_EQ(PortOpenProblem(free.slave), "");
  ASSERT_EQ(tcgetattr(probe, &after), 0);
  // The local flags include echo and line editing, which switching the port to raw mode would
  // clear.
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  // This succeeds only if the check left no lock behind; a descriptor it had kept open with its
  // lock would make it fail.
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);

  close(probe);
  close(lockHolder);
  close(exclusiveHolder);
  fs::remove_all(dir);
}
