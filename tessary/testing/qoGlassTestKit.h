#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bFakeApp.h"
#include "bGuiHooks.h"
#include "eDataGlass.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"

// The stand-ins the glasses' tests build their windows with: widgets that
// answer the widget plug-in's interfaces, dialogs that keep what they
// were asked, the application and its texts, and a window made from a
// description of the application's resources.

using qoStrings = std::vector<std::string>;

// A popup as the widget plug-in makes one: its items are the menu it was
// filled from, its current item the selected one.
class qoFakePopup : public eView, public ePopup_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ePopup_XI") != 0)
			return eView::QueryInterface(name, out);
		AddRef();
		*out = static_cast<ePopup_XI*>(this);
		return 0;
	}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void FillFromMenu(const zRecord& menu) override
	{
		fItems.MakeEmpty();
		fItems.Copy(menu, true, true);
	}
	zRecord* CurrentItem() override
	{
		const int32_t index = AsInt32(kRukSelected, -1);
		return index >= 0 && index < fItems.ChildCount() ? fItems.Child(uint32_t(index)) : nullptr;
	}
	int32_t IndexForTitle(int32_t* index, const char* title, bool) override
	{
		for (int32_t i = 0; i < fItems.ChildCount(); i++) {
			if (std::strcmp(fItems.Child(uint32_t(i))->AsCString('titl', ""), title) == 0) {
				*index = i;
				return 0;
			}
		}
		return -1;
	}
	int32_t SetItemText(int32_t, const char*) override { return -1; }

	qoStrings Commands() const
	{
		qoStrings out;
		for (const zRecord* item : fItems.Children())
			out.push_back(item->AsCString(kRukCommand, ""));
		return out;
	}
	qoStrings Titles() const
	{
		qoStrings out;
		for (const zRecord* item : fItems.Children())
			out.push_back(std::string(item->AsBool(kRukDimmed, false) ? "(dimmed) " : "") + item->AsCString('titl', ""));
		return out;
	}
	std::string CurrentCommand()
	{
		const zRecord* item = CurrentItem();
		return item != nullptr ? item->AsCString(kRukCommand, "") : "";
	}

	int32_t fRefs = 0;
	zRecord fItems;
};

inline eView* qoMakeFakePopup(ePurse& purse, const char*, const zRecord& description)
{
	return new qoFakePopup(purse, description);
}

inline eView* qoMakePlainView(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

// A window-modal dialog that keeps what it was asked.
class qoRecordingDialog : public eFakeDialog {
public:
	using eFakeDialog::eFakeDialog;
	void Configure(uint32_t type, const char* icon, const eDialogOptions& options) override
	{
		eFakeDialog::Configure(type, icon, options);
		gAsked.push_back(options);
	}
	static void Install()
	{
		gAsked.clear();
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new qoRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
	}
	static inline std::vector<eDialogOptions> gAsked;
};

// The application as the window sees it: the test's purse and GUI
// descriptions, the documentation pages and the windows it was asked to
// open (each glass given is deleted at once).
class qoFakeOwner : public bFakeApp {
public:
	qoFakeOwner(ePurse& purse, ePhoenix& phoenix) : fPurse(purse), fPhoenix(phoenix) {}
	ePurse& GetPurse() override { return fPurse; }
	ePhoenix* GetPhoenix() override { return &fPhoenix; }
	int32_t OpenDocumentation(const char* topic, const char* page) override
	{
		fPagesOpened.push_back(std::string(topic) + " " + page);
		return 0;
	}
	int32_t OpenWindowForGlass(const char* window, const char* gui, eGlass* glass, int32_t) override
	{
		fWindowsOpened.push_back(std::string(window) + " " + gui);
		delete glass;
		return 0;
	}

	qoStrings fPagesOpened;
	qoStrings fWindowsOpened;

private:
	ePurse& fPurse;
	ePhoenix& fPhoenix;
};

// Texts the test sets; any other key stands for itself.
class qoTestTexts : public bGuiHooks {
public:
	qoTestTexts() { Install(this); }
	~qoTestTexts() override { Install(nullptr); }
	zString Lookup(const char* key) override
	{
		for (const auto& entry : fTexts) {
			if (key != nullptr && entry.first == key)
				return zString(entry.second.c_str());
		}
		return zString(key != nullptr ? key : "");
	}
	std::vector<std::pair<std::string, std::string>> fTexts;
};

// One window: a sash of the GUI framework over a description from the
// application's resources, its messages pumped by the test. Going, it
// closes as a window does: the glasses' handlers are taken away, then the
// sash frees the glasses and the view tree.
class qoTestWindow {
public:
	qoTestWindow(ePurse& purse, ePhoenix& phoenix, const char* gui)
	{
		fSashID = fSashData.AddSash();
		fSash = eSash::Factory(purse, &fSashData, fSashID, zRecord());
		eView* tree = nullptr;
		EXPECT_EQ(phoenix.NewGUI(purse, zString((std::string("/app/gui/*[@name='") + gui + "']").c_str()), &tree), 0);
		fSash->CreateHierarchy(tree);
		fHandler.AddObserver(fSash);
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		Pump();
	}
	~qoTestWindow()
	{
		fSash->DetachFromWindow();
		fHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
	}
	qoTestWindow(const qoTestWindow&) = delete;
	qoTestWindow& operator=(const qoTestWindow&) = delete;

	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
	zObserverHandler fHandler{"glass window"};
	eSash* fSash = nullptr;
};
