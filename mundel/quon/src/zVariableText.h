#pragma once
#include <cstddef>
#include <cstdint>

// Reading and writing the text forms of typed values. The readers follow
// the C scanf conversions the formats are defined by (leading white space
// skipped, a sign, digits up to the first one that does not fit) but never
// depend on the process locale and never overflow: a number beyond its
// conversion's range saturates and sets *clipped (which may be null).
// On success *p moves past the number.
namespace zVariableText {

bool ReadSigned(const char** p, int64_t min, int64_t max, int64_t* out, bool* clipped);
// As the C library's unsigned conversions: "-1" is the largest value.
// max is 2^n - 1.
bool ReadUnsigned(const char** p, uint64_t max, uint64_t* out, bool* clipped);
bool ReadDouble(const char** p, double* out, bool* clipped);
bool ReadFloat(const char** p, float* out, bool* clipped);

// Numbers separated by single commas ("%ld,%ld,..." and "%g,%g"): how many
// of count numbers were read.
int ReadInt32List(const char* text, int32_t* out, int count, bool* clipped);
int ReadFloatList(const char* text, float* out, int count, bool* clipped);

// The shortest text, in the C locale, that reads back as the same value.
// ("%g" kept six digits, so every save through text or XML lost the rest.)
void FormatFloat(char* out, size_t size, double value);
void FormatFloat(char* out, size_t size, float value);

// Floating values to integers, truncated toward zero. Values beyond the
// target saturate and NaN gives 0. The unsigned forms read a negative
// value as its signed integer's bits (-1.0 gives all ones), as the
// narrower types do.
int32_t TruncToInt32(double value);
int64_t TruncToInt64(double value);
uint32_t TruncToUInt32(double value);
uint64_t TruncToUInt64(double value);
// Rounded to float; beyond its range, infinity or the largest float as
// the hardware rounds.
float ToFloat(double value);

}  // namespace zVariableText
