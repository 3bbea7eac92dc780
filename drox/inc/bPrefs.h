#pragma once
#include "zRecord.h"

// The application's preference sections that documents and sessions read,
// as they stand until the application shell keeps them in its files:
// copies in and out of memory, safe from any thread.
namespace bPrefs {

constexpr zVarID kOutputAspectRatio = 'vpAR';  // General: a type, -1 when missing
constexpr zVarID kPreviewRate = 'vpPP';        // Performance: 30 by default, 'mon.' for the display's

zRecord General();
void SetGeneral(const zRecord& section);
zRecord Performance();
void SetPerformance(const zRecord& section);

}  // namespace bPrefs
