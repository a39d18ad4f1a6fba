#include "link/line_setup.h"

#include "link/protocol_trace.h"

namespace q417 {
namespace {

constexpr int kProbeSettleMs = 10;

// The probe and the adapter sequence set and read the lines only through these, so the
// trace sees every change and every reading.
void SetRts(ModemLines& lines, bool on) {
  if (trace::Enabled()) TraceLineSet("RTS", on);
  lines.SetRts(on);
}

void SetDtr(ModemLines& lines, bool on) {
  if (trace::Enabled()) TraceLineSet("DTR", on);
  lines.SetDtr(on);
}

// One timed read of the input lines, at high priority so the settle time is not stretched.
ModemStatus SettleAndRead(ModemLines& lines) {
  lines.RaisePriority(true);
  lines.Delay(kProbeSettleMs);
  const ModemStatus status = lines.Read();
  lines.RaisePriority(false);
  if (trace::Enabled()) TraceLineStatus(status);
  return status;
}

}  // namespace

void TraceLineStatus(const ModemStatus& s) {
  trace::Line("LINES CTS=%d DSR=%d RI=%d DCD=%d", s.cts, s.dsr, s.ring, s.rlsd);
}

void TraceLineSet(const char* line, bool on) { trace::Line("LINE %s %s", line, on ? "on" : "off"); }

int ProbeLines(ModemLines& lines, const ModemStatus& s) {
  // Drive RTS against what CTS shows now: if CTS turns with it, the cable loops RTS to CTS.
  SetRts(lines, !s.cts);
  const ModemStatus afterRts = SettleAndRead(lines);
  SetRts(lines, s.cts);
  if (afterRts.cts == s.cts) return 0;

  SetDtr(lines, !s.dsr);
  const ModemStatus afterDtr = SettleAndRead(lines);
  SetDtr(lines, s.dsr);
  return afterDtr.dsr != s.dsr ? 1 : 10;
}

LineMode ChooseLineMode(int probeResult, const ModemStatus& s) {
  if (probeResult == 1) return LineMode::LINE_HANDSHAKE;
  if (probeResult == 10) return LineMode::LINE_SPEED_LEVELS;
  // A speed adapter drives none of the input lines.
  const bool allOff = !s.cts && !s.dsr && !s.ring && !s.rlsd;
  return allOff ? LineMode::LINE_ADAPTER : LineMode::LINE_PLAIN;
}

uint8_t AdapterSpeedByte(uint32_t bitsPerSecond) {
  // One step per doubling of the speed, 0x14 at 9600 bit/s; the slow speeds carry the same
  // pattern on downwards.
  switch (bitsPerSecond) {
    case 115200:
      return 0x10;
    case 57600:
      return 0x11;
    case 38400:
      return 0x12;
    case 19200:
      return 0x13;
    case 9600:
      return 0x14;
    case 4800:
      return 0x15;
    case 2400:
      return 0x16;
    case 1200:
      return 0x17;
    case 600:
      return 0x18;
    case 300:
      return 0x19;
    default:
      return 0x14;
  }
}

int SelectAdapterSpeed(ModemLines& lines, uint32_t bitsPerSecond) {
  // The adapter listens at 9600 bit/s whatever speed it is then told to use.
  if (!lines.SetSpeed(9600)) return 0;
  lines.RaisePriority(true);
  SetDtr(lines, false);
  SetRts(lines, false);
  lines.Delay(100);
  SetRts(lines, true);
  lines.Delay(2);
  SetDtr(lines, true);
  lines.Delay(1);
  SetRts(lines, false);
  lines.Delay(1);
  lines.SendByte(0x14);
  lines.Delay(20);
  SetRts(lines, true);
  lines.Delay(1);
  SetDtr(lines, true);
  SetRts(lines, false);
  lines.Delay(1);
  lines.SendByte(AdapterSpeedByte(bitsPerSecond));
  lines.Delay(20);
  SetRts(lines, true);
  lines.RaisePriority(false);
  return 1;
}

void SetDataLines(ModemLines& lines, LineMode mode, uint32_t bitsPerSecond) {
  switch (mode) {
    // Ready to receive; on a handshake cable the driver then drops RTS itself when its input
    // fills.
    case LineMode::LINE_HANDSHAKE:
    case LineMode::LINE_ADAPTER:
      SetDtr(lines, true);
      SetRts(lines, true);
      break;
    case LineMode::LINE_SPEED_LEVELS:
      // This cable takes its speed from the two lines; other speeds need no levels.
      if (bitsPerSecond == 9600) {
        SetDtr(lines, false);
        SetRts(lines, true);
      } else if (bitsPerSecond == 19200) {
        SetDtr(lines, true);
        SetRts(lines, false);
      }
      break;
    case LineMode::LINE_PLAIN:
      break;
  }
}

}  // namespace q417
