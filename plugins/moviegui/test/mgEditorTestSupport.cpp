/*
 * Opens a GUI description in a fake window and acts for the user, so that a test can change a view
 * and read what the editor made of it. mgTestWindow joins a view tree, a sash, the fake window and
 * the glass; its setters change one variable and then pump the messages that follow. Dialogs asked
 * for meanwhile become mgKeptDialog objects, which put their glass and arguments in the static
 * gAsked, and the window's destructor empties that list.
 */
#include "mgEditorTestSupport.h"

#include "clTovar.h"
#include "eRuk.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gRuk(eRuk::boot_Module);

eView* make_popup(ePurse& purse, const char*, const zRecord& description)
{
	return new mgFakePopup(purse, description);
}

eView* make_plain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

}  // namespace

int32_t mgFakePopup::QueryInterface(const char* name, void** out)
{
	// The cast matters: ePopup_XI is the second base and sits at another address than the object,
	// a difference the void pointer would lose. No reference is counted, as AddRef returns a
	// constant.
	if (std::strcmp(name, "ePopup_XI") != 0)
		return eView::QueryInterface(name, out);
	*out = static_cast<ePopup_XI*>(this);
	return 0;
}

void mgFakePopup::FillFromMenu(const zRecord& menu)
{
	fItems.Copy(menu, true, true);
}

zRecord* mgFakePopup::CurrentItem()
{
	// With nothing selected the index is -1 and the answer null, as it is for an index past the
	// end: of three items, 3 gives null.
	const int32_t index = AsInt32(kRukSelected, -1);
	return index >= 0 && index < fItems.ChildCount() ? fItems.Child(uint32_t(index)) : nullptr;
}

int32_t mgFakePopup::IndexForTitle(int32_t* index, const char* title, bool)
{
	for (int32_t i = 0; i < fItems.ChildCount(); i++) {
		if (std::strcmp(fItems.Child(uint32_t(i))->AsCString(kTovarTitle, ""), title) == 0) {
			*index = i;
			return 0;
		}
	}
	return -1;
}

std::vector<std::string> mgFakePopup::Titles() const
{
	std::vector<std::string> out;
	for (const zRecord* item : fItems.Children())
		out.push_back(item->AsCString(kTovarTitle, ""));
	return out;
}

std::string mgFakePopup::CurrentTitle()
{
	const zRecord* item = CurrentItem();
	return item != nullptr ? item->AsCString(kTovarTitle, "") : "<none>";
}

void mgKeptDialog::ConfigureCustom(uint32_t which, const char*, const char* window, const char* gui,
	eDialogGlass* glass, const zRecord* record)
{
	// The base gets null instead of the glass, which has a single owner: the Asked entry made
	// below.
	eFakeDialog::ConfigureCustom(which, nullptr, window, gui, nullptr, record);
	Asked asked;
	asked.which = which;
	asked.window = window != nullptr ? window : "";
	asked.gui = gui != nullptr ? gui : "";
	asked.hadDescription = record != nullptr;
	asked.glass.reset(glass);
	gAsked.push_back(std::move(asked));
}

void mgTestWindow::RegisterViews(ePhoenix& phoenix)
{
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("ePopup", make_popup);
	for (const char* tag : {"eStaticText", "eButton", "eCheckBox", "eRadioButton", "eSlider", "eTextField"})
		phoenix.RegisterView(tag, make_plain);
}

mgTestWindow::mgTestWindow(ePurse& purse, const char* file, const char* guiName, eGlass* glass)
{
	// The tags must be known before NewGUI builds the views from them. Failures are noted with
	// EXPECT, as gtest's ASSERT macros cannot be used in a constructor.
	RegisterViews(fPhoenix);
	EXPECT_EQ(fPhoenix.Load(zString(zTestPath("MOVIEGUI_RESOURCES_DIR", file).c_str()), "pro"), 0);
	eView* tree = nullptr;
	EXPECT_EQ(fPhoenix.NewGUI(purse, zString((std::string("/app/gui/*[@name='") + guiName + "']").c_str()), &tree), 0);
	open(purse, tree, glass);
}

mgTestWindow::mgTestWindow(ePurse& purse, eView* tree, eGlass* glass)
{
	open(purse, tree, glass);
}

void mgTestWindow::open(ePurse& purse, eView* tree, eGlass* glass)
{
	eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
		return new mgKeptDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
	});
	const int32_t id = fSashData.AddSash();
	fSash = eSash::Factory(purse, &fSashData, id, zRecord());
	// The views are made before the glass is embedded among them, and the last step delivers what
	// the set-up posted before the test looks at anything.
	fSash->CreateHierarchy(tree);
	fHandler.AddObserver(fSash);
	fWindow.fSash = fSash;
	fSash->AttachToWindow(&fWindow);
	if (glass != nullptr)
		fSash->EmbedGlass(glass);
	Pump();
}

mgTestWindow::~mgTestWindow()
{
	fSash->DetachFromWindow();
	fHandler.RemoveObserver(fSash->ObserverID());
	delete fSash;
	// The list is static, so entries left here would be counted by the next test. Closing a
	// second, inner window empties it for the outer one as well.
	mgKeptDialog::gAsked.clear();
}

void mgTestWindow::Pump()
{
	// Messages that handlers post while others are being delivered are taken too, until a call
	// returns something other than 0.
	while (fHandler.ObserveOneMessage() == 0) {
	}
}

void mgTestWindow::Set(const char* name, zVarID variable, const char* text)
{
	// The lock is given back before Pump, so the handlers run without it.
	fSash->LockWrite();
	View(name)->SetCString(variable, text, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void mgTestWindow::SetInt(const char* name, zVarID variable, int32_t value)
{
	fSash->LockWrite();
	View(name)->SetInt32(variable, value, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

void mgTestWindow::SetBool(const char* name, zVarID variable, bool value)
{
	fSash->LockWrite();
	View(name)->SetBool(variable, value, kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
}

std::string mgTestWindow::Text(const char* name)
{
	return View(name) != nullptr ? View(name)->AsCString(kRukText, "") : "<no view>";
}

bool mgTestWindow::Ghosted(const char* name)
{
	return View(name)->IsGhosted(false);
}

bool mgTestWindow::Visible(const char* name)
{
	return View(name)->IsVisible(false);
}

bool mgTestWindow::On(const char* name)
{
	return View(name)->AsBool(kRukValue, false);
}

int32_t mgFakeHelper::SaveSDPFile(const zRecord& output, const char* path)
{
	fCalls.push_back(std::string("sdp ") + path);
	fSaved.MakeEmpty();
	fSaved.Copy(output, true, true);
	return 0;
}

int32_t mgFakeHelper::SaveRTSPReferenceMovie(const zRecord& output, const char* path)
{
	fCalls.push_back(std::string("rtsp ") + path);
	fSaved.MakeEmpty();
	fSaved.Copy(output, true, true);
	return 0;
}

int32_t mgFakeHelper::ShowHelp(const char* book, const char* page)
{
	fCalls.push_back(std::string("help ") + book + "/" + page);
	return 0;
}

int32_t mgFakeHelper::NumberedFileName(const char* path, int32_t* counter, zString& out)
{
	const std::string text = path;
	// The last dot splits the path: "a.b.mov" with the counter at 3 gives "a.b_3.mov" and leaves
	// the counter at 4.
	const size_t dot = text.rfind('.');
	const std::string stem = dot != std::string::npos ? text.substr(0, dot) : text;
	const std::string extension = dot != std::string::npos ? text.substr(dot + 1) : "";
	out = (stem + "_" + std::to_string((*counter)++) + "." + extension).c_str();
	return 0;
}
