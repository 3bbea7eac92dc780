#pragma once
// What the broadcast panel's tests stand in for: the window's host, its
// window bar, the machine's keep-awake hold and the texts, and a window
// (a sash of the GUI framework's test kit) over the panel's description.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "eWindowBar.h"
#include "qomBroadcastGlass.h"
#include "zKeepAwake.h"

using qoStrings = std::vector<std::string>;

// The host's openers and the live windows' resizing, as lines.
class qoRecordingHost : public qomBroadcastGlass::Host {
public:
	int32_t OpenOutputWindow(qoDocumentSession*, int32_t page, bool hadOutputs) override
	{
		fLog.push_back("output window " + std::to_string(page) + (hadOutputs ? " configured" : " empty"));
		return 0;
	}
	int32_t OpenEncoderDetails(const char* presetName) override
	{
		fLog.push_back(std::string("encoder details ") + (presetName != nullptr ? presetName : "<none>"));
		return 0;
	}
	void SetLiveWindowResizing(bool allowed) override { fResizing = allowed; }

	qoStrings Take()
	{
		qoStrings taken;
		taken.swap(fLog);
		return taken;
	}

	qoStrings fLog;
	bool fResizing = true;
};

// The window bar's pictures by command.
class qoRecordingBar : public eWindowBar_XI {
public:
	int32_t QueryInterface(const char*, void** out) override
	{
		if (out != nullptr)
			*out = nullptr;
		return -1;
	}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t EnableByCommand(const char*, bool) override { return -1; }
	int32_t SetImageByCommand(const char* command, const char* image) override
	{
		fImages.emplace_back(command, image);
		return 0;
	}
	void SelectByCommand(const char*) override {}

	// The last picture set for the command ("" for none).
	std::string Image(const char* command) const
	{
		for (auto it = fImages.rbegin(); it != fImages.rend(); ++it) {
			if (it->first == command)
				return it->second;
		}
		return "";
	}

	int32_t fRefs = 1;
	std::vector<std::pair<std::string, std::string>> fImages;
};

// The holds asked for, in order; shared with the test, as the panel owns
// the object.
class qoRecordingAwake : public zKeepAwake {
public:
	explicit qoRecordingAwake(std::shared_ptr<std::vector<bool>> holds) : fHolds(std::move(holds)) {}
	void Hold(bool held) override { fHolds->push_back(held); }

private:
	std::shared_ptr<std::vector<bool>> fHolds;
};

// Texts the test sets; any other key stands for itself.
class qoBroadcastTestTexts : public bGuiHooks {
public:
	qoBroadcastTestTexts() { Install(this); }
	~qoBroadcastTestTexts() override { Install(nullptr); }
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

// A window-modal dialog that keeps what it was asked, with its id.
class qoAskedDialog : public eFakeDialog {
public:
	qoAskedDialog(int32_t id, std::vector<std::string>& log) : eFakeDialog(id, log), fOwnID(id) {}
	void Configure(uint32_t type, const char* icon, const eDialogOptions& options) override
	{
		eFakeDialog::Configure(type, icon, options);
		gAsked.emplace_back(fOwnID, options);
	}
	static inline std::vector<std::pair<int32_t, eDialogOptions>> gAsked;

private:
	int32_t fOwnID;
};

// The panel's views from the application's description in a sash of the
// test kit, with the recording window bar; its messages pumped by the
// test. Going, it closes as a window does.
class qoPanelWindow {
public:
	qoPanelWindow(ePurse& purse, ePhoenix& phoenix, eWindowBar_XI* bar)
	{
		fSashData.Observe(fTableNotes.ID(0));
		fSash = eSash::Factory(purse, &fSashData, fSashData.AddSash(), zRecord());
		eView* tree = nullptr;
		EXPECT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='broadcast_panel_gui']"), &tree), 0);
		fSash->CreateHierarchy(tree);
		fSash->WindowBar_Set(bar);
		fHandler.AddObserver(fSash);
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		Pump();
		fTableNotes.Take();
	}
	~qoPanelWindow()
	{
		fSash->DetachFromWindow();
		fHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
	}
	qoPanelWindow(const qoPanelWindow&) = delete;
	qoPanelWindow& operator=(const qoPanelWindow&) = delete;

	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	zTestObservers fTableNotes{1};
	eSashData fSashData;
	eFakeOSWindow fWindow;
	zObserverHandler fHandler{"broadcast panel"};
	eSash* fSash = nullptr;
};
