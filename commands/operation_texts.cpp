#include "commands/operation_texts.h"

#include <QCoreApplication>
#include <string>

#include "commands/name_shortening.h"
#include "commands/request_name.h"
#include "link/protocol.h"
#include "common/cp932.h"

namespace q417 {
namespace {

// Which name the lower line shows.
enum class NameShown {
  kNever,
  kAlways,         // transfers: the device file, with the bar and with both lines
  kWithUpperLine,  // with both lines the name under the upper text; with the bar the text
};

struct OperationTexts {
  uint8_t op;
  const char* upper;  // nullptr: not set
  const char* lower;  // nullptr: not set (or the name takes its place)
  NameShown name;
  NameField field;
  ClipId clip;
};

// The trailing blanks belong to the texts.
constexpr OperationTexts kTexts[] = {
    {OP_DOWNLOAD, nullptr, nullptr, NameShown::kAlways, NameField::kOneName, kClipDownload},
    {OP_UPLOAD, nullptr, nullptr, NameShown::kAlways, NameField::kUploadName, kClipUpload},
    {OP_DIR, "Now getting information...  ", nullptr, NameShown::kWithUpperLine, NameField::kOneName, kClipDevice},
    {OP_DEL, "Now deleting the file.   ", nullptr, NameShown::kWithUpperLine, NameField::kOneName, kClipDevice},
    {OP_MKDIR, "Now creating the directory.   ", nullptr, NameShown::kWithUpperLine, NameField::kOneName, kClipDevice},
    {OP_RMDIR, "Now deleting the directory.   ", nullptr, NameShown::kWithUpperLine, NameField::kOneName, kClipDevice},
    {OP_CHDIR, "Now moving the directory.   ", nullptr, NameShown::kWithUpperLine, NameField::kOneName, kClipDevice},
    {OP_COPY, "Now copying the file.    ", nullptr, NameShown::kWithUpperLine, NameField::kSecondName, kClipDevice},
    {OP_REN, "Now changing the name.   ", nullptr, NameShown::kWithUpperLine, NameField::kSecondName, kClipDevice},
    {OP_FORMAT, "Now formatting.         ", "Wait a minute.....    ", NameShown::kNever, NameField::kNone, kClipDevice},
    {OP_CHKDSK, "Now checking flush memory. ", "Wait a minutes.....    ", NameShown::kNever, NameField::kNone,
     kClipDevice},
    {OP_GTIME, nullptr, "Now getting time information.", NameShown::kNever, NameField::kNone, kClipDevice},
    {OP_STIME, nullptr, "Now setting time information.", NameShown::kNever, NameField::kNone, kClipDevice},
    {OP_GPOWER, nullptr, "Now getting power information.", NameShown::kNever, NameField::kNone, kClipDevice},
    {OP_VER, nullptr, "Now getting version information.", NameShown::kNever, NameField::kNone, kClipDevice},
};

constexpr char kCancelUpper[] = "  ";
constexpr char kCancelLower[] = " ただ今，中断処理中です．";

const OperationTexts* FindTexts(uint8_t op) {
  for (const OperationTexts& texts : kTexts)
    if (texts.op == op) return &texts;
  return nullptr;
}

std::optional<QString> Text(const char* utf8) {
  if (!utf8) return std::nullopt;
  return QString::fromUtf8(utf8);
}

// Device names are CP932: decoded before they are cut, as a double-byte character may end in
// the byte of a backslash.
QString ShownName(const CommandRequest& request, NameField field) {
  const std::string utf8 = Cp932ToUtf8(RequestName(request, field));
  return ShortenName(QString::fromStdString(utf8));
}

}  // namespace

std::optional<Presentation> PresentationFor(const CommandRequest& request, int32_t viewMode,
                                            ListingStartFrames& listings) {
  if (!PresentsCommand(viewMode)) return std::nullopt;
  Presentation shown;
  shown.bar = viewMode == kViewBar;
  // Commands without texts of their own (link, reset, system file) still play the clip.
  shown.clip = kClipDevice;
  const OperationTexts* texts = FindTexts(request.op());
  if (!texts) return shown;
  shown.clip = texts->clip;
  if (!shown.bar) shown.upper = Text(texts->upper);
  switch (texts->name) {
    case NameShown::kAlways:
      shown.lower = ShownName(request, texts->field);
      break;
    case NameShown::kWithUpperLine:
      shown.lower = shown.bar ? Text(texts->upper) : ShownName(request, texts->field);
      break;
    case NameShown::kNever:
      shown.lower = Text(texts->lower);
      break;
  }
  if (request.op() == OP_DIR) shown.startFrame = listings.Next();
  return shown;
}

QString CancelUpperText() { return QString::fromUtf8(kCancelUpper); }

// Translated for a program that installs a catalogue for the library's context; in Japanese
// otherwise.
QString CancelLowerText() { return QCoreApplication::translate("q417tov32", kCancelLower); }

}  // namespace q417
