// What the progress dialog shows for each operation: the texts of its two lines and its clip.
// Only ViewMode -1 (progress bar in place of the upper line) and -2 (both lines) show them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "commands/clip_pictures.h"
#include "commands/command_request.h"
#include "commands/listing_start_frames.h"

namespace q417 {

constexpr int32_t kViewTexts = -2;
constexpr int32_t kViewBar = -1;

// True for the view modes that show texts, clip and bar.
inline bool PresentsCommand(int32_t viewMode) { return viewMode == kViewTexts || viewMode == kViewBar; }

struct Presentation {
  bool bar = false;              // the bar replaces the upper line (else the bar is hidden)
  std::optional<QString> upper;  // text of the upper line, when it is set
  std::optional<QString> lower;  // text of the lower line, when it is set
  ClipId clip = kNoClip;
  int startFrame = 0;  // the clip plays from here, endlessly
};

// The presentation of request under viewMode; nullopt for the view modes that show nothing.
// A directory listing takes its start frame from `listings` and counts itself there.
std::optional<Presentation> PresentationFor(const CommandRequest& request, int32_t viewMode,
                                            ListingStartFrames& listings);

// The two lines while a cancel is carried out.
QString CancelUpperText();
QString CancelLowerText();

}  // namespace q417
