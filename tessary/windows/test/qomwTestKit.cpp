/*
 * Sets up a document session with faked platform, dialogs, file panel and widgets, and drives the
 * main window over it. SetUp prepares the session and the view makers, and Open builds the window
 * from the application's own description and answers its first alert. After that, commands, dialog
 * answers and panel results each go in through a helper that pumps, so their effects can be
 * checked on return. Recorded dialogs are kept in a static list, which is cleared at the points
 * where a fresh count begins.
 */
#include "qomwTestKit.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "eWindow.h"
#include "roAudioBufferGroup.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

eView* TestKitMakeFlow(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakeFlow(purse, description);
}
eView* TestKitMakePopup(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakePopup(purse, description);
}
eView* MakeMeter(ePurse& purse, const char*, const zRecord& description)
{
	return new qomwMeter(purse, description);
}
eView* TestKitMakePlain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

// The main window's view tree as the description file holds it.
std::string main_gui_text(const char* file, const char* name)
{
	std::ifstream in(zTestPath("TESSARY_RESOURCES_DIR", file));
	std::stringstream text;
	text << in.rdbuf();
	const std::string all = text.str();
	const size_t start = all.find(std::string("<eFlow name=\"") + name + "\"");
	// The last closing tag of the file is taken, not the next one, so that flows nested in the
	// named one stay whole. This relies on the named flow being the last to close.
	const size_t end = all.rfind("</eFlow>");
	// A fatal ASSERT cannot be used in a function that returns a value. When the name is not
	// found, substr throws on the npos start.
	EXPECT_NE(start, std::string::npos) << name;
	return all.substr(start, end + std::strlen("</eFlow>") - start);
}

}  // namespace

int32_t qomwMeter::QueryInterface(const char* name, void** out)
{
	if (std::strcmp(name, "ewAudioMeter_XI") != 0)
		return eView::QueryInterface(name, out);
	// The caller receives a counted reference. The cast matters because the class has two bases:
	// the interface part lies at another address than the eView part, and a void pointer would
	// lose that difference.
	AddRef();
	*out = static_cast<ewAudioMeter_XI*>(this);
	return 0;
}

void qomwFixture::SetUp()
{
	bFolderFixture<bDocumentFixture>::SetUp();
	fPlatform = std::make_unique<eFakePlatformHooks>(fLog);
	// The list is static and outlives a fixture, so entries of an earlier test are dropped here.
	qomwRecordingDialog::gAsked.clear();
	eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
		return new qomwRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
	});
	eFilePanel::SetPlatformMaker([](int32_t observerID, const eOSData* owner) -> eFilePanel* {
		return new qomwPanel(observerID, owner);
	});
	fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	fPurse.resources = &fResources;
	fMolds.AddMold(new bFakeMold("rpc"));
	if (fWithAudio) {
		auto* audio = new roAudioBufferGroup("null");
		fAudioGroup.Reset(audio);
		ASSERT_EQ(audio->Open(), 0) << "ALSA's null PCM";
	}
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), fAudioGroup.Get(), 0);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
	// fApp was constructed with the address of this pointer, before there was a session; it
	// reaches the session through it from here on.
	fSessionPtr = fSession.get();
	fSession->AttachApplication(&fPurse, &fApp, &fLibrary, nullptr);
	// The count is guarded because tests read it while the worker thread is running.
	fSession->Actions()->SetTakeWatcher([this](const qoActions::TakeArgs&) {
		std::lock_guard<std::mutex> hold(fTakeLock);
		fTakes++;
	});
	fPhoenix.RegisterBuiltInViews();
	fPhoenix.RegisterView("eGridFlow", TestKitMakeFlow);
	fPhoenix.RegisterView("ePopup", TestKitMakePopup);
	fPhoenix.RegisterView("eAudioMeter", MakeMeter);
	for (const char* tag : {"eTextField", "eButton", "eStaticText", "eCheckBox", "eLayerButton", "eSlider", "glview"})
		fPhoenix.RegisterView(tag, TestKitMakePlain);
}

void qomwFixture::Open(eGlass* service, eGlass* status)
{
	fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix, main_gui_text("glimova_pro.xml", "glimova_pro_gui"));
	fWindow->fSash->RootView()->Layout(zRect(0, 0, 999, 719));
	// Dialogs asked before the glasses are embedded are dropped, so the check below sees just this
	// opening's alert.
	qomwRecordingDialog::gAsked.clear();
	fGlass = qomEmbedMainWindowGlasses(*fWindow->fSash, fSession.get(), service, status);
	ASSERT_NE(fGlass, nullptr);
	Pump();
	// The fake video views answer no display: the window says so once and
	// goes on without pictures.
	ASSERT_EQ(AskedWhich(), (std::vector<uint32_t>{qomWindowGlass::kAlertNo3D}));
	Answer(eDialogOptions::kButtonFirst);
	// Tests that follow start from an empty list and see their own dialogs alone.
	qomwRecordingDialog::gAsked.clear();
}

void qomwFixture::TearDown()
{
	// Users go before what they use: the window holds the session, the session the clocks, and the
	// clocks the audio group.
	fWindow.reset();
	fSession.reset();
	fClocks.reset();
	fAudioGroup.Reset();
	// The maker is set through a static function, so it would otherwise stay in force for later
	// tests.
	eFilePanel::SetPlatformMaker(nullptr);
	fPlatform.reset();
	bFolderFixture<bDocumentFixture>::TearDown();
}

void qomwFixture::Pump()
{
	// The window is pumped on both sides of the document: first to hand on what it has waiting,
	// then to take in what the document's turn produced. Without a window the document alone is
	// pumped.
	if (fWindow != nullptr)
		fWindow->Pump();
	bDocumentFixture::Pump();
	if (fWindow != nullptr)
		fWindow->Pump();
}

void qomwFixture::Command(const char* command)
{
	fWindow->fSash->HandleCommand(command);
	Pump();
}

void qomwFixture::Answer(int32_t button, bool checked)
{
	ASSERT_FALSE(qomwRecordingDialog::gAsked.empty());
	// The answer goes to the newest dialog and repeats its id and kind, which tie it to the
	// question.
	const qomwAsked& asked = qomwRecordingDialog::gAsked.back();
	auto* answer = new zRecord;
	answer->SetUInt32(kVarWhat, 'DlgW');
	answer->SetInt32(kRukDialogId, asked.id);
	answer->SetInt32(kRukDialogWhat, int32_t(asked.which));
	answer->SetInt32(kRukButton, button);
	answer->SetBool(kRukChecked, checked);
	EXPECT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer), 0);
	Pump();
}

void qomwFixture::DeliverTriggered()
{
	eSashData& data = fWindow->fSashData;
	data.Table().LockRead();
	const zRecord* record = data.Table().GetRecord(fWindow->fSashID);
	// The command is copied while the table is locked, since the text belongs to the record. The
	// lock is released before the check and before Command, so neither an early return nor the
	// handler meets a held lock.
	const std::string command = record != nullptr ? record->AsCString(kRukCommand, "") : "";
	data.Table().UnlockRead();
	ASSERT_FALSE(command.empty());
	Command(command.c_str());
}

qomwPanel* qomwFixture::Panel()
{
	return dynamic_cast<qomwPanel*>(fGlass->FilePanel());
}

void qomwFixture::FinishPanel(uint32_t outcome, const std::vector<std::string>& files)
{
	qomwPanel* panel = Panel();
	ASSERT_NE(panel, nullptr);
	ASSERT_TRUE(panel->IsPanelOpen());
	// The files have to be in the notification record before Finish ends the panel.
	for (const std::string& file : files)
		eFilePanelRecord::AppendFile(*panel->GetNotificationRecord(), file.c_str());
	panel->Finish(outcome);
	Pump();
}

int32_t qomwFixture::CloseAnswer()
{
	eSashData& data = fWindow->fSashData;
	data.Table().LockRead();
	const zRecord* record = data.Table().GetRecord(fWindow->fSashID);
	// The existence check separates "not answered yet", -1, from a refusal, 0; a consent gives 1.
	const int32_t answer = record != nullptr && record->ExistsID(kRukCanClose) ? record->AsBool(kRukCanClose, false)
																				 : -1;
	data.Table().UnlockRead();
	return answer;
}

std::vector<uint32_t> qomwFixture::AskedWhich()
{
	std::vector<uint32_t> which;
	for (const qomwAsked& asked : qomwRecordingDialog::gAsked)
		which.push_back(asked.which);
	return which;
}

int32_t qomwFixture::AddTransition(const char* name, const char* uniqueID)
{
	// The path is built from the unique id, so transitions with different ids also get different
	// paths.
	zRecord description = Description("transition", (std::string("/transitions/") + uniqueID).c_str());
	description.SetCString(kKeyName, name);
	description.SetCString(kKeyUniqueID, uniqueID);
	int32_t id = 0;
	EXPECT_EQ(Document()->AssetManager()->AddAsset(description, &id, nullptr, false), 0);
	// The asset is read back to make sure that the id and the media type survived being added, as
	// the popup tests depend on both.
	zRecord asset;
	Document()->AssetManager()->GetAsset(id, &asset);
	EXPECT_STREQ(asset.AsCString(kKeyUniqueID, ""), uniqueID);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaEffectTransition);
	return id;
}
