// How the cable's handshake lines are wired, and the pulse sequence that tells a speed
// adapter which speed to use. Plain logic over ModemLines so a test can wire a fake cable.
#pragma once

#include <cstdint>

namespace q417 {

enum class LineMode : int {
  LINE_PLAIN = 0,          // CTS does not follow RTS, some input line was on
  LINE_HANDSHAKE = 1,      // CTS follows RTS and DSR follows DTR
  LINE_ADAPTER = 2,        // CTS does not follow RTS, all input lines off: a speed adapter
  LINE_SPEED_LEVELS = 10,  // CTS follows RTS, DSR does not follow DTR
};

struct ModemStatus {
  bool cts = false, dsr = false, ring = false, rlsd = false;
};

// The modem-line and timing operations the probe and the adapter sequence use.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  virtual ModemStatus Read() = 0;
  virtual void SetRts(bool on) = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void Delay(int ms) = 0;           // DelayMs
  virtual void SendByte(uint8_t byte) = 0;  // WritePortByte
  virtual bool SetSpeed(uint32_t bitsPerSecond) = 0;
  virtual void RaisePriority(bool high) = 0;  // highest priority for the timed steps only
};

// Trace lines of a modem-line reading and of one output line set; only when trace::Enabled().
void TraceLineStatus(const ModemStatus& s);
void TraceLineSet(const char* line, bool on);

// 0 (CTS does not follow RTS), 1 (CTS and DSR follow), 10 (only CTS follows).
int ProbeLines(ModemLines& lines, const ModemStatus& s);
LineMode ChooseLineMode(int probeResult, const ModemStatus& s);
// The adapter's speed byte for a bit rate.
uint8_t AdapterSpeedByte(uint32_t bitsPerSecond);
// Pulses and the two bytes at 9600 bit/s; 0 when 9600 bit/s cannot be applied.
int SelectAdapterSpeed(ModemLines& lines, uint32_t bitsPerSecond);
// DTR and RTS as the line mode wants them once the line is set up, each change traced.
void SetDataLines(ModemLines& lines, LineMode mode, uint32_t bitsPerSecond);

}  // namespace q417
