#pragma once
#include <cstdint>
#include <string>

class eGlass;
class zRecord;

// Popups of a glass's views by name, through the widget's popup interface.
// The caller holds the write lock (read lock for reading). A missing view
// or interface does nothing and reads as nothing.

// Fills the popup from the menu and selects the index without notifying.
void mgFillPopup(eGlass& glass, const char* name, const zRecord& menu, int32_t selected);
void mgSelectPopup(eGlass& glass, const char* name, int32_t selected);
// A copy of the popup's current item; false when it has none.
bool mgCurrentPopupItem(eGlass& glass, const char* name, zRecord& out);
std::string mgCurrentPopupCommand(eGlass& glass, const char* name);
// The text of a view as a number, 0 when it is none.
int32_t mgTextAsInt32(eGlass& glass, const char* name);
void mgSetText(eGlass& glass, const char* name, const char* text);
