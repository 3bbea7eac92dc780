/*
 * Lets a test act as the user of a window: glasses are embedded in a real sash over fake views,
 * and what they do is read back from the views, the sash's record and the recording dialogs and
 * panels. The helpers that change something pump the handler before they return, so queued
 * reactions have run on the test's thread by then. Work finished on other threads is awaited with
 * PumpUntil(). Dialogs and file panels record into static members, which outlive a single window.
 */
#include "qoServiceGlassKit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "eRukVocabulary.h"
#include "qoAssetIconService.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

constexpr zVarID kTitle = 'titl';

eView* make_popup(ePurse& purse, const char*, const zRecord& description)
{
	return new qoServiceFakePopup(purse, description);
}

eView* make_field(ePurse& purse, const char*, const zRecord& description)
{
	return new qoFocusField(purse, description);
}

eView* make_plain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

}  // namespace

int32_t qoServiceFakePopup::QueryInterface(const char* name, void** out)
{
	if (std::strcmp(name, "ePopup_XI") != 0)
		return eView::QueryInterface(name, out);
	// With two base classes the ePopup_XI part has its own address, and the void pointer must
	// carry that one. The reference is mere bookkeeping: Release() lowers the count and frees
	// nothing.
	AddRef();
	*out = static_cast<ePopup_XI*>(this);
	return 0;
}

void qoServiceFakePopup::FillFromMenu(const zRecord& menu)
{
	fItems.MakeEmpty();
	fItems.Copy(menu, true, true);
}

zRecord* qoServiceFakePopup::CurrentItem()
{
	// A missing selection reads as -1 and fails the range check, as does an index left from a
	// longer menu: index 3 with three items gives null. The result points into fItems, so it must
	// not be kept across FillFromMenu().
	const int32_t index = AsInt32(kRukSelected, -1);
	return index >= 0 && index < fItems.ChildCount() ? fItems.Child(uint32_t(index)) : nullptr;
}

int32_t qoServiceFakePopup::IndexForTitle(int32_t* index, const char* title, bool)
{
	// The match is exact and case-sensitive, and the first of equal titles wins. Without a match
	// the caller's index is left untouched.
	for (int32_t i = 0; i < fItems.ChildCount(); i++) {
		if (std::strcmp(fItems.Child(uint32_t(i))->AsCString(kTitle, ""), title) == 0) {
			*index = i;
			return 0;
		}
	}
	return -1;
}

qoStrings qoServiceFakePopup::Titles() const
{
	qoStrings out;
	for (const zRecord* item : fItems.Children())
		out.push_back(item->AsCString(kTitle, ""));
	return out;
}

qoStrings qoServiceFakePopup::Commands() const
{
	qoStrings out;
	for (const zRecord* item : fItems.Children())
		out.push_back(item->AsCString(kRukCommand, ""));
	return out;
}

std::string qoServiceFakePopup::CurrentTitle()
{
	const zRecord* item = CurrentItem();
	return item != nullptr ? item->AsCString(kTitle, "") : "<none>";
}

qoRecordingPanel::~qoRecordingPanel()
{
	// A later panel may have taken over gLast, and that pointer must survive the end of this one.
	if (gLast == this)
		gLast = nullptr;
}

int32_t qoRecordingPanel::SaveFile(const zRecord& request, const char* defaultName, const char* messageKey,
	const char* folder)
{
	// The panel becomes gLast when it is asked to open, not when it is constructed. The "<null>"
	// mark keeps a null argument apart from an empty string.
	gLast = this;
	fDefaultName = defaultName != nullptr ? defaultName : "<null>";
	fFolder = folder != nullptr ? folder : "<null>";
	fFilters.Copy(Filters(), true, false);
	return eFakeFilePanel::SaveFile(request, defaultName, messageKey, folder);
}

int32_t qoRecordingPanel::OpenFile(const zRecord& request, const char* defaultName, const char* messageKey,
	const char* folder)
{
	gLast = this;
	fFolder = folder != nullptr ? folder : "<null>";
	fFilters.Copy(Filters(), true, false);
	return eFakeFilePanel::OpenFile(request, defaultName, messageKey, folder);
}

void qoRecordingPanel::Answer(const char* file)
{
	// The file is put into the notification record before Finish() ends the panel. A file finishes
	// with kSave after OpenFile() too.
	if (file != nullptr)
		eFilePanelRecord::AppendFile(*GetNotificationRecord(), file);
	Finish(file != nullptr ? eFilePanelRecord::kSave : eFilePanelRecord::kCancel);
}

void qoServiceRecordingDialog::Configure(uint32_t type, const char* icon, const eDialogOptions& options)
{
	eFakeDialog::Configure(type, icon, options);
	// An alert leaves window and gui empty and has no description, which tells it from a custom
	// dialog in the same list.
	gAsked.push_back({DialogID(), type, options, "", "", options.which});
}

void qoServiceRecordingDialog::ConfigureCustom(uint32_t which, const char* icon, const char* window, const char* gui,
	eDialogGlass* glass, const zRecord* record)
{
	// The description is copied, so a test can read it after the caller's record is gone; copies
	// of the entry share it.
	gAsked.push_back({DialogID(), kCustom, eDialogOptions(), window, gui, which,
		record != nullptr ? std::make_shared<const zRecord>(*record) : nullptr});
	eFakeDialog::ConfigureCustom(which, icon, window, gui, glass, record);
}

qoServiceTexts::qoServiceTexts()
{
	// Files are read in this order into one map, so a key that occurs twice keeps the text of the
	// later file. EXPECT failures do not stop the constructor, hence the null check in the inner
	// loop.
	for (const char* name : {"/patois_service_en.xml", "/patois_service_main_en.xml", "/patois_service_main2_en.xml"}) {
		zRecord file;
		EXPECT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, (std::string(zTestPath("TESSARY_RESOURCES_DIR")) + name).c_str()), 0)
			<< name;
		const zRecord* language = file.Child(0);
		EXPECT_NE(language, nullptr);
		for (int32_t i = 0; language != nullptr && i < language->ChildCount(); i++) {
			const zRecord* entry = language->Child(uint32_t(i));
			fTexts[entry->AsCString(kVarXMLTag, "")] = entry->AsCString("s", "");
		}
	}
	// Set after the files so that this text wins, and before Install() so that lookups find the
	// map complete.
	fTexts["dialog_ok"] = "OK";
	Install(this);
}

qoServiceTexts::~qoServiceTexts()
{
	Install(nullptr);
}

zString qoServiceTexts::Lookup(const char* key)
{
	if (key == nullptr)
		return zString("");
	const auto found = fTexts.find(key);
	return zString(found != fTexts.end() ? found->second.c_str() : key);
}

void qoFakeServices::LoadSettings(const char* name, zRecord& out)
{
	// Emptied first, so a name that was never saved gives an empty record and not the caller's old
	// contents.
	out.MakeEmpty();
	const auto found = fSettings.find(name);
	if (found != fSettings.end())
		out.Copy(*found->second, true, false);
}

void qoFakeServices::SaveSettings(const char* name, const zRecord& settings)
{
	fSettings[name] = std::make_unique<zRecord>(settings);
}

void qoFakeServices::AddCamera(const char* uniqueID, const char* name)
{
	auto* camera = new zRecord;
	// A null ID leaves the variable out altogether, which a reader can tell from an empty ID.
	if (uniqueID != nullptr)
		camera->SetCString('runi', uniqueID);
	camera->SetCString("name", name);
	fCameras.AddChild(camera);
}

void qoWakingHandler::SignalQueue()
{
	// The flag remembers a signal that comes while the test is not waiting; a bare notification
	// would be lost then.
	std::lock_guard<std::mutex> hold(fLock);
	fPending = true;
	fQueued.notify_all();
}

void qoWakingHandler::Pump()
{
	while (ObserveOneMessage() == 0) {
	}
}

bool qoWakingHandler::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
	const auto until = std::chrono::steady_clock::now() + deadline;
	for (;;) {
		// Delivery and the condition run without fLock, so either may queue further messages. A
		// message that arrives after Pump() sets fPending, and the wait below returns at once. The
		// condition is checked again only after a signal, so a change that queues nothing goes
		// unnoticed.
		Pump();
		if (condition())
			return true;
		std::unique_lock<std::mutex> hold(fLock);
		if (!fQueued.wait_until(hold, until, [this] { return fPending; }))
			return false;
		fPending = false;
	}
}

// Popups and text fields become classes that record what is done to them; static texts, buttons
// and check boxes are plain views that just hold their variables.
void qoRegisterFakeKinds(ePhoenix& phoenix)
{
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("ePopup", make_popup);
	phoenix.RegisterView("eTextField", make_field);
	for (const char* tag : {"eStaticText", "eButton", "eCheckBox"})
		phoenix.RegisterView(tag, make_plain);
	for (const char* file : {"glimova_login_dialog.xml", "glimova_settings_dialog.xml",
			 "glimova_recording_meta_data_dialog.xml", "glimova_status_panel.xml"})
		EXPECT_EQ(phoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), "pro"), 0) << file;
}

qoGlassWindow::qoGlassWindow(ePurse& purse, ePhoenix& phoenix, const char* gui)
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

qoGlassWindow::~qoGlassWindow()
{
	// The sash leaves the handler before it is deleted, since fHandler is a member and outlives
	// this body.
	fSash->DetachFromWindow();
	fHandler.RemoveObserver(fSash->ObserverID());
	delete fSash;
}

void qoGlassWindow::Embed(eGlass* glass)
{
	fSash->EmbedGlass(glass);
	Pump();
}

void qoGlassWindow::Type(const char* view, const char* text)
{
	// kNotifyAlways reports the text even when it equals the old one. The lock is released before
	// pumping, so the reactions do not run under it. The named view must exist.
	fSash->LockWrite();
	fSash->ViewFindByName(view)->SetCString(kRukText, text, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void qoGlassWindow::Click(const char* view, bool on)
{
	fSash->LockWrite();
	fSash->ViewFindByName(view)->SetBool(kRukValue, on, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void qoGlassWindow::Command(const char* command)
{
	fSash->HandleCommand(command);
	Pump();
}

void qoGlassWindow::Answer(int32_t button, zRecord* answer)
{
	// A record passed in must come from new like this one, because it is handed on by the post and
	// not freed here.
	if (answer == nullptr)
		answer = new zRecord;
	// At least one dialog must have been asked. Its id and which value are copied into the answer
	// so that the receiver can match the two.
	const qoAsked& asked = qoServiceRecordingDialog::gAsked.back();
	answer->SetUInt32(kVarWhat, 'DlgW');
	answer->SetInt32(kRukDialogId, asked.id);
	answer->SetInt32(kRukDialogWhat, int32_t(asked.which));
	answer->SetInt32(kRukButton, button);
	EXPECT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), answer), 0);
	Pump();
}

std::string qoGlassWindow::Text(const char* view)
{
	eView* found = fSash->ViewFindByName(view);
	return found != nullptr ? found->AsCString(kRukText, "") : "<none>";
}

std::string qoGlassWindow::Title(const char* view)
{
	eView* found = fSash->ViewFindByName(view);
	return found != nullptr ? found->AsCString(kTitle, "") : "<none>";
}

bool qoGlassWindow::Value(const char* view)
{
	eView* found = fSash->ViewFindByName(view);
	return found != nullptr && found->AsBool(kRukValue, false);
}

qoServiceFakePopup* qoGlassWindow::Popup(const char* view)
{
	// Null means either that there is no such view or that it is not the fake popup.
	return dynamic_cast<qoServiceFakePopup*>(fSash->ViewFindByName(view));
}

bool qoGlassWindow::CloseAsked()
{
	fSashData.Table().LockRead();
	const zRecord* record = fSashData.Table().GetRecord(fSashID);
	const bool asked = record != nullptr && record->AsBool(kRukTriggerClose, false);
	fSashData.Table().UnlockRead();
	return asked;
}

std::string qoGlassWindow::LastCommand()
{
	fSashData.Table().LockRead();
	const zRecord* record = fSashData.Table().GetRecord(fSashID);
	// Copied into a string while the read lock is held, because the text belongs to the record.
	const std::string command = record != nullptr ? record->AsCString(kRukCommand, "") : "";
	fSashData.Table().UnlockRead();
	return command;
}

void qoGlassWindow::ForgetCommand()
{
	// LastCommand() reads an empty command as none.
	fSashData.TriggerCommand(fSashID, "");
}

qoOpenRecorder::qoOpenRecorder()
{
	const std::string log = fFolder / "opened.log";
	fFolder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
	// The script needs its execute permission to be found through PATH.
	chmod((fFolder / "bin/xdg-open").c_str(), 0755);
	fPath = std::make_unique<eScopedVariable>("PATH", fFolder / "bin" + ":" + std::getenv("PATH"));
}

qoStrings qoOpenRecorder::Opened(size_t count) const
{
	qoStrings lines;
	std::istringstream text(eReadFileLines(fFolder / "opened.log", count));
	for (std::string line; std::getline(text, line);)
		lines.push_back(line);
	std::sort(lines.begin(), lines.end());
	return lines;
}

void qoServiceSessionFixture::SetUp()
{
	bDocumentFixture::SetUp();
	fHooks = std::make_unique<eFakePlatformHooks>(fLog);
	// The list is static, so entries of an earlier test would otherwise still be there.
	qoServiceRecordingDialog::gAsked.clear();
	eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
		return new qoServiceRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
	});
	eFilePanel::SetPlatformMaker([](int32_t observerID, const eOSData* owner) -> eFilePanel* {
		return new qoRecordingPanel(observerID, owner);
	});
	fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	fPurse.resources = &fResources;
	qoRegisterFakeKinds(fPhoenix);
}

void qoServiceSessionFixture::TearDown()
{
	// Users go before what they use: the window's glasses work on the session, and the session
	// holds a plain pointer to the clocks.
	fWindow.reset();
	fSession.reset();
	fClocks.reset();
	fHooks.reset();
	bDocumentFixture::TearDown();
}

void qoServiceSessionFixture::MakeSession(uint32_t documentType)
{
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
	auto document = NewDocument<qoDocument>();
	// The type is set before the session takes the document over, so the session meets it from the
	// start.
	document->SetDocumentType(documentType);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
}
