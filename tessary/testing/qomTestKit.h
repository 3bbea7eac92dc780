#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bAssetList.h"
#include "bAssetManagerFixture.h"
#include "bGuiHooks.h"
#include "eDataGlass.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "ewGridInterfaces.h"
#include "qoAssetGridSource.h"
#include "qoAssetIconService.h"

// What the main windows' tests build with: widgets answering the widget
// plug-in's interfaces, texts and alerts that are recorded, and windows
// of the GUI framework's test sash made from description text.

using qomStrings = std::vector<std::string>;

// A flow grid: keeps its source, counts reloads, lists the rows redrawn.
// Its cells are 100 pixels wide in one row.
class qomFakeFlow : public eView, public ewGridFlow_XI {
public:
	using eView::eView;
	static constexpr int32_t kCellWidth = 100;

	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ewGridFlow_XI") != 0)
			return eView::QueryInterface(name, out);
		AddRef();
		*out = static_cast<ewGridFlow_XI*>(this);
		return 0;
	}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SetDataSource(ePurse&, eGridDataSource* source) override
	{
		fSource = source;
		return 0;
	}
	int32_t Reload() override { return ++fReloads; }
	int32_t RedrawCell(int32_t row, int32_t) override
	{
		fRedrawn.push_back(row);
		return 0;
	}
	int32_t CellAtPoint(const zPoint& point, int32_t* index, zRect* rect) override
	{
		const int32_t cell = point.x / kCellWidth;
		if (fSource == nullptr || point.x < 0 || cell >= fSource->RowCount())
			return -1;
		*index = cell;
		*rect = zRect(cell * kCellWidth, 0, cell * kCellWidth + kCellWidth - 1, 59);
		return 0;
	}

	int32_t fRefs = 0;
	int32_t fReloads = 0;
	std::vector<int32_t> fRedrawn;
	eGridDataSource* fSource = nullptr;
};

// A popup: its items are the menu it was filled from; PopUp is counted.
class qomFakePopup : public eView, public ePopup_XI {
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
	zRecord* CurrentItem() override { return nullptr; }
	int32_t IndexForTitle(int32_t*, const char*, bool) override { return -1; }
	int32_t SetItemText(int32_t, const char*) override { return -1; }
	int32_t PopUp() override { return fPopUps++, 0; }

	// The items' titles, a checked one marked "+".
	qomStrings Titles() const
	{
		qomStrings out;
		for (const zRecord* item : fItems.Children())
			out.push_back(std::string(item->AsBool('chk.', false) ? "+" : "") + item->AsCString('titl', ""));
		return out;
	}

	int32_t fRefs = 0;
	int32_t fPopUps = 0;
	zRecord fItems;
};

// Texts the test sets (any other key stands for itself), menu items as
// the framework writes them, and every alert asked for.
class qomRecordingHooks : public bGuiHooks {
public:
	qomRecordingHooks() { Install(this); }
	~qomRecordingHooks() override { Install(nullptr); }
	zString Lookup(const char* key) override
	{
		for (const auto& entry : fTexts)
			if (key != nullptr && entry.first == key)
				return zString(entry.second.c_str());
		return zString(key != nullptr ? key : "");
	}
	void AppModalAlert(const char* messageKey, const char* secondKey) override
	{
		fAlerts.push_back(std::string(messageKey) + "/" + secondKey);
	}
	// Work posted from any thread waits until the test runs it.
	bool PostToMainThread(std::function<void()> work) override
	{
		std::lock_guard<std::mutex> hold(fPostedLock);
		fPosted.push_back(std::move(work));
		return true;
	}
	// Runs the work posted so far, on the test's thread.
	void RunPosted()
	{
		std::vector<std::function<void()>> posted;
		{
			std::lock_guard<std::mutex> hold(fPostedLock);
			posted.swap(fPosted);
		}
		for (const std::function<void()>& work : posted)
			work();
	}

	std::vector<std::pair<std::string, std::string>> fTexts;
	qomStrings fAlerts;

private:
	std::mutex fPostedLock;
	std::vector<std::function<void()>> fPosted;  // guarded by fPostedLock
};

// A window of the framework's test sash over a description given as text,
// its messages pumped by the test. Going, it closes as a window does: the
// glasses' handlers are taken away, then the sash frees glasses and views.
class qomTestWindow {
public:
	qomTestWindow(ePurse& purse, ePhoenix& phoenix, const std::string& xml) : qomTestWindow(purse, build(purse, phoenix, xml))
	{
	}
	// Over a tree already built, from a description the phoenix loaded.
	qomTestWindow(ePurse& purse, eView* tree)
	{
		fSashID = fSashData.AddSash();
		fSash = eSash::Factory(purse, &fSashData, fSashID, zRecord());
		fSash->CreateHierarchy(tree);
		fHandler.AddObserver(fSash);
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		Pump();
	}
	~qomTestWindow()
	{
		fSash->DetachFromWindow();
		fHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
	}
	qomTestWindow(const qomTestWindow&) = delete;
	qomTestWindow& operator=(const qomTestWindow&) = delete;

	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	template <class View>
	View* Find(const char* name)
	{
		return dynamic_cast<View*>(fSash->ViewFindByName(name));
	}
	// The user's hand: a view variable written with notification, then
	// delivered.
	template <class Write>
	void UserSets(const char* name, Write write)
	{
		fSash->LockWrite();
		write(*fSash->ViewFindByName(name));
		fSash->UnlockWrite();
		Pump();
	}

	static eView* build(ePurse& purse, ePhoenix& phoenix, const std::string& xml)
	{
		eView* tree = nullptr;
		EXPECT_EQ(phoenix.NewGUIFromXML(purse, zString(xml.c_str()), &tree), 0);
		return tree;
	}

	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
	zObserverHandler fHandler{"grid window"};
	eSash* fSash = nullptr;
};

// An asset manager over the fake molds with a list of every asset and a
// grid source over it; no icon maker, so no cell has a picture.
class qomGridFixture : public bAssetManagerFixture {
protected:
	static constexpr const char* kDocumentExtension = "kbrt";

	void SetUp() override
	{
		bAssetManagerFixture::SetUp();
		fList = fManager->NewFilledList(zRecord());
		ASSERT_NE(fList, nullptr);
		fSource = std::make_unique<qoAssetGridSource>(fPurse, fManager.get(), &fIcons);
		fSource->SetAssetList(fList);
		fSource->SetDocumentExtension(kDocumentExtension);
	}
	void TearDown() override
	{
		fSource.reset();
		if (fList != nullptr)
			fList->Release();
		fList = nullptr;
		bAssetManagerFixture::TearDown();
	}

	// A visible asset of the media type with a name and, for files, a url.
	int32_t AddTyped(int32_t mediaType, const char* name, const char* url = nullptr)
	{
		zRecord description;
		description.SetInt32(kKeyMediaType, mediaType);
		description.SetCString(kKeyName, name);
		if (url != nullptr)
			description.SetCString(kKeyUrl, url);
		return Add(description);
	}
	// Refills the list with every asset, as a list does after a change.
	void Refill() { ASSERT_EQ(fList->Fill(zRecord()), 0); }
	// The names of the list's assets in order.
	qomStrings Names()
	{
		qomStrings names;
		for (int32_t i = 0; i < fList->Count(); i++)
			names.push_back(Asset(fList->AssetAt(i)).AsCString(kKeyName, "?"));
		return names;
	}

	qomRecordingHooks fHooks;
	ePurse fPurse;
	qoAssetIconService fIcons;
	bAssetList* fList = nullptr;  // one reference
	std::unique_ptr<qoAssetGridSource> fSource;
};
