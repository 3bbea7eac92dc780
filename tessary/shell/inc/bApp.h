#pragma once
#include <cstdint>
#include <memory>

#include "bAppInterface.h"
#include "eApp.h"
#include "qoServiceSettings.h"
#include "zString.h"

class bGuiHooks;
class bLogUploader;
class bPrefsSection;
class bUpdateChecker;
class qoCommandTarget;
class zRecord;

// The application base of the document library: between the framework's
// application object and the application. It keeps the preferences record
// (loaded on first use from the user's preferences file, saved after every
// change) with its sections and groups, the recent files, the window list
// of the "window" menu and its "cmd_show_window_<id>" commands, the check
// of a feature's system needs with its alert, the update notice and the
// detailed system block of the trace log. It installs itself as the
// library's bAppInterface and the GUI hooks (texts from the language
// tables, menu items, the application-modal alert) for its life.
//
// Main thread, as the framework's application object.
class bApp : public eApp, public bAppInterface {
public:
	static constexpr const char* kShowWindowCommand = "cmd_show_window_";
	static constexpr int32_t kMaxRecentFiles = 15;
	// Flags of CheckFeatureRequirements.
	static constexpr uint32_t kNeedsRecentOS = 1;
	static constexpr uint32_t kNeedsFragmentShaders = 2;
	// The 'what' of the replies of the update check and the log upload.
	static constexpr uint32_t kWhatUpdateChecked = 'whVC';
	static constexpr uint32_t kWhatLogUploaded = 'whLU';
	static constexpr uint32_t kWhatPostedWork = 'whPW';  // work posted through the GUI hooks

	// The preferences file's name in the user's preferences folder.
	explicit bApp(const char* prefsFileName);
	~bApp() override;

	// eApp
	int32_t Startup() override;
	bool HandleCommand(const char* command) override;
	void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

	// bAppInterface: the framework and preferences services.
	void ForceAppModal_Begin() override;
	void ForceAppModal_End() override;
	int32_t GetPrefsGroup(const char* name, zRecord& out) override;
	void SetPrefsGroup(const char* name, const zRecord& group) override;
	zRecord* PrefsGeneral(bPrefsSection& out) override;
	zRecord* PrefsPerformance(bPrefsSection& out) override;
	zRecord* PrefsAdvanced(bPrefsSection& out) override;
	zRecord* PrefsUpdate(bPrefsSection& out) override;
	zRecord* PrefsMRU(bPrefsSection& out) override;
	// Writes the record when it was loaded; a failure goes to the trace.
	void SavePrefs() override;
	const char* Version_Current() override { return eApp::Version_Current(); }
	// False once the notice was shown; else whether automatic checks are
	// on and the last check saw a version newer than the marketing one.
	bool IsNewVersionAvailable() override;
	void SetUpdateNoticeShown() override { fUpdateNoticeShown = true; }
	// The update check and the log upload run one request each at a time
	// in the background; their replies come back to HandleMessage.
	void CheckForUpdate() override;
	int32_t UpdateCheckStatus(uint32_t* status) override;
	void UpdateCheckAddObserver(int32_t observerID) override;
	void UploadDebugLog() override;
	int32_t LogUploadStatus(uint32_t* status) override;
	void LogUploadAddObserver(int32_t observerID) override;
	// The system, its processors and the media libraries, as one method
	// block of the trace log.
	void GenerateDetailedTraceLogData() override;

	// Where the update check and the log upload go (the maker's servers
	// over https unless changed); not while a request runs.
	void SetServiceSettings(const qoServiceSettings& settings);
	const qoServiceSettings& ServiceSettings() const { return fServiceSettings; }

	// The product's identifier for the update check and the log upload.
	virtual const char* ProductId() = 0;
	// Re-applies every preference to the running objects.
	virtual void PrefsChanged() = 0;

	// The record, loaded once from the file (empty when it cannot be
	// read); owned here.
	zRecord* GetPrefs();
	// Adds or removes a recent file, saves and re-applies the preferences.
	void AddRecentFile(const char* path);
	void RemoveRecentFile(const char* path);

	// Whether the system meets a feature's needs (the flags above; the
	// record answers "ro:has_fragment" for the shaders). When it does not,
	// the title (the translated "needs" text, with the feature's own
	// translated name for its "%s") and the explanation are filled.
	static bool CheckFeatureRequirements(const zRecord* record, zString& title, zString& text, const char* featureKey,
		uint32_t flags);
	// The same, with an application-modal alert when the needs are unmet.
	bool CheckFeature(const zRecord* record, const char* featureKey, uint32_t flags);

	// The scriptable classes' command target: none in this system.
	qoCommandTarget* CommandTarget() const { return fCommandTarget.get(); }

private:
	void rebuild_window_list(zRecord& menu);

	zString fPrefsFileName;
	std::unique_ptr<zRecord> fPrefs;  // null until first asked for
	bool fUpdateNoticeShown = false;
	qoServiceSettings fServiceSettings;
	std::unique_ptr<bUpdateChecker> fUpdateChecker;
	std::unique_ptr<bLogUploader> fLogUploader;
	std::unique_ptr<bGuiHooks> fGuiHooks;
	std::unique_ptr<qoCommandTarget> fCommandTarget;
};
