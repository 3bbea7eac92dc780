#include "qoPrefsTestKit.h"

#include "ePrefs.h"
#include "eRukVocabulary.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

eView* make_grid(ePurse& purse, const char*, const zRecord& description)
{
	return new qoPrefsFakeGrid(purse, description);
}

eView* make_popup(ePurse& purse, const char*, const zRecord& description)
{
	return new qoServiceFakePopup(purse, description);
}

eView* make_plain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

}  // namespace

qoPrefsLibrary::qoPrefsLibrary(const qoServiceSettings& settings)
	: fChecker(std::make_unique<bUpdateChecker>(settings)), fUploader(std::make_unique<bLogUploader>(settings))
{
}

qoPrefsLibrary::~qoPrefsLibrary()
{
	fChecker.reset();
	fUploader.reset();
	RemoveFromOwner();
}

namespace {

constexpr const char* kPrefsFile = "com.tolvsoftware.vantrel-test.prefs.xml";

}  // namespace

void qoPrefsLibrary::SavePrefs()
{
	fSaves++;
	EXPECT_EQ(ePrefs::SavePrefs(kUserDomain, fPrefs, kPrefsFile), 0);
}

void qoPrefsLibrary::Reload()
{
	fPrefs.MakeEmpty();
	EXPECT_EQ(ePrefs::LoadPrefs(kUserDomain, fPrefs, kPrefsFile), 0);
}

int32_t qoPrefsLibrary::GetPrefsGroup(const char* name, zRecord& out)
{
	out.MakeEmpty();
	if (std::strcmp(name, "web_addresses") != 0 || fWebAddresses == nullptr)
		return -1;
	out.Copy(*fWebAddresses, true, false);
	return 0;
}

void qoPrefsLibrary::CheckForUpdate()
{
	zRecord reply;
	reply.SetUInt32(kVarWhat, 'whVC');
	fChecker->Start("vantrel", Version_Current(), ObserverID(), reply);
}

void qoPrefsLibrary::UploadDebugLog()
{
	zRecord reply;
	reply.SetUInt32(kVarWhat, 'whLU');
	fUploads++;
	fUploader->Start("vantrel", Version_Current(), ObserverID(), reply);
}

void qoPrefsLibrary::HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	const zRecord* reply = message != nullptr ? message->Child(0) : nullptr;
	if (reply == nullptr)
		return;
	if (what == 'whVC') {
		bPrefsSection update;
		if (zRecord* section = PrefsUpdate(update))
			fChecker->OnReply(*reply, *section);
	} else if (what == 'whLU') {
		fUploader->OnReply(*reply);
	}
}

qoPrefsWindow::qoPrefsWindow(ePurse& purse, ePhoenix& phoenix, const char* gui)
{
	fSashID = fSashData.AddSash();
	fSash = eSash::Factory(purse, &fSashData, fSashID, zRecord());
	eView* tree = nullptr;
	const std::string path = std::string("/app/gui/*[@name='") + gui + "']";
	EXPECT_EQ(phoenix.NewGUI(purse, zString(path.c_str()), &tree), 0) << gui;
	fSash->CreateHierarchy(tree);
	fHandler.AddObserver(fSash);
	fWindow.fSash = fSash;
	fSash->AttachToWindow(&fWindow);
	Pump();
}

qoPrefsWindow::~qoPrefsWindow()
{
	fSash->DetachFromWindow();
	fHandler.RemoveObserver(fSash->ObserverID());
	delete fSash;
}

void qoPrefsWindow::Embed(eGlass* glass)
{
	fSash->EmbedGlass(glass);
	Pump();
}

void qoPrefsWindow::Click(const char* view, bool on)
{
	fSash->LockWrite();
	fSash->ViewFindByName(view)->SetBool(kRukValue, on, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void qoPrefsWindow::Choose(const char* popup, const char* subCommand)
{
	fSash->LockWrite();
	eView* view = fSash->ViewFindByName(popup);
	view->SetCString(kRukSubCommand, subCommand, kNotifyAlways);
	const std::string command = view->AsCString(kRukCommand, "");
	fSash->UnlockWrite();
	Pump();
	Command(command.c_str());
}

void qoPrefsWindow::Type(const char* view, const char* text)
{
	fSash->LockWrite();
	fSash->ViewFindByName(view)->SetCString(kRukText, text, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void qoPrefsWindow::Command(const char* command)
{
	fSash->HandleCommand(command);
	Pump();
}

void qoPrefsWindow::Answer(int32_t button, const char* text)
{
	auto* answer = new zRecord;
	const qoAsked& asked = qoServiceRecordingDialog::gAsked.back();
	answer->SetUInt32(kVarWhat, 'DlgW');
	answer->SetInt32(kRukDialogId, asked.id);
	answer->SetInt32(kRukDialogWhat, int32_t(asked.which));
	answer->SetInt32(kRukButton, button);
	if (text != nullptr)
		answer->SetCString(kRukText, text);
	EXPECT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), answer), 0);
	Pump();
}

void qoPrefsWindow::Close()
{
	fSash->State_CloseRequest();
	Pump();
}

std::string qoPrefsWindow::Title(const char* view)
{
	eView* found = View(view);
	return found != nullptr ? found->AsCString('titl', "") : "<none>";
}

bool qoPrefsWindow::Ghosted(const char* view)
{
	eView* found = View(view);
	return found != nullptr && found->AsBool(kRukGhosted, false);
}

bool qoPrefsWindow::Visible(const char* view)
{
	eView* found = View(view);
	return found != nullptr && found->IsVisible(false);
}

std::string qoPrefsWindow::SubCommand(const char* view)
{
	eView* found = View(view);
	return found != nullptr ? found->AsCString(kRukSubCommand, "") : "<none>";
}

std::string qoPrefsWindow::PopupCommand(const char* view)
{
	qoServiceFakePopup* popup = Popup(view);
	const zRecord* item = popup != nullptr ? popup->CurrentItem() : nullptr;
	return item != nullptr ? item->AsCString(kRukCommand, "") : "<none>";
}

std::string qoPrefsWindow::LastCommand()
{
	fSashData.Table().LockRead();
	const zRecord* record = fSashData.Table().GetRecord(fSashID);
	const std::string command = record != nullptr ? record->AsCString(kRukCommand, "") : "";
	fSashData.Table().UnlockRead();
	return command;
}

bool qoPrefsWindow::CloseAsked()
{
	fSashData.Table().LockRead();
	const zRecord* record = fSashData.Table().GetRecord(fSashID);
	const bool asked = record != nullptr && record->AsBool(kRukTriggerClose, false);
	fSashData.Table().UnlockRead();
	return asked;
}

void qoPrefsRegisterKinds(ePhoenix& phoenix)
{
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("ePopup", make_popup);
	phoenix.RegisterView("eGridList", make_grid);
	for (const char* tag : {"eStaticText", "eButton", "eCheckBox", "eTextField"})
		phoenix.RegisterView(tag, make_plain);
	for (const char* file : {"prefs_gui.xml", "asset_manager_gui.xml"})
		EXPECT_EQ(phoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), "pro"), 0) << file;
}

void qoPrefsLoadTexts(qoServiceTexts& texts, const char* file)
{
	zRecord parsed;
	const std::string path = zTestPath("TESSARY_RESOURCES_DIR", file);
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &parsed, path.c_str()), 0) << file;
	const zRecord* language = parsed.Child(0);
	for (int32_t i = 0; language != nullptr && i < language->ChildCount(); i++) {
		const zRecord* entry = language->Child(uint32_t(i));
		texts.fTexts[entry->AsCString(kVarXMLTag, "")] = entry->AsCString("s", "");
	}
}

void qoPrefsKit::SetUp()
{
	fHooks = std::make_unique<eFakePlatformHooks>(fLog);
	qoServiceRecordingDialog::gAsked.clear();
	eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
		return new qoServiceRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
	});
	fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	fPurse.resources = &fResources;
	qoPrefsRegisterKinds(fPhoenix);
	qoPrefsLoadTexts(fTexts, "patois_prefs_en.xml");
	qoPrefsLoadTexts(fTexts, "patois_assetmgr_en.xml");
}

void qoPrefsKit::TearDown()
{
	fHooks.reset();
}
