#pragma once
#include <cstdint>
#include <memory>

#include "qoParamGlass.h"
#include "xRef.h"

class bAppInterface;
class bDocument;
class bShotAccessor;
class bShotModel;
class ePhoenix;
class moSystemClock;
class qoCoreImageBinder;
class qoTickerSet;
class roMediaBuffer;
class roTheater;

// The transition editor: a popup of the document's transitions, the chosen
// transition's parameter widgets and a preview in which the transition
// runs from sample picture A to sample picture B on a private theater and
// shot model, so the document's program is never touched. Clicks in the
// preview set position parameters. Okay stores, Cancel closes without
// storing.
//
// Mode 2 keeps one settings record per transition asset (a copy of the
// document's transition data, children tagged "transition" and keyed by
// 'runi'); mode 1 edits one shot's "transition_data". Flags 2 offers the
// transitions of kind 12, flags 4 those of kind 6.
//
// Views: "b_transition_popup", "b_transition_container" (the parameter
// rows), "b_transition_3dview" (the preview, a video view answering
// "roXIDisplay") and the "okay" button.
//
// The preview draws at 400 x 300 through a ticker set of its own, started
// as "transition", on a refresh-rate clock ticking on the thread
// "transition display clock"; the set pauses while the window is
// inactive. Without a clock, a display or an output device the preview
// stays blank and the editor still edits.
//
// Main thread. The private model is changed under its theater's write
// lock, which the preview's render thread reads under its read lock; the
// document's transition data is replaced under the document table's write
// lock, which a switch reads under its read lock. The document and the
// application outlive the glass.
class bTransitionGlass : public qoParamGlass {
public:
	static constexpr uint32_t kWindowClass = 'bTRe';
	static constexpr int32_t kModeShot = 1;
	static constexpr int32_t kModeDocument = 2;
	static constexpr uint32_t kFlagEffects = 2;  // kind 12
	static constexpr uint32_t kFlagMattes = 4;   // kind 6
	static constexpr int64_t kPreviewDuration = 2500000;  // microseconds
	static constexpr int32_t kPreviewWidth = 400;
	static constexpr int32_t kPreviewHeight = 300;
	static constexpr uint8_t kPreviewPriority = 1;
	static constexpr const char* kTickerName = "transition";
	static constexpr const char* kClockThreadName = "transition display clock";
	static constexpr const char* kHelpBook = "main";
	static constexpr const char* kHelpPage = "trans_edit";

	// The application shows the help page.
	bTransitionGlass(bAppInterface& app, ePurse& purse, ePhoenix& phoenix, bDocument& document, int32_t mode,
		uint32_t flags);
	~bTransitionGlass() override;

	// The five options; a preselection of a kind the flags do not offer
	// is dropped (one that cannot be read is kept).
	void SetOptions(int32_t sampleA, int32_t sampleB, int32_t shotID, int32_t preselected, int32_t shotField);

	bool WindowPositionIsPointInPrefs() const override { return true; }
	void GetWindowInformation(zRecord& info) override;
	void InstallHandlers() override;
	// Stops the preview while the views are still there.
	void RemoveHandlers() override;
	// Resumes or pauses the preview.
	void Activate(bool active) override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void ScreenToData() override;
	// Stores the settings (mode 1: the shot's, else the document's
	// transition data), marks the document dirty and closes. Safe to call
	// twice; true.
	virtual bool Okay();

	void SelectTransition(int32_t assetID);
	int32_t CurrentTransition() const { return fCurrent; }
	const zRecord& Settings() const { return *fSettings; }
	// The private preview model and whether a take runs in it.
	bShotModel& PreviewModel() { return *fModel; }
	bool TransitionRunning();
	void RunTransition();
	// The preview's tickers; null while it is not attached.
	qoTickerSet* PreviewTickers() const { return fTickers.get(); }

private:
	bool preview_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool okay_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void fill_popup();
	bool offered(int32_t kind) const;
	int32_t kind_of(int32_t assetID);
	void load_settings(int32_t assetID);
	void build_views();
	void apply_settings();
	void store_into_copy();
	// Under the private model's write lock: the picture into the shot.
	void fill_sample(bShotAccessor* shot, int32_t picture);
	// The sample picture for the option; not under the model's lock.
	int32_t sample_of(int32_t option, const char* uniqueID);
	void show_a();
	int64_t now() const;
	// The output device, the tickers and the clock; nothing on failure.
	void attach_preview();
	void detach_preview();

	bAppInterface& fApp;
	ePhoenix& fPhoenix;
	bDocument& fDocument;
	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bShotModel> fModel;
	std::unique_ptr<qoCoreImageBinder> fBinder;
	xRef<roMediaBuffer> fOutput;
	std::unique_ptr<qoTickerSet> fTickers;  // over fModel: goes first
	xRef<moSystemClock> fClock;
	std::unique_ptr<zRecord> fDescription;
	std::unique_ptr<zRecord> fSettings;
	std::unique_ptr<zRecord> fDataCopy;  // mode 2
	std::unique_ptr<zRecord> fMenu;
	int32_t fCurrent = 0;
	int32_t fSampleA = 0;
	int32_t fSampleB = 0;
	int32_t fPreselected = 0;
	int32_t fShotID = 0;
	int32_t fShotField = 0;
	int32_t fMode;
	uint32_t fFlags;
	int32_t fObserverID = 0;
	bool fClosed = false;
};
