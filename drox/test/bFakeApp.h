/*
 * Puts a minimal application behind bAppInterface so that library code asking for preferences
 * finds the record a test has filled in. The constructor installs the object and the destructor
 * uninstalls it, so it must outlive the code that uses it, and only one should exist at a time.
 * The other calls do nothing or answer with a fixed value.
 */
#pragma once
#include <cstdlib>

#include "bAppInterface.h"
#include "bPrefs.h"
#include "zRecord.h"

// An application that only keeps a preferences record in memory, installed
// for the object's life: what the document library reads of the
// application's preferences comes from fPrefs.
class bFakeApp : public bAppInterface {
public:
	bFakeApp() { Install(this); }
	~bFakeApp() override { Install(nullptr); }
	// Destroying a copy would uninstall the application while the first object was still in use.
	bFakeApp(const bFakeApp&) = delete;
	bFakeApp& operator=(const bFakeApp&) = delete;

	int32_t OpenDocumentation(const char*, const char*) override { return -1; }
	// The result is a reference, so there is no null to return; a test that gets here stops at
	// once.
	ePurse& GetPurse() override { std::abort(); }
	ePhoenix* GetPhoenix() override { return nullptr; }
	void ForceAppModal_Begin() override {}
	void ForceAppModal_End() override {}
	int32_t GetPrefsGroup(const char*, zRecord&) override { return -1; }
	void SetPrefsGroup(const char*, const zRecord&) override {}
	int32_t OpenWindowForGlass(const char*, const char*, eGlass*, int32_t) override { return -1; }
	const char* Version_Current() override { return ""; }
	bool IsNewVersionAvailable() override { return false; }
	void SetUpdateNoticeShown() override {}
	zRecord* PrefsGeneral(bPrefsSection& out) override { return bPrefs(fPrefs).General(out); }
	zRecord* PrefsPerformance(bPrefsSection& out) override { return bPrefs(fPrefs).Performance(out); }
	zRecord* PrefsAdvanced(bPrefsSection& out) override { return bPrefs(fPrefs).Advanced(out); }
	zRecord* PrefsUpdate(bPrefsSection& out) override { return bPrefs(fPrefs).Update(out); }
	zRecord* PrefsMRU(bPrefsSection& out) override { return bPrefs(fPrefs).MRU(out); }
	void SavePrefs() override {}
	void CheckForUpdate() override {}
	// Sets the status to 0 and returns that same 0; the pointer must not be null.
	int32_t UpdateCheckStatus(uint32_t* status) override { return *status = 0; }
	void UpdateCheckAddObserver(int32_t) override {}
	void UploadDebugLog() override {}
	int32_t LogUploadStatus(uint32_t* status) override { return *status = 0; }
	void LogUploadAddObserver(int32_t) override {}
	void GenerateDetailedTraceLogData() override {}

	zRecord fPrefs;
};
