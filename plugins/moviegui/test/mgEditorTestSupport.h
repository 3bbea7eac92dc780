#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eDataGlass.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eSashTestKit.h"
#include "moMovie.h"
#include "zRecord.h"

// A popup as the widget plug-in makes one: its items are the menu it was
// filled from, its current item the selected one.
class mgFakePopup : public eView, public ePopup_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return 1; }
	int32_t Release() override { return 1; }
	void FillFromMenu(const zRecord& menu) override;
	zRecord* CurrentItem() override;
	int32_t IndexForTitle(int32_t* index, const char* title, bool) override;
	int32_t SetItemText(int32_t, const char*) override { return -1; }

	std::vector<std::string> Titles() const;
	std::string CurrentTitle();

	zRecord fItems;
};

// A custom dialog that keeps its glass for the test, and what was asked.
class mgKeptDialog : public eFakeDialog {
public:
	using eFakeDialog::eFakeDialog;
	void ConfigureCustom(uint32_t which, const char*, const char* window, const char* gui, eDialogGlass* glass,
		const zRecord* record) override;

	struct Asked {
		uint32_t which = 0;
		std::string window;
		std::string gui;
		bool hadDescription = false;
		std::unique_ptr<eDialogGlass> glass;
	};
	static inline std::vector<Asked> gAsked;
};

// One window over a GUI description of the plug-in's resources, its
// messages pumped by the test. The glass given is embedded; going, the
// window closes as a window does.
class mgTestWindow {
public:
	// guiPath: "/app/gui/*[@name='quicktime_gui']" in file.
	mgTestWindow(ePurse& purse, const char* file, const char* guiName, eGlass* glass);
	// A window over a tree built elsewhere (it takes the tree), with its
	// glass embedded when one is given.
	mgTestWindow(ePurse& purse, eView* tree, eGlass* glass);
	~mgTestWindow();
	mgTestWindow(const mgTestWindow&) = delete;
	mgTestWindow& operator=(const mgTestWindow&) = delete;

	void Pump();
	eView* View(const char* name) { return fSash->ViewFindByName(name); }
	mgFakePopup* Popup(const char* name) { return dynamic_cast<mgFakePopup*>(View(name)); }
	// What the operator does: the variable changes and its handlers run.
	void Set(const char* name, zVarID variable, const char* text);
	void SetInt(const char* name, zVarID variable, int32_t value);
	void SetBool(const char* name, zVarID variable, bool value);
	std::string Text(const char* name);
	bool Ghosted(const char* name);
	bool Visible(const char* name);
	bool On(const char* name);

	eSash* fSash = nullptr;

	// A store of GUI descriptions that builds the views of the plug-in's
	// descriptions as the test's plain kinds and fake popups.
	static void RegisterViews(ePhoenix& phoenix);

private:
	void open(ePurse& purse, eView* tree, eGlass* glass);

	std::vector<std::string> fLog;
	eFakePlatformHooks fHooks{fLog};
	ePhoenix fPhoenix;
	eSashData fSashData;
	eFakeOSWindow fWindow;
	zObserverHandler fHandler{"export settings"};
};

// The host's helper as the output window gives it, noting each call.
class mgFakeHelper : public moExportGUIHelperFunctions {
public:
	void SettingsChanged() override { fChanges++; }
	int32_t GetEncoderPreset(zRecord&) override { return -1; }
	int32_t SaveSDPFile(const zRecord& output, const char* path) override;
	int32_t SaveRTSPReferenceMovie(const zRecord& output, const char* path) override;
	int32_t ShowHelp(const char* book, const char* page) override;
	// "path without extension_counter.extension", the counter raised.
	int32_t NumberedFileName(const char* path, int32_t* counter, zString& out) override;

	int32_t fChanges = 0;
	std::vector<std::string> fCalls;  // "sdp <path>", "rtsp <path>", "help <book>/<page>"
	zRecord fSaved;                   // the output of the last save
};
