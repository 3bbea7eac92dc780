#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

class zRecord;

// Writing movie atoms into a byte vector: sizes and numbers big-endian.

void mgPut32(std::vector<uint8_t>& out, uint32_t value);
void mgPut16(std::vector<uint8_t>& out, uint16_t value);
// Starts an atom of the type; mgFinishAtom writes its size once its
// contents are in: false when it is past 32 bits.
size_t mgBeginAtom(std::vector<uint8_t>& out, uint32_t type);
bool mgFinishAtom(std::vector<uint8_t>& out, size_t start);
// The output's annotations as text user data items ('©nam' ...) for a
// 'udta' atom, each only when set; false for a text past 65535 bytes.
bool mgPutAnnotations(std::vector<uint8_t>& out, const zRecord& output);
