/*
 * Runs the main window's live picture and its periodic upkeep. When the window is first shown, an
 * output device is made for the live view, and the session's ticker set is created on it and
 * started; activation and removal then reach that set only while fRunning says it runs. Apart from
 * this, a window ticker refreshes the title and the panel until RemoveHandlers stops it.
 */
#include "qoStandInMainGlass.h"

#include "eView.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "qomBroadcastGlass.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roXIDisplay.h"

namespace {

constexpr float kLiveFPS = 30.0f;

}  // namespace

qoStandInMainGlass::qoStandInMainGlass(ePurse& purse, qoDocumentSession* session) : qoSessionGlass(purse, session)
{
}

qoStandInMainGlass::~qoStandInMainGlass() = default;

void qoStandInMainGlass::InstallHandlers()
{
	update_title();
	Ticker_Start(kTickMillis);
}

// The live view's display gets an output device of the document's frame
// size; the session's set renders the live model into it, its audio
// ticker into the session's audio output.
int32_t qoStandInMainGlass::attach_live_view()
{
	qoDocument* document = GetDocument();
	eView* view = ViewFindByName(kLiveView);
	if (document == nullptr || view == nullptr || fSession->BufferGroup() == nullptr)
		return -1;
	void* found = nullptr;
	if (const int32_t err = view->QueryInterface(kroXIDisplay, &found); err < 0 || found == nullptr)
		return -1;
	xRef<roXIDisplay> display(static_cast<roXIDisplay*>(found));
	int32_t width = 0;
	int32_t height = 0;
	document->AspectRatioSize(&width, &height);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetFloat(kMoFPS, kLiveFPS);
	roMediaBuffer* output = nullptr;
	// A call that reports success but hands back no buffer still counts as a failure: err 0 with a
	// null output returns -1, while a nonzero err is passed on unchanged.
	if (const int32_t err = fSession->BufferGroup()->CreateOutputDevice(display.Get(), &format, kLiveFlags, &output);
		err != 0 || output == nullptr)
		return err != 0 ? err : -1;
	fLiveOutput = xRef<roMediaBuffer>(output);
	qoClockController* clocks = fSession->ClockController();
	const int32_t err = fSession->TickerSet()->Create(fSession->BufferGroup(), output, clocks->AudioBufferGroup(),
		fSession->AudioOutput(), document->LiveModel(), clocks->CurrentClock(), clocks->MasterClock(), 0, kLiveFlags);
	if (err != 0)
		return err;
	clocks->SetDisplay(output);
	return 0;
}

void qoStandInMainGlass::WindowShown(bool shown)
{
	// fLiveOutput outlives RemoveHandlers, which clears only fRunning, so a window shown again
	// after that attaches no second output.
	if (!shown || fRunning || fLiveOutput)
		return;
	if (attach_live_view() != 0)
		return;
	fSession->TickerSet()->Start(kTickerPriority, kTickerName, qoCueThread::kOnMultiprocessor);
	fRunning = true;
}

void qoStandInMainGlass::Activate(bool active)
{
	if (fRunning)
		fSession->TickerSet()->Activate(active);
}

void qoStandInMainGlass::RemoveHandlers()
{
	Ticker_Stop();
	if (fRunning)
		fSession->TickerSet()->Stop();
	fRunning = false;
}

// The window ticker: the only periodic work of the main window. The sash
// ticks the panel's blink itself.
void qoStandInMainGlass::Ticker_Tick(int64_t)
{
	update_title();
	if (fPanel != nullptr) {
		fPanel->UpdateStatistics();
		fPanel->RefreshOutputs();
	}
}

void qoStandInMainGlass::update_title()
{
	qoDocument* document = GetDocument();
	if (document == nullptr)
		return;
	zString name;
	document->DisplayName(name);
	// This runs on every tick, so an unchanged name ends here and SetTitle is called only when the
	// document's display name differs from the last one set.
	if (name == fTitle)
		return;
	fTitle = name;
	SetTitle(name);
}
