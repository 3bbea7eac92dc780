/*
 * Ties the GUI library to the running application: it installs itself and a hooks object as the
 * current instances, owns the preferences record, keeps the window menu's list of open windows,
 * and starts the update check and the log upload. Work for the main thread is queued in the hooks
 * object and announced with a record; that record and the replies of both requests arrive in
 * HandleMessage. Preferences are loaded on first use, and the section getters give access to that
 * one record, so a change reaches the disk only through SavePrefs.
 */
#include "bApp.h"

#include <sys/utsname.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "bCPUMonitor.h"
#include "bGuiHooks.h"
#include "bLogUploader.h"
#include "bPrefs.h"
#include "bUpdateCheck.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePrefs.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "qoCommandTarget.h"
#include "qoPrefs.h"
#include "roOGLOutputView.h"
#include "zFileStream.h"
#include "zFormat.h"
#include "zOS.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

// The length must match the prefix: it is both how much starts_with_show_window compares and where
// HandleCommand begins to read the window's number.
constexpr size_t kShowWindowLength = 16;  // strlen(bApp::kShowWindowCommand)
constexpr char kWindowMenuName[] = "window";

// The library's way to the framework while the application runs.
class AppGuiHooks : public bGuiHooks {
public:
	explicit AppGuiHooks(bApp& app) : fApp(app) {}

	zString Lookup(const char* key) override
	{
		// A null from the lookup becomes an empty string, so callers need no test for a missing
		// text.
		const char* text = ePatois::Default()->Lookup(key);
		return zString(text != nullptr ? text : "");
	}
	void AddMenuItem(zRecord* menu, const char* title, bool checked) override
	{
		if (menu != nullptr)
			eMenuRecord(*menu).Item_Add(title != nullptr ? title : "", checked, "", nullptr, zRecord::kAppend);
	}
	void AppModalAlert(const char* messageKey, const char* secondKey) override
	{
		eDialogOptions options(0, messageKey, secondKey);
		eDialog::AppModalAlert(fApp.Purse(), options, fApp.ObserverID());
	}
	// The work waits in the queue; a record wakes the application, whose
	// delivery on the main thread runs all that waits. When no record can
	// be posted the work is taken back, unless a delivery already took it:
	// false means it never runs.
	bool PostToMainThread(std::function<void()> work) override
	{
		// The ticket identifies this one piece of work. Function objects can't be compared, so the
		// number is what lets a failed post find its own entry again.
		uint64_t ticket = 0;
		{
			// The work is queued before the record is posted, so a delivery can't arrive ahead of
			// it. The lock is dropped before posting, since a delivery takes the same lock.
			std::lock_guard<std::mutex> hold(fLock);
			ticket = ++fLastTicket;
			fWork.emplace_back(ticket, std::move(work));
		}
		auto* note = new zRecord();
		note->SetUInt32(kVarWhat, bApp::kWhatPostedWork);
		if (zObserverHandler::PostNotification(fApp.ObserverID(), note) == 0)
			return true;
		std::lock_guard<std::mutex> hold(fLock);
		// Nothing erased means a delivery for an earlier post took this work along, so it counts
		// as posted. With tickets 4 and 5 waiting, the record of 4 takes both; if the post of 5
		// then fails, no entry 5 is found and the result is true. Had 5 still been waiting, one
		// entry would go and the result be false.
		return std::erase_if(fWork, [ticket](const Posted& each) { return each.first == ticket; }) == 0;
	}
	// Main thread.
	void RunPosted()
	{
		// The whole queue is swapped out and run without the lock, in posting order, so work may
		// itself call PostToMainThread without a deadlock. What it adds waits for the next
		// delivery. A record whose work went with an earlier one finds the queue empty and does
		// nothing.
		std::deque<Posted> work;
		{
			std::lock_guard<std::mutex> hold(fLock);
			work.swap(fWork);
		}
		for (const Posted& each : work)
			each.second();
	}

private:
	using Posted = std::pair<uint64_t, std::function<void()>>;

	bApp& fApp;
	std::mutex fLock;
	uint64_t fLastTicket = 0;  // guarded by fLock
	std::deque<Posted> fWork;  // guarded by fLock
};

bool starts_with_show_window(const char* command)
{
	// Only the prefix is compared, so the number behind it may be anything or absent. A null
	// command is no match.
	return command != nullptr && std::strncmp(command, bApp::kShowWindowCommand, kShowWindowLength) == 0;
}

// The system's own name for itself, from os-release: PRETTY_NAME.
zString os_release_name()
{
	// The first file that opens decides, even when it has no such line; the second is tried only
	// when the first can't be opened. The name stays empty when neither gives one.
	zString name;
	for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
		FILE* file = zFileStream::os_fopen(path, "r");
		if (file == nullptr)
			continue;
		char line[512];
		while (std::fgets(line, sizeof(line), file) != nullptr) {
			if (std::strncmp(line, "PRETTY_NAME=", 12) != 0)
				continue;
			std::string value(line + 12);
			// The line break and closing quote come off the end, then one opening quote off the
			// front: "Some System 12" in quotes with a newline becomes Some System 12. A value
			// written without quotes passes through the same steps unchanged but for its newline.
			while (!value.empty() && (value.back() == '\n' || value.back() == '"'))
				value.pop_back();
			if (!value.empty() && value.front() == '"')
				value.erase(0, 1);
			name = value.c_str();
			break;
		}
		std::fclose(file);
		return name;
	}
	return name;
}

}  // namespace

bApp::bApp(const char* prefsFileName)
	: fPrefsFileName(prefsFileName != nullptr ? prefsFileName : ""), fGuiHooks(std::make_unique<AppGuiHooks>(*this))
{
	// Default settings create the update checker and the log uploader right away, so the methods
	// below can use both without a null test.
	SetServiceSettings(qoServiceSettings());
	bAppInterface::Install(this);
	bGuiHooks::Install(fGuiHooks.get());
}

bApp::~bApp()
{
	// Each installed pointer is cleared only while it is still this object's own, so an instance
	// installed later stays in place.
	if (&bGuiHooks::Current() == fGuiHooks.get())
		bGuiHooks::Install(nullptr);
	if (bAppInterface::Current() == this)
		bAppInterface::Install(nullptr);
}

int32_t bApp::Startup()
{
	if (zTrace::IsFirstTime())
		GenerateDetailedTraceLogData();
	return 0;
}

bool bApp::HandleCommand(const char* command)
{
	// Any command with the prefix counts as handled, even when no number follows or there is no
	// window manager; false is left for commands that belong to someone else.
	if (!starts_with_show_window(command))
		return false;
	int windowID = 0;
	if (std::sscanf(command + kShowWindowLength, "%d", &windowID) == 1 && WindowManager() != nullptr)
		WindowManager()->MakeWindowForemost(windowID);
	return true;
}

void bApp::Menu_RebuildItem(zRecord& item, const char* name, const char* command)
{
	if (name != nullptr && std::strcmp(name, kWindowMenuName) == 0)
		rebuild_window_list(item);
	// Entries of the window list are enabled here, by their command, whichever menu they are in.
	if (starts_with_show_window(command))
		eMenuRecord(item).SetDimmed(false);
}

// The list of windows ends the menu: the old one goes from its first item
// on, and each open window gets an item, the foremost checked.
void bApp::rebuild_window_list(zRecord& menu)
{
	eMenuRecord record(menu);
	// The first item with the show-window prefix marks where the list begins. Removal runs from
	// the last child back to it, so the index stays valid: with five items and the first match at
	// 3, items 4 and 3 go and three remain. Anything placed behind the list goes too. Without a
	// match nothing is removed and the windows are appended to the menu as it is.
	for (int32_t i = 0; i < menu.ChildCount(); i++) {
		if (!starts_with_show_window(record.Item_Command(i, nullptr)))
			continue;
		while (menu.ChildCount() > i)
			delete menu.RemoveChild(uint32_t(menu.ChildCount() - 1));
		break;
	}
	// By now the old list is gone, so without a manager or a count the menu is left with no window
	// entries.
	eWindowManager* manager = WindowManager();
	int32_t count = 0;
	if (manager == nullptr || manager->Hiero_WindowCount(count) != 0)
		return;
	for (int32_t i = 0; i < count; i++) {
		eWindow* window = nullptr;
		if (manager->Hiero_WindowByIndex(&window, i) != 0 || window == nullptr)
			continue;
		zString title;
		window->WindowTitle(&title);
		zString command;
		// The window's ID follows the prefix directly, the form HandleCommand reads back: window 7
		// gets the prefix and then 7.
		command.sprintf("%s%ld", kShowWindowCommand, long(window->WindowID()));
		record.Item_Add(title.String(), manager->IsWindowForemost(window->WindowID()), command.String(), nullptr,
			zRecord::kAppend);
	}
}

void bApp::ForceAppModal_Begin()
{
	if (WindowManager() != nullptr)
		WindowManager()->ForceAppModal_Begin();
}

void bApp::ForceAppModal_End()
{
	if (WindowManager() != nullptr)
		WindowManager()->ForceAppModal_End();
}

zRecord* bApp::GetPrefs()
{
	// The file is read on the first call only; later calls return the same record, which this
	// object owns. Callers must not delete it.
	if (fPrefs == nullptr) {
		fPrefs = std::make_unique<zRecord>();
		// A missing or unreadable file leaves the record empty: every
		// setting reads as its default and the first save writes a new file.
		ePrefs::LoadPrefs(kUserDomain, *fPrefs, fPrefsFileName.String());
	}
	return fPrefs.get();
}

int32_t bApp::GetPrefsGroup(const char* name, zRecord& out)
{
	return ePrefs::GetGroup(*GetPrefs(), name, out);
}

void bApp::SetPrefsGroup(const char* name, const zRecord& group)
{
	ePrefs::SetGroup(*GetPrefs(), name, group);
	SavePrefs();
	// While the application quits, the group is still saved but PrefsChanged is not called.
	if (!IsQuitInProgress())
		PrefsChanged();
}

// A section works on the live record, not on a copy: AddRecentFile changes its section and then
// saves fPrefs without putting anything back.
zRecord* bApp::PrefsGeneral(bPrefsSection& out) { return qoPrefs(*GetPrefs()).General(out); }
zRecord* bApp::PrefsPerformance(bPrefsSection& out) { return qoPrefs(*GetPrefs()).Performance(out); }
zRecord* bApp::PrefsAdvanced(bPrefsSection& out) { return qoPrefs(*GetPrefs()).Advanced(out); }
zRecord* bApp::PrefsUpdate(bPrefsSection& out) { return qoPrefs(*GetPrefs()).Update(out); }
zRecord* bApp::PrefsMRU(bPrefsSection& out) { return qoPrefs(*GetPrefs()).MRU(out); }

void bApp::SavePrefs()
{
	// No record means nobody has asked for a setting yet, so there is nothing to write. A failed
	// save goes to the trace log only; callers are not told.
	if (fPrefs == nullptr)
		return;
	if (const int32_t err = ePrefs::SavePrefs(kUserDomain, *fPrefs, fPrefsFileName.String()); err != 0)
		zTrace::Default()->TraceNote("bApp: preferences \"%s\" not saved (%d)\n", fPrefsFileName.String(), err);
}

void bApp::AddRecentFile(const char* path)
{
	bPrefsSection mru;
	PrefsMRU(mru);
	mru.AddMRUFile(path, kMaxRecentFiles);
	SavePrefs();
	PrefsChanged();
}

void bApp::RemoveRecentFile(const char* path)
{
	bPrefsSection mru;
	PrefsMRU(mru);
	mru.RemoveMRUFile(path);
	SavePrefs();
	PrefsChanged();
}

bool bApp::IsNewVersionAvailable()
{
	// Once the notice has been shown the answer stays false. Otherwise it comes from the version
	// stored by the last good reply, with no request made here.
	if (fUpdateNoticeShown)
		return false;
	bPrefsSection update;
	const zRecord* section = PrefsUpdate(update);
	return section != nullptr && update_is_available(*section, Version_Marketing());
}

void bApp::SetServiceSettings(const qoServiceSettings& settings)
{
	fServiceSettings = settings;
	// Replacing the two objects destroys the old ones, whose destructors stop a request still
	// running. Their status and observers are lost with them.
	fUpdateChecker = std::make_unique<bUpdateChecker>(settings);
	fLogUploader = std::make_unique<bLogUploader>(settings);
}

void bApp::CheckForUpdate()
{
	zRecord replyTemplate;
	// This number brings the reply back to the matching branch of HandleMessage. While a check is
	// running, Start returns at once and the template is not used.
	replyTemplate.SetUInt32(kVarWhat, kWhatUpdateChecked);
	fUpdateChecker->Start(ProductId(), Version_Marketing(), ObserverID(), replyTemplate);
}

void bApp::UpdateCheckAddObserver(int32_t observerID)
{
	// An observer can join only a running request, so this has an effect after CheckForUpdate and
	// before its reply is handled.
	fUpdateChecker->AddObserver(observerID);
}

int32_t bApp::UpdateCheckStatus(uint32_t* status)
{
	return fUpdateChecker->Status(status);
}

void bApp::UploadDebugLog()
{
	zRecord replyTemplate;
	replyTemplate.SetUInt32(kVarWhat, kWhatLogUploaded);
	fLogUploader->Start(ProductId(), Version_Current(), ObserverID(), replyTemplate);
}

void bApp::LogUploadAddObserver(int32_t observerID)
{
	fLogUploader->AddObserver(observerID);
}

int32_t bApp::LogUploadStatus(uint32_t* status)
{
	return fLogUploader->Status(status);
}

// The replies of the update check and the log upload end their requests
// here; the latest version seen is kept in the preferences.
void bApp::HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	// The reply travels as the first child of the template record given to Start. Posted work
	// carries none, which is why its branch doesn't ask for one.
	const zRecord* reply = message != nullptr ? message->Child(0) : nullptr;
	if (what == kWhatUpdateChecked && reply != nullptr) {
		bPrefsSection update;
		zRecord* section = PrefsUpdate(update);
		// OnReply is true only when it stored a new version, so a failed check writes no file. It
		// also ends the request, which lets the next check start.
		if (section != nullptr && fUpdateChecker->OnReply(*reply, *section))
			SavePrefs();
	} else if (what == kWhatLogUploaded && reply != nullptr) {
		fLogUploader->OnReply(*reply);
	} else if (what == kWhatPostedWork) {
		// The cast holds because the constructor makes fGuiHooks as an AppGuiHooks.
		static_cast<AppGuiHooks*>(fGuiHooks.get())->RunPosted();
	}
	eApp::HandleMessage(what, message, newValues, oldValues);
}

void bApp::GenerateDetailedTraceLogData()
{
	Z_TRACE_METHOD("GenerateDetailedTraceLogData");
	zTrace* trace = zTrace::Default();
	zString line;
	trace->TraceNote("%s", zOS::GetDetailedOSVersion(line));
	// Each optional line is left out when its source gives nothing, so the log never shows empty
	// values.
	if (struct utsname names; uname(&names) == 0)
		trace->TraceNote("Kernel: %s %s %s\n", names.sysname, names.release, names.machine);
	const zString system = os_release_name();
	if (system.Length() > 0)
		trace->TraceNote("System: %s\n", system.String());
	trace->TraceNote("FFmpeg: %s\n", av_version_info());
	if (int32_t mhz = 0; cpu_speed_mhz(&mhz) == 0)
		trace->TraceNote("CPU MHz=%ld\n", long(mhz));
}

bool bApp::CheckFeatureRequirements(const zRecord* record, zString& title, zString& text, const char* featureKey,
	uint32_t flags)
{
	// A requirement counts only when its flag is set. For shaders, a null record or one without
	// the entry counts as not having them.
	const bool osUnmet = (flags & kNeedsRecentOS) != 0 && !zOS::IsVersionOrLater(zOS::kTiger);
	const bool gpuUnmet = (flags & kNeedsFragmentShaders) != 0 &&
		(record == nullptr || !record->AsBool(roOGLOutputView::kHasFragment, false));
	if (!osUnmet && !gpuUnmet)
		return true;
	// These keys serve the case where only the shaders are missing; the branches below replace
	// them when the system is too old, alone or as well. The feature's name goes into the title
	// only, and title and text are left alone when the result is true.
	const char* firstKey = "feature_needs_coreimage1";
	const char* secondKey = "feature_needs_coreimage2";
	if (osUnmet && gpuUnmet) {
		firstKey = "feature_needs_tiger_coreimage1";
		secondKey = "feature_needs_tiger_coreimage2";
	} else if (osUnmet) {
		firstKey = "feature_needs_tiger1";
		secondKey = "feature_needs_tiger2";
	}
	ePatois* patois = ePatois::Default();
	const char* feature = featureKey != nullptr ? patois->Lookup(featureKey) : "";
	title = zFormatChecked(patois->Lookup(firstKey), { feature });
	text = patois->Lookup(secondKey);
	return false;
}

bool bApp::CheckFeature(const zRecord* record, const char* featureKey, uint32_t flags)
{
	zString title;
	zString text;
	if (CheckFeatureRequirements(record, title, text, featureKey, flags))
		return true;
	eDialogOptions options(0, title.String(), text.String());
	eDialog::AppModalAlert(Purse(), options, ObserverID());
	return false;
}
