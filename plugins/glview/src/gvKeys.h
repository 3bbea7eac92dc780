#pragma once
#include "zStringID.h"

// The video view's own attributes, beside the framework's vocabulary
// (eRukVocabulary.h) for what it writes: 'trkB', 'trkP', 'trkE', 'mods'
// and 'dclk'.
constexpr zVarID kGvShadow = 'shdT';                      // "shadow", default true
constexpr const char* kGvShadowName = "shadow";
constexpr const char* kGvCpuPreview = "cpu_preview";      // default false
