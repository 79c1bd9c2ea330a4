#pragma once
// The line probe: every pass of the main loop sends one byte and judges, from what came back
// within 10 ms, whether the waveform is going out, the signal wire is shorted, or the line
// answers with zeros.

#include <cstdint>
#include <string_view>

namespace app {

inline constexpr std::uint8_t ProbeByte = 0x55;  // bits alternate on the wire: a square wave

enum class Verdict { kShort, kSending, kFailure };

// The verdict from the receive count and the first received byte, tested in this order.
Verdict JudgeLine(std::int16_t received_count, std::uint8_t first_byte);

std::string_view VerdictText(Verdict verdict);

void SendProbe();
void ProbeLine();

}  // namespace app
