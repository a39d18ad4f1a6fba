// dialog_snapshot OUT.png [options]: draws the progress dialog as a command would show it,
// without a device, and saves the picture. Runs offscreen unless QT_QPA_PLATFORM says
// otherwise.
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "commands/animation_clip.h"
#include "commands/command_request.h"
#include "commands/operation_texts.h"
#include "commands/progress_dialog.h"
#include "link/protocol.h"
#include "common/cp932.h"

using namespace q417;

namespace {

// Selects which branch of BuildRequest lays out the payload, and so whether the name is sent at
// all: with kNone a given name is ignored and the size stays 0.
enum class Payload { kNone, kOneName, kTwoNames, kUpload };

// One table row: op and sub go unchanged into CommandRequest::Set, while payload is used only by
// BuildRequest to pick the layout.
struct Operation {
  uint8_t op;
  uint8_t sub;
  Payload payload;
};

// Keyed by the exact, case-sensitive text of --op. The table is built on the first call and lives
// until the program ends, so iterators into it stay valid in main.
const std::map<QString, Operation>& Operations() {
  static const std::map<QString, Operation> operations = {
      {"nego", {OP_NEGO, 0, Payload::kNone}},
      {"end", {OP_END, 0, Payload::kNone}},
      {"reset", {OP_RESET, 0, Payload::kNone}},
      {"ver", {OP_VER, 0, Payload::kNone}},
      {"gtime", {OP_GTIME, 0, Payload::kNone}},
      {"stime", {OP_STIME, 0, Payload::kNone}},
      {"gpower", {OP_GPOWER, 0, Payload::kNone}},
      {"gsysfile", {OP_GSYSFILE, 0, Payload::kNone}},
      {"ssysfile", {OP_SSYSFILE, 0, Payload::kNone}},
      {"format", {OP_FORMAT, 1, Payload::kNone}},
      {"chkdsk", {OP_CHKDSK, 0, Payload::kNone}},
      {"del", {OP_DEL, 0, Payload::kOneName}},
      {"mkdir", {OP_MKDIR, 0, Payload::kOneName}},
      {"rmdir", {OP_RMDIR, 0, Payload::kOneName}},
      {"chdir", {OP_CHDIR, 0, Payload::kOneName}},
      {"dir", {OP_DIR, 1, Payload::kOneName}},
      {"download", {OP_DOWNLOAD, 0, Payload::kOneName}},
      {"copy", {OP_COPY, 0, Payload::kTwoNames}},
      {"ren", {OP_REN, 0, Payload::kTwoNames}},
      {"upload", {OP_UPLOAD, 0, Payload::kUpload}},
  };
  return operations;
}

// A request with the op and the name field the dialog reads (other payload bytes are left
// zero); name is the one shown: the new name of a copy or rename.
bool BuildRequest(const Operation& operation, const std::string& name, CommandRequest& request) {
  // The bytes are written straight into the request's own buffer; Set then gets only their count.
  uint8_t* p = request.payload();
  int size = 0;
  switch (operation.payload) {
    case Payload::kNone:
      break;
    case Payload::kOneName:
      // A single name goes without a length or a closing zero, so the size alone marks its end; an
      // empty name gives size 0.
      if (name.size() > kMaxPayload) return false;
      std::memcpy(p, name.data(), name.size());
      size = static_cast<int>(name.size());
      break;
    case Payload::kTwoNames: {
      static constexpr char kFirst[] = "\\OLD.TXT";
      // sizeof counts the closing zero: 8 characters and the zero make 9.
      const int first = sizeof kFirst;
      // The added 1 is the closing zero that c_str() supplies. For the name \NEW.TXT both lengths
      // are 9, the second name starts at offset 4 + 9 = 13, and the size is 22.
      const int second = static_cast<int>(name.size()) + 1;
      if (4 + first + second > kMaxPayload) return false;
      WriteU16(p, static_cast<uint16_t>(first));
      WriteU16(p + 2, static_cast<uint16_t>(second));
      std::memcpy(p + 4, kFirst, first);
      std::memcpy(p + 4 + first, name.c_str(), second);
      size = 4 + first + second;
      break;
    }
    case Payload::kUpload:
      // The 11 is the 2-byte length in front of the name plus the 9 bytes counted after it, which
      // are not written here. An 8-byte name gives a size of 19.
      if (name.size() + 11 > kMaxPayload) return false;
      WriteU16(p, static_cast<uint16_t>(name.size()));
      std::memcpy(p + 2, name.data(), name.size());
      size = 2 + static_cast<int>(name.size()) + 9;
      break;
  }
  // Reached only when the payload fits; a name that is too long returns earlier, before Set is
  // called.
  request.Set(operation.op, operation.sub, size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, whose constructor loads the platform plugin. A variable
  // that is set but empty also gets the default.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Saves a picture of the progress dialog.");
  parser.addHelpOption();
  parser.addPositionalArgument("out", "the PNG file to write");
  const QCommandLineOption op("op", "the command: del, dir, copy, upload, ver, ... (default ver)", "name", "ver");
  const QCommandLineOption name("name", "the device name the command carries (UTF-8)", "name", "");
  const QCommandLineOption view("view", "the ViewMode (default -2)", "n", "-2");
  const QCommandLineOption steps("steps", "progress bar steps, 0 to 33 (ViewMode -1)", "n", "0");
  const QCommandLineOption frame("frame", "frames the clip has played", "n", "0");
  const QCommandLineOption cancel("cancel", "show the dialog while a cancel is carried out");
  const QCommandLineOption disabled("disabled", "show the dialog as created, before it is enabled");
  parser.addOptions({op, name, view, steps, frame, cancel, disabled});
  parser.process(app);
  // showHelp ends the process with status 2, so the code below can rely on exactly one positional
  // argument.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  const auto found = Operations().find(parser.value(op));
  if (found == Operations().end()) {
    std::fprintf(stderr, "dialog_snapshot: unknown command %s\n", qPrintable(parser.value(op)));
    return 2;
  }
  // Converted before the request is built, so the size limits there count CP932 bytes and not
  // characters.
  const std::optional<std::string> deviceName = Utf8ToCp932(parser.value(name).toStdString());
  CommandRequest request;
  // The order matters: deviceName is dereferenced only once it is known to hold a value.
  if (!deviceName || !BuildRequest(found->second, *deviceName, request)) {
    std::fprintf(stderr, "dialog_snapshot: the name cannot be sent to the device\n");
    return 2;
  }

  // Whole numbers only: "--view x" is refused, not read as 0.
  int numbers[3] = {};
  // The order fixes the meaning of numbers: 0 is the view, 1 the steps, 2 the frame. Options left
  // out yield their default text and pass the same check.
  const QCommandLineOption* numbered[3] = {&view, &steps, &frame};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[i] = parser.value(*numbered[i]).toInt(&ok);
    if (!ok) {
      std::fprintf(stderr, "dialog_snapshot: --%s wants a whole number, not %s\n",
                   qPrintable(numbered[i]->names().front()), qPrintable(parser.value(*numbered[i])));
      return 2;
    }
  }
  const int32_t viewMode = numbers[0];
  ProgressDialog dialog;
  dialog.Present(request, viewMode);
  // As during a command: the minimised dialog of ViewMode 0 and up keeps its cancel button
  // disabled.
  if (!parser.isSet(disabled)) {
    if (viewMode < 0) dialog.EnableCancel();
    dialog.EnableDialog();
  }
  dialog.PostProgress(numbers[1]);
  // Advances the clip one frame per count, so --frame 3 makes three calls; zero or a negative
  // number makes none.
  for (int i = numbers[2]; i > 0; --i) dialog.Clip().Advance();
  if (parser.isSet(cancel) && PresentsCommand(viewMode)) dialog.ShowCancelText();
  // No event loop runs in this program, so events still queued are delivered here, before the
  // picture is taken.
  QCoreApplication::processEvents();

  const QString out = parser.positionalArguments().front();
  // grab() renders the widget itself, so no screen is needed. The explicit format writes PNG
  // whatever suffix the file name has.
  if (!dialog.grab().save(out, "PNG")) {
    std::fprintf(stderr, "dialog_snapshot: cannot write %s\n", qPrintable(out));
    // Status 1 means the picture could not be written; bad arguments give 2.
    return 1;
  }
  return 0;
}
