#pragma once

#include "Take.h"

#include <string>
#include <vector>

namespace singer2
{
// Where a take is heard.
enum class Condition
{
    dry,   // as sung
    room,  // sox reverb, reverberance 30-80 %
    room2, // a small room of this library's own (feedback delays), 0.3-0.9 s, 4-12 dB under the voice
    phone, // sox highpass 2000 (two poles)
    band,  // sox sinc 300-3400 (100 and 300 Hz transitions), the telephone's band
    fan,   // low fan noise with mains hum, 35 dB under the sung notes
    sine   // plain sines at the sung pitches and times, to check the scoring itself
};

constexpr int conditionCount = 7;
const char* conditionName (Condition condition);
bool conditionFromName (const std::string& name, Condition& condition);

// The take as heard in the condition, the same length and peak as the dry take; the parameters
// follow from the take's seed and kind. False with `error` set when sox is missing or fails.
bool applyCondition (const Take& take, Condition condition, std::vector<float>& out, std::string& error,
                     std::string* description = nullptr);

// Writes mono samples as a WAV file (24-bit, or 32-bit float when `asFloat`).
bool writeWav (const std::string& path, const std::vector<float>& samples, double sampleRate, bool asFloat);
} // namespace singer2
