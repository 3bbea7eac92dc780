#pragma once
#include <cstdint>
#include <memory>

#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class bShotModel;
class moClock;
class qoTickerSet;
class roEventAccessor;
class roMediaBuffer;
class zRecord;

// The controller of one video view of a window (any view answering
// "roXIDisplay"): it binds the view to an output device of the session's
// video buffer group, drives the tickers that draw into it, and keeps the
// view's shape and the render options in step with the document and the
// preferences.
//
// Two modes, chosen at attachment. Shared (the main window's live view):
// the session's ticker set, borrowed, started as "master3d ticker" with
// the program's cue thread on machines with several processors, and with
// its "audio ticker" on the session's audio output and master clock. Own
// (every other view): a ticker set of the glass's, "preview ticker", no
// cue thread, no audio.
//
// Main thread; the tickers draw on threads of their own. Every operation
// but AttachDisplay does nothing while the glass is not attached.
class qoDisplayGlass : public qoSessionGlass {
public:
	static constexpr const char* kSharedTickerName = "master3d ticker";
	static constexpr const char* kOwnTickerName = "preview ticker";
	static constexpr uint8_t kTickerPriority = 4;  // the system's default
	// AttachDisplay's flag: an output device of kind 2 whose flag 2
	// follows the window's activation.
	static constexpr uint32_t kFlagFollowsActivation = 2;
	static constexpr uint32_t kFlagScaleVideoOff = 4;  // the ticker set's flag
	static constexpr int32_t kMinimumHeight = 240;     // minimum width = aspect x this

	qoDisplayGlass(ePurse& purse, qoDocumentSession* session);
	~qoDisplayGlass() override;

	void InstallHandlers() override {}
	void RemoveHandlers() override;
	bool HandleCommand(const char*) override { return false; }
	void Activate(bool active) override;
	void Prefs_Changed(zRecord& prefs) override;

	// Binds the named view of the window to an output device for the
	// format ('vido': 'mwid', 'mhei', 'mfps') and makes the tickers on the
	// model and clock; sharedTickers (with audioOutput) selects shared
	// mode, null own mode. 0; -1 without buffer group, scene source, view
	// or display, or when the group makes no device; or the group's error.
	// Starts nothing.
	int32_t AttachDisplay(const char* viewName, bShotModel* model, const zRecord& outputFormat, moClock* videoClock,
		uint32_t flags, roMediaBuffer* audioOutput, qoTickerSet* sharedTickers);
	void Start();
	void Stop();
	void SetAudioPaused(bool paused);
	// Every render of a tick shows the event; nothing for id 0.
	void SetTickContext(int32_t eventID);
	void ShowEvent(roEventAccessor* event);
	// The program renders at half the document's size; set before attaching.
	void SetHalfSize(bool half) { fHalfSize = half; }
	// The document's frame size (halved in half-size mode) to the tickers,
	// and its aspect ratio to the view.
	void UpdateVideoSize();

	qoTickerSet* GetTickerSet() const { return fTickers; }
	roMediaBuffer* GetOutputBuffer() const { return fOutput.Get(); }
	bool IsAttached() const { return fTickers != nullptr; }

private:
	void update_view_shape();  // 'prp%' and the minimum width from the aspect ratio

	xRef<roMediaBuffer> fOutput;
	std::unique_ptr<qoTickerSet> fOwnTickers;  // own mode's set
	qoTickerSet* fTickers = nullptr;           // the set in use: fOwnTickers, or the session's
	zString fTickerName;
	uint8_t fPriority = 0;
	bool fStartCueThread = false;
	int32_t fViewID = 0;
	bool fHalfSize = false;
};
