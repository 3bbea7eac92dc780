/*
 * Ties one named view to the session's buffer group and drives the tickers that feed its output.
 * AttachDisplay finds the view, makes the output device, and then either borrows the caller's
 * ticker set or builds a private one. The playback calls after it forward to fTickers and do
 * nothing while that pointer is null, as it is again after RemoveHandlers. Changes of preference
 * or size go to the tickers and to the view, which is found anew by fViewID under the write lock.
 */
#include "qoDisplayGlass.h"

#include "bPrefs.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefs.h"
#include "qoTickerSet.h"
#include "roBufferGroup.h"
#include "roEventAccessor.h"
#include "roMediaBuffer.h"
#include "roXIDisplay.h"
#include "zTrace.h"

namespace {

constexpr zVarID kViewShadow = 'shdT';  // the video view's drop shadow
const zVarID kUseGPUYUV = zStringID::ID("ro:use_gpu_yuv");

}  // namespace

qoDisplayGlass::qoDisplayGlass(ePurse& purse, qoDocumentSession* session) : qoSessionGlass(purse, session) {}

qoDisplayGlass::~qoDisplayGlass() = default;

int32_t qoDisplayGlass::AttachDisplay(const char* viewName, bShotModel* model, const zRecord& outputFormat,
	moClock* videoClock, uint32_t flags, roMediaBuffer* audioOutput, qoTickerSet* sharedTickers)
{
	qoDocument* document = GetDocument();
	roBufferGroup* group = fSession != nullptr ? fSession->BufferGroup() : nullptr;
	// A set fTickers means a display is already attached, so a second call is refused until
	// RemoveHandlers has cleared it.
	if (group == nullptr || document == nullptr || document->SceneAssetSource() == nullptr || fTickers != nullptr)
		return -1;
	eView* view = ViewFindByName(viewName);
	if (view == nullptr)
		return -1;
	fViewID = view->RecordID();
	roXIDisplay* display = nullptr;
	if (view->QueryInterface(kroXIDisplay, reinterpret_cast<void**>(&display)) != 0 || display == nullptr)
		return -1;
	xRef<roXIDisplay> hold(display);
	roMediaBuffer* output = nullptr;
	zRecord format(outputFormat);
	const int32_t kind = (flags & kFlagFollowsActivation) != 0 ? 2 : 0;
	if (int32_t err = group->CreateOutputDevice(static_cast<xIUnknown*>(display), &format, kind, &output); err != 0)
		return err;
	if (output == nullptr) {
		// The group answered success with nothing to draw into: the view
		// stays blank and the caller learns of it.
		zTrace::Default()->TraceNote("display glass: the buffer group made no output device for \"%s\"\n",
			viewName != nullptr ? viewName : "");
		return -1;
	}
	fOutput.Reset(output);
	fPriority = kTickerPriority;

	roBufferGroup* audioGroup = nullptr;
	// A shared set stays the caller's: fOwnTickers is left empty, and the set gets the cue thread
	// and the session's audio group. A private set runs without sound, so audioGroup stays null
	// and the caller's audioOutput is dropped.
	if (sharedTickers != nullptr) {
		fTickers = sharedTickers;
		fStartCueThread = true;
		audioGroup = fSession->ClockController() != nullptr ? fSession->ClockController()->AudioBufferGroup() : nullptr;
	} else {
		fOwnTickers = std::make_unique<qoTickerSet>();
		fTickers = fOwnTickers.get();
		audioOutput = nullptr;
	}
	moClock* masterClock = fSession->ClockController() != nullptr ? fSession->ClockController()->MasterClock()
																	: nullptr;
	const int32_t result = fTickers->Create(group, output, audioGroup, audioOutput, model, videoClock, masterClock, 0,
		flags);
	if (result == 0)
		fTickerName = sharedTickers != nullptr ? kSharedTickerName : kOwnTickerName;
	return result;
}

void qoDisplayGlass::Start()
{
	// Priority, name and the cue thread choice were recorded by AttachDisplay, so it has to come
	// before this call.
	if (fTickers != nullptr)
		fTickers->Start(fPriority, fTickerName.String(),
			fStartCueThread ? qoCueThread::kOnMultiprocessor : qoCueThread::kNone);
}

void qoDisplayGlass::Stop()
{
	if (fTickers != nullptr)
		fTickers->Stop();
}

void qoDisplayGlass::SetAudioPaused(bool paused)
{
	if (fTickers != nullptr)
		fTickers->SetAudioPaused(paused);
}

void qoDisplayGlass::SetTickContext(int32_t eventID)
{
	// An ID of 0 is ignored, which leaves the earlier tick context in place.
	if (fTickers != nullptr && eventID != 0)
		fTickers->SetTickContext(eventID);
}

void qoDisplayGlass::ShowEvent(roEventAccessor* event)
{
	if (event != nullptr)
		SetTickContext(event->GetRecordID());
}

void qoDisplayGlass::Activate(bool active)
{
	if (fTickers != nullptr)
		fTickers->Activate(active);
}

void qoDisplayGlass::RemoveHandlers()
{
	qoSessionGlass::RemoveHandlers();
	if (fTickers == nullptr)
		return;
	// The tickers stop before the pointer goes. The reset then destroys a private set, while a
	// shared one is only stopped and left to its owner.
	fTickers->Stop();
	fTickers = nullptr;
	fOwnTickers.reset();
}

void qoDisplayGlass::Prefs_Changed(zRecord& prefs)
{
	qoPrefs preferences(prefs);
	bPrefsSection advanced;
	preferences.Advanced(advanced);
	bPrefsSection performance;
	preferences.Performance(performance);
	if (fTickers != nullptr) {
		// An output's consumer reads this flag on its own thread: the
		// record is written only when the preference changed it.
		roMediaBuffer* target = fTickers->GetVideoTarget();
		const bool gpuYUV = advanced.GetGPUCompression(true);
		// AsBool would answer true for a missing flag, so ExistsID is asked first; otherwise a
		// preference of true would never be written to a fresh target.
		if (target != nullptr && (!target->ExistsID(kUseGPUYUV) || target->AsBool(kUseGPUYUV, true) != gpuYUV))
			target->SetBool(kUseGPUYUV, gpuYUV);
		// The preference says "scale" and the flag says "do not scale", so the two are opposites.
		if (advanced.GetScaleVideo(true))
			fTickers->SetFlags(0, kFlagScaleVideoOff);
		else
			fTickers->SetFlags(kFlagScaleVideoOff, 0);
	}
	if (fViewID == 0)
		return;
	LockWrite();
	if (eView* view = ViewByID(fViewID))
		view->SetBool(kViewShadow, performance.GetDropShadows(true), kNotifyNever);
	// The lock is released first because update_view_shape takes it itself.
	UnlockWrite();
	update_view_shape();
}

void qoDisplayGlass::UpdateVideoSize()
{
	qoDocument* document = GetDocument();
	int32_t width = 0;
	int32_t height = 0;
	if (document == nullptr || !document->AspectRatioSize(&width, &height))
		return;
	// Integer division drops an odd pixel: 1919 becomes 959. Only the size given to the tickers is
	// halved; the view's shape comes from the document's aspect ratio.
	if (fHalfSize) {
		width /= 2;
		height /= 2;
	}
	if (fTickers != nullptr)
		fTickers->SetVideoSize(width, height);
	update_view_shape();
}

void qoDisplayGlass::update_view_shape()
{
	qoDocument* document = GetDocument();
	if (document == nullptr || fViewID == 0 || OwnerSash() == nullptr)
		return;
	const float aspect = document->AspectRatio();
	LockWrite();
	eView* view = ViewByID(fViewID);
	// A view that has no proportion yet takes any ratio, 1.5 too: without
	// one the layout stretches the picture to whatever the view is given.
	if (view != nullptr && (!view->ExistsID(kRukProportional) || view->AsFloat(kRukProportional, 0.0f) != aspect)) {
		// These writes notify nobody, so the limits and the layout are brought up to date by the
		// two calls that follow. The width is cut to a whole number: an aspect of 1.78 with a
		// minimum height of 100 would give 178, and 1.777 would give 177.
		view->SetFloat(kRukProportional, aspect, kNotifyNever);
		view->SetInt32(kRukMinWidth, int32_t(aspect * float(kMinimumHeight)), kNotifyNever);
		view->compute_min_max();
		view->ForceReLayout(0, 0);
	}
	UnlockWrite();
}
