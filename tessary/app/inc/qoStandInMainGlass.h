#pragma once
#include <cstdint>

#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class qomBroadcastGlass;
class roMediaBuffer;

// The main window's glass until the studio's own main window exists: it
// holds the preview and live video views, shows the session's program in
// the live view through the session's ticker set ("master3d ticker"),
// and titles the window with the document's display name.
//
// The set starts once the window is first shown, so that the live view
// has its window to draw into, and stops as the glass leaves its window.
// The window ticker keeps the title current and drives the window's
// broadcast panel, when it has one. Main thread.
class qoStandInMainGlass : public qoSessionGlass {
public:
	static constexpr const char* kLiveView = "qom_live_glview";
	static constexpr const char* kPreviewView = "qom_preview_glview";
	static constexpr const char* kTickerName = "master3d ticker";
	static constexpr uint8_t kTickerPriority = 4;
	static constexpr uint32_t kLiveFlags = 2;  // the live output follows the window's activation
	static constexpr int32_t kTickMillis = 100;  // finer than the panel's half-second blink

	qoStandInMainGlass(ePurse& purse, qoDocumentSession* session);
	~qoStandInMainGlass() override;

	void InstallHandlers() override;
	void RemoveHandlers() override;
	void WindowShown(bool shown) override;
	void Activate(bool active) override;
	void Ticker_Tick(int64_t milliseconds) override;

	// The panel embedded in the same window (borrowed: the window's sash
	// keeps both glasses); may be null.
	void SetBroadcastPanel(qomBroadcastGlass* panel) { fPanel = panel; }

	// The live view's output; null until the window was shown.
	roMediaBuffer* LiveOutput() const { return fLiveOutput.Get(); }
	bool IsRunning() const { return fRunning; }

private:
	int32_t attach_live_view();
	void update_title();

	qomBroadcastGlass* fPanel = nullptr;
	xRef<roMediaBuffer> fLiveOutput;
	zString fTitle;  // the title last given to the window
	bool fRunning = false;
};
