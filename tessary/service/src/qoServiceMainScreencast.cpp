#include <cstring>
#include <memory>
#include <string>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bShotModel.h"
#include "eDialogOptions.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoAppInterface.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoServiceMainGlass.h"
#include "qoServiceScreencast.h"
#include "qoSettingsStore.h"
#include "qoShotFactory.h"
#include "zQuonStrings.h"

// The screencast: the presenter started from our resources when it does
// not answer, its menus as the popup of "glimova_add_screencast", and the
// operator's choice sent back to it. Every exchange with the presenter,
// and the presenter's start after a check that failed, runs on a thread of
// its own and answers the window on the main thread; a window that closes
// first stops the exchange, which then answers no one.

namespace {

constexpr const char* kScreencastView = "glimova_add_screencast";
constexpr const char* kScreencastName = "Screencast";
constexpr uint32_t kLaunchCheck = 'prLc';   // the check before a launch
constexpr uint32_t kPopupCheck = 'prPc';    // the check before a popup: then its menus
constexpr uint32_t kMenusAnswer = 'prMn';
constexpr uint32_t kSourceAnswer = 'prSs';
constexpr uint32_t kScreencastAlert = 'scrA';
constexpr double kLaunchCheckSeconds = 1.0;
constexpr double kMenusSeconds = 3.0;
constexpr int32_t kQuitMillis = 2000;

}  // namespace

qoPresenterProcess& qoServiceMainGlass::PresenterProcess()
{
	static qoPresenterProcess process;
	return process;
}

void qoServiceMainGlass::SetPresenterSettings(const qoPresenterSettings& settings)
{
	fPresenter = std::make_unique<qoPresenterSettings>(settings);
}

bool qoServiceMainGlass::QuitPresenter()
{
	return PresenterProcess().Quit(kQuitMillis);
}

const qoPresenterSettings& qoServiceMainGlass::presenter_settings()
{
	if (!fPresenter)
		fPresenter = std::make_unique<qoPresenterSettings>();
	return *fPresenter;
}

void qoServiceMainGlass::start_presenter_call(std::unique_ptr<qoPresenterCall>& slot, uint32_t what, double seconds,
	const char* method, const zRecord* parameter, qoPresenterLaunch launch)
{
	slot = std::make_unique<qoPresenterCall>();
	zRecord answer;
	answer.SetUInt32(kVarWhat, what);
	slot->Start(presenter_settings(), seconds, method, parameter, SashObserverID(), answer, std::move(launch));
}

// The presenter's start from the resources, for a check to run on its
// thread when the presenter does not answer (or is not ours). Empty
// without a resources folder.
qoPresenterLaunch qoServiceMainGlass::presenter_launch()
{
	zString folder;
	eResources* resources = Resources();
	if (resources == nullptr || resources->GetResourcePath(nullptr, &folder, false) != 0)
		return nullptr;
	const uint64_t generation = PresenterProcess().Generation();
	return [path = std::string(folder.String()), generation] {
		return PresenterProcess().Launch(path.c_str(), generation);
	};
}

void qoServiceMainGlass::launch_presenter()
{
	start_presenter_call(fLaunchCall, kLaunchCheck, kLaunchCheckSeconds, nullptr, nullptr, presenter_launch());
}

void qoServiceMainGlass::show_screencast_popup()
{
	start_presenter_call(fLaunchCall, kPopupCheck, kLaunchCheckSeconds, nullptr, nullptr, presenter_launch());
}

// After the check, and the launch when it failed: without DNS-SD the
// screencast needs a shot of its own.
void qoServiceMainGlass::presenter_checked(const zRecord& answer, bool forPopup)
{
	if (!answer.AsBool(kPresenterBonjour, false) && !has_screencast_shot(fSession))
		add_screencast_shot();
	if (forPopup)
		start_presenter_call(fMenusCall, kMenusAnswer, kMenusSeconds, "GetMenus", nullptr);
}

void qoServiceMainGlass::menus_answered(const zRecord& answer)
{
	if (answer.AsInt32(kPresenterResult, -1) != 0) {
		// A presenter that answered its check but not its menus is passed
		// over in silence.
		if (answer.AsBool(kPresenterAnswered, false))
			return;
		const zString title = bGuiHooks::Current().Lookup("glimova_cannot_screencast");
		const zString message = bGuiHooks::Current().Lookup("glimova_contact_support");
		eDialogOptions options(kScreencastAlert, title, message);
		WindowModalAlert(options);
		return;
	}
	const zRecord* menus = answer.Child(0);
	if (menus == nullptr)
		return;
	fPresenterMenus.MakeEmpty();
	fPresenterMenus.Copy(*menus, true, true);
	zRecord menu;
	build_screencast_menu(fPresenterMenus, menu);
	pop_up(kScreencastView, menu, -1);
}

void qoServiceMainGlass::apply_screencast_choice()
{
	LockRead();
	const eView* view = ViewFindByName(kScreencastView);
	const std::string choice = view != nullptr ? view->AsCString(kRukSubCommand, "") : "";
	UnlockRead();
	if (choice.empty())
		return;
	if (choice == kNewScreencastShot) {
		add_screencast_shot();
		return;
	}
	zRecord parameter;
	if (!screencast_choice_parameter(fPresenterMenus, choice.c_str(), parameter))
		return;
	start_presenter_call(fSourceCall, kSourceAnswer, kLaunchCheckSeconds, "SetSourceFromMenuItem", &parameter);
	if (!has_screencast_shot(fSession))
		add_screencast_shot();
	if (const int32_t shot = selected_shot())
		GetDocument()->AssetManager()->TouchIconState(shot);
}

bool qoServiceMainGlass::presenter_answered(uint32_t what, const zRecord& answer)
{
	if (what == kLaunchCheck || what == kPopupCheck)
		presenter_checked(answer, what == kPopupCheck);
	else if (what == kMenusAnswer)
		menus_answered(answer);
	else if (what != kSourceAnswer)
		return false;
	return true;
}

int32_t qoServiceMainGlass::find_or_add_screencast_source()
{
	bAssetManager* assets = GetDocument()->AssetManager();
	const char* address = presenter_settings().address;
	if (const int32_t found = assets->FindByUrl(address))
		return found;
	int32_t quality = 0;
	int32_t fps = 0;
	if (qoAppInterface* app = fSession->AppInterface())
		app->GetPresenterQuality(&quality, &fps);
	int32_t source = 0;
	if (assets->AddRemoteSource(address, nullptr, &source, quality, float(fps)) != 0)
		return 0;
	assets->SetAssetName(source, kScreencastName);
	return source;
}

void qoServiceMainGlass::add_screencast_shot()
{
	const int32_t source = find_or_add_screencast_source();
	if (source == 0)
		return;
	qoDocument* document = GetDocument();
	int32_t shotID = 0;
	qoShotFactory::NewRemoteSourceShot(document->AssetManager(), document->LiveModel(), &shotID, source,
		document->OneQuadAssetId());
	if (shotID == 0)
		return;
	int32_t asset = 0;
	if (document->AssetManager()->FindByShotId(shotID, &asset) == 0 && asset != 0)
		document->AssetManager()->SetAssetName(asset, kScreencastName);
}
