#pragma once
#include <string>
#include <vector>

// The movie formats "Kite" and "Lark", whose movies build preset pages,
// loaded once per process.
void qoLoadPageFormats();

// What the formats noted since the last call ("Kite:GetRukViewInterface 14").
std::vector<std::string> qoTakeFormatNotes();
