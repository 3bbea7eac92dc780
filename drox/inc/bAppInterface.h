#pragma once
#include <cstdint>

class bPrefsSection;
class eGlass;
class ePhoenix;
class zRecord;
struct ePurse;

// What the document library asks of the application: its preferences
// (the sections by handle, the groups by copy), its version and update
// state, the background update check and log upload, and the few GUI
// services library windows need. The application object implements it
// and installs itself for its whole run; library code reaches it through
// Current().
//
// Everything is main-thread only, as the preferences record is; Current
// itself may be read from any thread.
class bAppInterface {
public:
	virtual ~bAppInterface() = default;

	// Opens the page "<topic>_<page>.html" of the documentation: 0 or -1.
	virtual int32_t OpenDocumentation(const char* topic, const char* page) = 0;
	virtual ePurse& GetPurse() = 0;
	virtual ePhoenix* GetPhoenix() = 0;
	virtual void ForceAppModal_Begin() = 0;
	virtual void ForceAppModal_End() = 0;
	// A copy of the preferences group of that name: 0, or -1 (out empty).
	virtual int32_t GetPrefsGroup(const char* name, zRecord& out) = 0;
	// Stores a copy of the group, saves, and re-applies the preferences
	// unless the application is quitting.
	virtual void SetPrefsGroup(const char* name, const zRecord& group) = 0;
	// A window from its description with the glass embedded (taken): 0, or
	// -1 when the window cannot be made.
	virtual int32_t OpenWindowForGlass(const char* windowName, const char* guiName, eGlass* glass,
		int32_t parentID) = 0;
	virtual const char* Version_Current() = 0;
	virtual bool IsNewVersionAvailable() = 0;
	virtual void SetUpdateNoticeShown() = 0;
	// Each fills the handle with its section of the application's record,
	// made when missing, and answers the section.
	virtual zRecord* PrefsGeneral(bPrefsSection& out) = 0;
	virtual zRecord* PrefsPerformance(bPrefsSection& out) = 0;
	virtual zRecord* PrefsAdvanced(bPrefsSection& out) = 0;
	virtual zRecord* PrefsUpdate(bPrefsSection& out) = 0;
	virtual zRecord* PrefsMRU(bPrefsSection& out) = 0;
	virtual void SavePrefs() = 0;
	virtual void CheckForUpdate() = 0;
	// The status word (1 running, 2 replied, 4 failed): the last error.
	virtual int32_t UpdateCheckStatus(uint32_t* status) = 0;
	virtual void UpdateCheckAddObserver(int32_t observerID) = 0;
	virtual void UploadDebugLog() = 0;
	virtual int32_t LogUploadStatus(uint32_t* status) = 0;
	virtual void LogUploadAddObserver(int32_t observerID) = 0;
	virtual void GenerateDetailedTraceLogData() = 0;

	// The application that runs (not owned), or null: library code then
	// reads every preference as its default. Install belongs to the
	// application's construction and destruction; null takes it away.
	static void Install(bAppInterface* app);
	static bAppInterface* Current();
};
