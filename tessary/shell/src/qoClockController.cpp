#include "qoClockController.h"

#include <memory>

#include "bShotAccessors.h"
#include "bShotModel.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"

namespace {

moSystemClock* system_clock(double rate)
{
	return new moSystemClock(rate);
}

}  // namespace

qoClockController::qoClockController(roBufferGroup* videoGroup, roBufferGroup* audioGroup, int32_t displayRate,
	ClockMaker maker)
	: fVideoGroup(xRef<roBufferGroup>::Retain(videoGroup)), fAudioGroup(xRef<roBufferGroup>::Retain(audioGroup))
{
	const ClockMaker make = maker ? maker : ClockMaker(system_clock);
	fMaster.Reset(make(kMasterRate));
	fPreview.Reset(make(kPreviewRate));
	fDisplay.Reset(make(DisplayRateOf(displayRate)));
}

qoClockController::~qoClockController()
{
	StopClocks();
	if (fPreview)
		fPreview->StopTicking();
	fAudioGroup.Reset();
	fMaster.Reset();
	fPreview.Reset();
	fDisplay.Reset();
	// The display's frames go with the group: the output is handed empty
	// render parameters first, so that it lets go of the last pass (and
	// takes its drawing context), and finishes drawing after.
	if (fDisplayTarget && fVideoGroup) {
		fDisplayTarget->SetRenderParams(mo_time_rec{});
		fVideoGroup->Clear();
		fDisplayTarget->FinishDrawing(0);
	}
	fDisplayTarget.Reset();
	fVideoGroup.Reset();
}

double qoClockController::DisplayRateOf(int32_t rate)
{
	if (rate == 0)
		return 30;
	return rate == -1 ? 60 : double(rate);
}

void qoClockController::StartClocks(int64_t time)
{
	if (fMaster)
		fMaster->StartTicking(time, "master clock", kClockPriority);
	if (fDisplay)
		fDisplay->StartTicking(time, "display clock", kClockPriority);
}

void qoClockController::StopClocks()
{
	if (fMaster)
		fMaster->StopTicking();
	if (fDisplay)
		fDisplay->StopTicking();
}

void qoClockController::StartPreviewClock()
{
	if (fPreview)
		fPreview->StartTicking(0, "preview clock", kClockPriority);
}

void qoClockController::SetFrameRate(int32_t rate)
{
	const double wanted = DisplayRateOf(rate);
	if (!fDisplay || fDisplay->GetRate() == wanted)
		return;
	// The master's time is read while it ticks: a stopped clock has none,
	// and the clocks would start again from 0.
	mo_time_rec now;
	if (fMaster)
		fMaster->GetTime(now);
	StopClocks();
	fDisplay->ChangeRate(wanted);
	StartClocks(now.media_time);
}

int64_t qoClockController::CurrentTime() const
{
	mo_time_rec now;
	if (moSystemClock* clock = CurrentClock())
		clock->GetTime(now);
	return now.media_time;
}

void qoClockController::SetDisplay(roMediaBuffer* target)
{
	if (!fDisplayTarget)
		fDisplayTarget = xRef<roMediaBuffer>::Retain(target);
}

int32_t qoClockController::CreateAudioOutput(roMediaBuffer** out)
{
	if (out == nullptr || !fAudioGroup)
		return -1;
	moMediaRecord request(kMoTypeAudio);
	request.SetFloat(kMoFPS, float(kMasterRate));
	const int32_t err = fAudioGroup->CreateOutputDevice(nullptr, &request, 0, out);
	if (err == 0 && *out != nullptr)
		(*out)->SetSampleCount(int32_t((*out)->AsInt32(kMoSampleRate, 0) / kMasterRate));
	return err;
}

int32_t qoClockController::RenderShotOnce(bShotAccessor* shot, bShotModel* model, const qoTickerSet& tickers)
{
	if (shot == nullptr || model == nullptr || !fMaster)
		return -1;
	mo_time_rec now;
	fMaster->GetTime(now);
	roEventAccessor slot;
	model->StageShot(now.media_time, shot, &slot);
	const int32_t flags = (tickers.Flags() & qoTickerSet::kFlagSnapshotBuild) != 0 ? kSnapshotBuildFlags : kBuildFlags;
	const struct {
		roRenderProgram* program;
		qoTicker* ticker;
	} passes[] = {
		{ tickers.GetVideoProgram(), tickers.GetVideoTicker() },
		{ tickers.GetAudioProgram(), tickers.GetAudioTicker() },
	};
	int32_t result = 0;
	for (const auto& pass : passes) {
		if (pass.program == nullptr)
			continue;
		// The copy draws through the target its ticker renders into, and
		// stops that target's renderer when it goes: it is made, run and
		// deleted between two of the ticker's renders, never beside one.
		auto render = [&]() {
			std::unique_ptr<roRenderProgram> copy(pass.program->Clone());
			model->LockRead();
			copy->SetRenderParams(now);
			int32_t err = copy->Build(flags, slot.GetRecordID());
			if (err == 0)
				err = copy->Execute();
			model->UnlockRead();
			copy.reset();
			if (err != 0 && result == 0)
				result = err;
		};
		if (pass.ticker != nullptr)
			pass.ticker->RunBetweenRenders(render);
		else
			render();
	}
	return result;
}
