// The application's life: construction, start-up, the start-up choke
// point, and shutdown.
#include "qoApp.h"

#include "qoAEClasses.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bExportPresets.h"
#include "bModule.h"
#include "bPrefs.h"
#include "bStartupStatus.h"
#include "cBonjour.h"
#include "eFilePanel.h"
#include "bUpdateCheck.h"
#include "clPicture.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eOSFileExtn.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eWindowManager.h"
#include "moFiles.h"
#include "qoClockController.h"
#include "qoDocumentSession.h"
#include "qoServiceMainGlass.h"
#include "roAudioBufferGroup.h"
#include "roBufferGroup.h"
#include "roMold.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roRPCRenderer.h"
#include "roResources.h"
#include "roVeilRenderer.h"
#include "wiDevices.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zList.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr const char* kProductName = "Vantrel";
constexpr const char* kEditionCode = "106";
constexpr const char* kMakerNotice = "Copyright Tolv Software";
// The constructor hands this to Version_SetMarketing. The update check and the about box read it
// back through Version_Marketing().
constexpr const char* kMarketingVersion = "1.0.2";
// The application's own result codes.
constexpr int32_t kErrorRangeFirst = -50000;
// The range runs from its most negative end upwards. The capture codes matched in
// qoAppDevices.cpp, such as -2001, fall inside it.
constexpr int32_t kErrorRangeLast = -1000;

// Writing to a peer that went away ends that write with an error, never
// the process.
void ignore_signal(int) {}

// A missing or unreadable optional description is passed over.
constexpr const char* kOptionalDescriptions[] = {"prefs_gui.xml", "device_manager_gui.xml", "asset_manager_gui.xml",
	"edit_gui.xml", "qom_layer_gui.xml", "alias_camera_selector_gui.xml", "alias_media_selector_gui.xml",
	"transition_gui.xml", "glimova_login_dialog.xml", "glimova_settings_dialog.xml",
	"glimova_recording_meta_data_dialog.xml"};

}  // namespace

// The registry is made in the initialiser list, so it exists before Startup passes it to
// roMoldRegistry_Setup and ApplyExcludedDevices dereferences it.
qoApp::qoApp() : bApp(kPrefsFileName), fRegistry(std::make_unique<roMoldRegistry>())
{
	bModule_RegisterApplicationKeys();
	// Zeroing leaves the flags and the signal mask empty. A handler that does nothing, unlike
	// SIG_IGN, goes back to the default action in programs this process execs, so they keep the
	// usual SIGPIPE behaviour.
	struct sigaction action = {};
	action.sa_handler = ignore_signal;
	sigaction(SIGPIPE, &action, nullptr);
	zErrCodeManager::RegisterCodeRange(kErrorRangeFirst, kErrorRangeLast, "quorvel errors");
	splash_open(kProductName, kEditionCode);
	eDialog::SetApplicationIconName("vantrel_icon_pro64x64.png");
	splash_set_status(kMakerNotice, nullptr);
	bExportPresets::Default().SetFileNames("user_encoder_presets.xml", "encoder_presets.xml");
	// True only when the watch really started, because the destructor stops it on the strength of
	// this flag.
	fDeviceWatch = wiDevices::StartDeviceWatch(ObserverID()) == 0;
	// Also fills fUserLock, the descriptor the destructor closes. While another user has the
	// application, CheckDevices adds no devices.
	SetOtherUserUsingApplication(other_user_is_using_application(kSharedLockFolder, &fUserLock));
	Version_SetMarketing(kMarketingVersion);
	// The keys are looked at here and again at the head of Startup. The check can only switch
	// device loading off, so holding them at either moment is enough.
	CheckDeviceLoadKeys();
}

// Sessions left (they run on the clocks), the device watch, the engine
// objects, then the buffer groups (audio first), the buffers; the bases go
// last.
qoApp::~qoApp()
{
	fSessions.reset();
	if (fDeviceWatch)
		wiDevices::StopDeviceWatch();
	fRegistry.reset();
	fClocks.reset();
	moFiles::UnloadAddons();
	fAudioGroup.Reset();
	fVideoGroup.Reset();
	fDeviceSettings.reset();
	fBusyPixels.reset();
	// Zero is a valid descriptor, so only a negative value means there is nothing to close.
	if (fUserLock >= 0)
		::close(fUserLock);
}

void qoApp::OnAppLaunch()
{
	eCocoa::SetApplicationIconImage(Purse(), "vantrel_icon_pro.png");
	SetAppName(kProductName);
	eCocoa::ChangeInfoPlistBundleName(kProductName);
}

zString qoApp::ResourcesFolder()
{
	zString folder;
	// A null name asks for the folder itself, where the other callers in this class name an entry
	// in it.
	Resources()->GetResourcePath(nullptr, &folder, false);
	return folder;
}

// Stops the run and returns -1 on both paths, so a failing step can simply return the result of
// this call. The text is a key such as "startup_load_plugins" or the message
// check_system_requirements wrote; both go through the same lookup.
int32_t qoApp::startup_choke_point(const char* text)
{
	splash_close();
	if (text == nullptr)
		text = "";
	// The alert needs a window manager and resources. Without them the text goes to the trace
	// alone, and the application stops all the same.
	if (WindowManager() == nullptr || Purse().resources == nullptr) {
		zTrace::Default()->TraceNote("qoApp::startup_choke_point - no purse for choke message '%s'\n", text);
		StopRunning();
		return -1;
	}
	std::fprintf(stderr, "vantrel: %s\n", ePatois::Default()->Lookup(text));
	eDialogOptions options(0, "startup_fail", text);
	eDialog::AppModalAlert(Purse(), options, ObserverID());
	StopRunning();
	return -1;
}

int32_t qoApp::load_descriptions()
{
	auto load = [&](const char* name) {
		// True only when the file was found and also loaded; a missing file never reaches Phoenix.
		zString path;
		return Resources()->GetResourcePath(name, &path, false) == 0
			&& Phoenix()->Load(path, GUIVariantName()) == 0;
	};
	for (const char* name : kOptionalDescriptions)
		load(name);
	// Unlike the optional descriptions, these must load. The first failure ends the start, and
	// either of the two files gives the same message.
	if (!load("glimova_free.xml") || !load("glimova_pro.xml"))
		return startup_choke_point("startup_quorvel_xml");
	if (!load("dialogs_gui.xml"))
		return startup_choke_point("startup_dialogs_xml");
	return 0;
}

// Titles find their pictures in the resources' "graphics" folder.
void qoApp::add_title_mold()
{
	zString graphics;
	Resources()->GetResourcePath("graphics", &graphics, false);
	zList<const zString*> folders;
	// The list holds the address of the local string, so graphics has to stay alive until the mold
	// has been made from the list.
	folders.Append(&graphics);
	fRegistry->AddMold(roVeilMold_New(folders, FontManager()));
}

// Video is required and sound is not. A failed video group leaves -1 in *result and no clocks;
// failed sound falls back to a silent group and leaves *result at 0.
void qoApp::create_buffer_groups_and_clocks(int32_t* result)
{
	*result = 0;
	if (roPlatform::CreateVideoBufferGroup(fVideoGroup.Out(), 0) != 0 || !fVideoGroup
		|| fVideoGroup->Open() != 0) {
		// A group that was created but did not open is let go too, so fVideoGroup does not keep
		// one that cannot be used.
		fVideoGroup.Reset();
		*result = startup_choke_point("startup_buffergroup");
		return;
	}
	if (roPlatform::CreateAudioBufferGroup(fAudioGroup.Out()) != 0 || !fAudioGroup || fAudioGroup->Open() != 0) {
		// Without a sound device the program's sound still runs, into ALSA's
		// null plugin paced on our own clock, which needs nothing of the
		// machine's ALSA configuration: recordings and broadcasts keep the
		// sound track their preset asks for. The first main window says so,
		// without holding up the start.
		fAudioGroup = xRef<roBufferGroup>(roAudioBufferGroup::NewSilent());
		// If even the silent group fails to open, the start goes on with an empty fAudioGroup.
		if (fAudioGroup->Open() != 0)
			fAudioGroup.Reset();
		// Set however the fallback ended; TakeNoSoundNotice hands it out once.
		fNoSoundDevice = true;
	}
	splash_set_status("Initializing Media System", nullptr);
	bPrefsSection performance;
	PrefsPerformance(performance);
	int32_t rate = performance.GetPreviewFPS(30);
	// The controller takes -1 for the monitor setting, while other rates pass unchanged, so 25
	// stays 25. PrefsChanged makes the same translation, and the two must agree.
	if (rate == kPreviewFPSMonitor)
		rate = -1;
	fClocks = std::make_unique<qoClockController>(fVideoGroup.Get(), fAudioGroup.Get(), rate);
	fClocks->StartClocks(0);
	fClocks->StartPreviewClock();
}

// The pixels of a resource picture: null when it is missing or unreadable.
std::unique_ptr<zBuffer> qoApp::read_picture(const char* name, int32_t* width, int32_t* height, uint32_t* rowBytes)
{
	zString path;
	clPicture picture;
	uint32_t* pixels = nullptr;
	// The steps run from left to right and stop at the first failure. On this way out the pixels
	// were not locked, so there is nothing to unlock.
	if (Resources()->GetResourcePath(name, &path, false) != 0 || picture.ReadFromFile(path) != 0
		|| picture.LockPixels(&pixels, rowBytes) != 0)
		return nullptr;
	auto buffer = std::make_unique<zBuffer>();
	// The size comes from the row length in bytes, not from the width: 2048 bytes a row and 512
	// rows copy 1,048,576 bytes, row padding included. The copy has to be made while the pixels
	// are locked.
	const int32_t copied = buffer->SetAndCopyData(pixels, *rowBytes * uint32_t(picture.Height()), 0);
	*width = picture.Width();
	*height = picture.Height();
	// Unlocked before the copy's result is looked at, so a failed copy releases the lock as well.
	picture.UnlockPixels();
	return copied == 0 ? std::move(buffer) : nullptr;
}

// The busy picture every new session gets, and the picture a presenter
// source shows until the presenter's first screen arrives.
void qoApp::read_pictures()
{
	int32_t width = 0;
	int32_t height = 0;
	uint32_t rowBytes = 0;
	// A picture that cannot be read leaves fBusyPixels as it was and does not stop the start.
	if (std::unique_ptr<zBuffer> busy = read_picture("spinner6by4.png", &width, &height, &rowBytes))
		fBusyPixels = std::move(busy);
	std::unique_ptr<zBuffer> presenter = read_picture("lxMac512.png", &width, &height, &rowBytes);
	if (!presenter)
		return;
	xRef<roXIFactoryMold> mold(roRPCMold_Get());
	void* object = nullptr;
	// Both the result code and the pointer are tested, as the cast below relies on a non-null
	// object of the requested interface.
	if (!mold || mold->QueryInterface(kroXIRPC_Factory, &object) < 0 || object == nullptr)
		return;
	xRef<roXIRPC_Factory> factory(static_cast<roXIRPC_Factory*>(object));
	factory->SetPlaceholderPicture(presenter.get(), width, height, int32_t(rowBytes));
}

// With automatic checks on and no newer version seen, asks: once a launch,
// after the documents of the start have opened.
void qoApp::start_update_check()
{
	bPrefsSection update;
	zRecord* section = PrefsUpdate(update);
	// The tests run in this order, so with automatic checks off update_should_check is not
	// consulted.
	if (section != nullptr && update.GetUpdateAutomatic(true) && update_should_check(*section, Version_Marketing()))
		CheckForUpdate();
}

int32_t qoApp::Startup()
{
	CheckDeviceLoadKeys();
	bModule_RegisterApplicationKeys();
	bApp::Startup();
	roResources::SetFolder(ResourcesFolder());
	if (std::unique_ptr<eOSFileExtn> registrar{eOSFileExtn::Factory()})
		registrar->AssociateToApp(kProductName, "Document", ".hqtz");
	GetPrefs();
	SavePrefs();
	zRecord service;
	// Without a stored group the service settings stay as they are. With one, the current settings
	// are passed in along with the stored record.
	if (GetPrefsGroup(kServicePrefsGroup, service) == 0)
		SetServiceSettings(service_settings_from_prefs(service, ServiceSettings()));
	zString plugins;
	Resources()->GetPluginPath(&plugins);
	// Plugins are loaded before the addons, the mold registry and the system check, which all work
	// from Plugins().
	if (LoadRukPlugins(plugins) != 0)
		return startup_choke_point("startup_load_plugins");
	// load_descriptions has already gone through the choke point, so only the code is passed on; a
	// second call would raise a second alert.
	if (load_descriptions() != 0)
		return -1;
	install_glass_makers();
	moFiles::LoadAddons(*Plugins());
	roMoldRegistry_Setup(Plugins(), fRegistry.get(), !IsOtherUserUsingApplication());
	// PrefsChanged does not pass on the excluded devices, so they are applied here and later by
	// cmd_exclude_devices_changed.
	ApplyExcludedDevices();
	LoadFontTable("veil_fonts.xml");
	LoadFontTable("glimova_fonts.xml");
	LoadIconGroups("glimova_icons.xml");
	add_title_mold();
	zString message;
	if (check_system_requirements(message, *Plugins()) != 0)
		return startup_choke_point(message);
	if (bExportPresets::Default().Load(ResourcesFolder(), true) != 0)
		return startup_choke_point("startup_export_xml");
	int32_t result = 0;
	create_buffer_groups_and_clocks(&result);
	if (result != 0)
		return result;
	fSessions = std::make_unique<std::vector<std::unique_ptr<qoDocumentSession>>>();
	zRecord windows;
	if (GetPrefsGroup(kWindowInformation, windows) == 0)
		WindowManager()->AppendWindowClassInfo(windows);
	// The clocks exist by now, so the frame rate reaches them. The session list is still empty, so
	// ApplyDeviceSettings returns at once.
	PrefsChanged();
	read_pictures();
	fAutoLiveInverted = false;
	// A step above may have ended the run without returning an error, and that counts as a failed
	// start.
	return IsRunning() ? 0 : -1;
}

void qoApp::Scripting_Startup()
{
	if (WindowManager() != nullptr)
		install_scripting_classes(*this);
}

// Only the presenter this application started is quit, by its process.
void qoApp::Scripting_Shutdown()
{
	qoServiceMainGlass::QuitPresenter();
}

int32_t qoApp::Shutdown()
{
	// With sessions still open, both are left to the destructor, which lets the sessions go before
	// the video group.
	if (fSessions && fSessions->empty()) {
		fVideoGroup.Reset();
		fSessions.reset();
	}
	if (WindowManager() != nullptr) {
		zRecord windows;
		for (const uint32_t windowClass : kSavedWindowClasses) {
			zRecord ofClass;
			WindowManager()->GetWindowClassInfo(ofClass, {int32_t(windowClass)});
			// RemoveChild detaches the record and AddChild passes it on, so nothing is copied.
			// Taking child 0 each time keeps the order within a class. Startup reads the same
			// group back.
			while (ofClass.ChildCount() > 0)
				windows.AddChild(ofClass.RemoveChild(0), zRecord::kAppend);
		}
		SetPrefsGroup(kWindowInformation, windows);
	}
	return eApp::Shutdown();
}

void qoApp::AddSession(std::unique_ptr<qoDocumentSession> session)
{
	// Shutdown can have let the list go, and before Startup there is none, so it is made on
	// demand.
	if (!fSessions)
		fSessions = std::make_unique<std::vector<std::unique_ptr<qoDocumentSession>>>();
	fSessions->push_back(std::move(session));
}

// Gives ownership back to the caller, or null when the session is not in the list. The others keep
// their order.
std::unique_ptr<qoDocumentSession> qoApp::RemoveSession(qoDocumentSession* session)
{
	if (!fSessions)
		return nullptr;
	for (auto it = fSessions->begin(); it != fSessions->end(); ++it) {
		if (it->get() == session) {
			// Moved out before the erase, which would otherwise destroy the session together with
			// its element.
			std::unique_ptr<qoDocumentSession> out = std::move(*it);
			fSessions->erase(it);
			return out;
		}
	}
	return nullptr;
}
