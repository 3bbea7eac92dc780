#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The ALSA configuration every capture test of this program runs on, set
// up before the first test: ALSA's own alsa.conf, then a file of this
// process's own (ALSA_CONFIG_PATH) defining the PCM "wiTestTone": a file
// PCM over the null PCM that captures a raw 48 kHz stereo tone (1 kHz at
// half scale, 16-bit) with the description "Vantrel test tone".
constexpr const char* kTestTonePCM = "wiTestTone";
constexpr const char* kTestToneName = "Vantrel test tone";
constexpr int32_t kTestToneRate = 48000;
constexpr int32_t kTestToneSeconds = 4;

// The tone's samples, interleaved.
const std::vector<int16_t>& wiTestTone();
// The folder holding the configuration and the tone.
const std::string& wiTestFolder();
// Writes the configuration again with further PCMs (copies of the tone
// PCM under these names), replacing the file in one step.
void wiRewriteTestConfig(const std::vector<std::string>& extraPCMs);
