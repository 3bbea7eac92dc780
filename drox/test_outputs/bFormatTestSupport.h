#pragma once
#include <string>
#include <vector>

#include "bGuiHooks.h"

// The movie formats the presets and outputs are tested on, loaded once
// per process: the fake formats "Quill" and "Raven" (with export
// settings), "Plain" (without), and the real "QuickTime" plug-in.
void bLoadTestFormats();

// What the fake formats noted so far ("QuillFormat:GetDefaultDestinationSettings"),
// and forgetting it.
std::vector<std::string> bFormatNotes();
void bClearFormatNotes();

// GUI hooks whose texts are the application's English localisation file
// of the outputs, plus any the test adds; installed for its life.
class bTextHooks : public bGuiHooks {
public:
	bTextHooks();
	~bTextHooks() override;
	bTextHooks(const bTextHooks&) = delete;
	bTextHooks& operator=(const bTextHooks&) = delete;

	void Set(const char* key, const char* text);
	zString Lookup(const char* key) override;
	bool Has(const char* key) const;

private:
	std::vector<std::pair<std::string, std::string>> fTexts;
};
