/*
 * Runs one capture device from opening to streaming. Open selects the input, negotiates a format
 * and builds the grabber; Start switches the device on and hands the grabber to the idler, and
 * Stop undoes both in reverse. Changes of quality, input or settings go through negotiate with
 * streaming paused around it. fLock covers the enabled flag, the format and the replacing of the
 * grabber, which other threads may meet, while the rest relies on the owner thread.
 */
#include "wiVideoCapture.h"

#include <algorithm>

#include "platform/wiVideoDevice.h"
#include "platform/wiVideoNegotiation.h"
#include "platform/wiVideoSettings.h"
#include "wiIdler.h"
#include "wiSettingsDialog.h"
#include "wiVideoStream.h"
#include "zErrors.h"
#include "zTrace.h"

wiVideoCapture::wiVideoCapture(const char* path, const char* name)
	: fPath(path ? path : ""), fName(name ? name : "")
{
}

wiVideoCapture::~wiVideoCapture()
{
	Close();
}

int32_t wiVideoCapture::Open(int32_t input, int32_t quality, int32_t deinterlace)
{
	Close();
	std::unique_ptr<wiVideoDevice> device;
	if (wiVideoDevice::Open(fPath.c_str(), &device) != 0) {
		zTrace::Default()->TraceNote("wiVideoCapture - \"%s\" does not open\n", fPath.c_str());
		return zerr_failed;
	}
	std::vector<std::string> inputs;
	// A device that lists no inputs, or cannot list them, is used without selecting one.
	if (device->EnumInputs(&inputs) == 0 && !inputs.empty() && device->SetInput(input) != 0)
		return zerr_failed;
	// negotiate works on fDevice, so the device moves in first and is dropped again when
	// negotiation fails.
	fDevice = std::move(device);
	if (negotiate(quality, deinterlace) != 0) {
		fDevice.reset();
		return zerr_failed;
	}
	// SetEnabled may run on another thread. Under the lock the new grabber takes over the current
	// fEnabled, and no change falls between the two.
	std::lock_guard<std::mutex> lock(fLock);
	fGrabber = std::make_unique<wiVideoStream>(*fDevice, fDelivery, fSink);
	fGrabber->SetEnabled(fEnabled);
	return 0;
}

void wiVideoCapture::Close()
{
	// Stop needs both the grabber and the device, so it comes before either is freed. It also runs
	// outside fLock, so waiting for the idler does not hold up threads that want the lock.
	Stop();
	std::lock_guard<std::mutex> lock(fLock);
	// The grabber was built on *fDevice and therefore goes first.
	fGrabber.reset();
	fDevice.reset();
}

int32_t wiVideoCapture::negotiate(int32_t quality, int32_t deinterlace)
{
	wiVideoNegotiated negotiated;
	int32_t err = wiNegotiateVideo(fDevice.get(), fName.c_str(), quality, deinterlace, &negotiated);
	if (err == 0)
		err = fDelivery.Configure(negotiated, wiVideoStream::kTimescale);
	if (err != 0) {
		zTrace::Default()->TraceNote("wiVideoCapture - \"%s\" negotiates nothing (%d)\n",
			fName.c_str(), err);
		return zerr_failed;
	}
	// Kept only once negotiation and the delivery setup succeed, so SelectInput and ApplySettings
	// repeat the last values that worked.
	fQuality = quality;
	fDeinterlace = deinterlace;
	std::lock_guard<std::mutex> lock(fLock);
	return fFormat.Copy(fDelivery.Format(), true, true);
}

int32_t wiVideoCapture::start_streaming()
{
	wiIdler* idler = wiIdler::Default();
	if (idler == nullptr || fDevice->StartStreaming() != 0)
		return zerr_failed;
	fGrabber->Rewind();
	// If the idler refuses the grabber, the device is switched off again, so a failure leaves
	// nothing streaming.
	if (idler->AddGrabber(fGrabber.get()) != 0) {
		fDevice->StopStreaming();
		return zerr_failed;
	}
	return 0;
}

void wiVideoCapture::stop_streaming()
{
	// Off the idler first: once RemoveGrabber returns no pass is inside
	// the grabber, so the device's buffers can go.
	if (wiIdler* idler = wiIdler::Default())
		idler->RemoveGrabber(fGrabber.get());
	fDevice->StopStreaming();
}

int32_t wiVideoCapture::Start(wiCaptureHook::VideoReceived hook)
{
	if (fDevice == nullptr)
		return zerr_failed;
	// When already started the call succeeds without installing the new hook; a different hook
	// needs a Stop first.
	if (fStarted)
		return 0;
	fGrabber->SetHook(hook, fName.c_str());
	if (start_streaming() != 0)
		return zerr_failed;
	fStarted = true;
	return 0;
}

void wiVideoCapture::Stop()
{
	if (!fStarted)
		return;
	fStarted = false;
	stop_streaming();
}

int32_t wiVideoCapture::Renegotiate(int32_t quality, int32_t deinterlace)
{
	if (fDevice == nullptr)
		return zerr_failed;
	// A driver takes a new format only while it does not stream.
	if (fStarted)
		stop_streaming();
	const int32_t err = negotiate(quality, deinterlace);
	// Streaming resumes even when negotiate failed, and err still reports that failure. fStarted
	// stays true during the pause and is cleared only if the restart fails.
	if (fStarted && start_streaming() != 0) {
		fStarted = false;
		return zerr_failed;
	}
	return err;
}

int32_t wiVideoCapture::GetInputs(std::vector<std::string>* outNames, int32_t* outCurrent)
{
	if (fDevice == nullptr || fDevice->EnumInputs(outNames) != 0)
		return zerr_failed;
	if (outCurrent != nullptr && !outNames->empty() && fDevice->GetInput(outCurrent) != 0)
		return zerr_failed;
	return 0;
}

int32_t wiVideoCapture::SelectInput(int32_t input)
{
	if (fDevice == nullptr)
		return zerr_failed;
	if (fStarted)
		stop_streaming();
	// A refused input skips negotiation, but streaming is still resumed below.
	int32_t err = fDevice->SetInput(input);
	// Another input may give other pictures.
	if (err == 0)
		err = negotiate(fQuality, fDeinterlace);
	if (fStarted && start_streaming() != 0) {
		fStarted = false;
		return zerr_failed;
	}
	return err;
}

int32_t wiVideoCapture::ApplySettings(const char* text)
{
	if (text == nullptr)
		return zerr_bad_argument;
	if (fDevice == nullptr)
		return zerr_failed;
	const int32_t err = wiApplyVideoSettings(fDevice.get(), text);
	if (err != 0) {
		zTrace::Default()->TraceNote("wiVideoCapture - settings for \"%s\" do not apply (%d)\n",
			fName.c_str(), err);
		return err;
	}
	// Settings may change what the device delivers, so the format is negotiated again at the same
	// quality and deinterlace.
	return Renegotiate(fQuality, fDeinterlace);
}

int32_t wiVideoCapture::RunSettingsDialog(std::string* outText)
{
	if (fDevice == nullptr || outText == nullptr)
		return zerr_failed;
	std::vector<wiVideoControl> controls;
	if (fDevice->QueryControls(&controls) != 0)
		return zerr_failed;
	std::vector<wiSettingsControl> shown;
	for (const wiVideoControl& control : controls) {
		// The default stands in when GetControl cannot read the present value; its result is not
		// checked.
		int32_t value = control.defaultValue;
		fDevice->GetControl(control.id, &value);
		shown.push_back({control.id, control.name, control.minimum, control.maximum,
			control.defaultValue, value});
	}
	// Stop clears fStarted, so the state is remembered here for the restart after the dialog.
	const bool wasStarted = fStarted;
	Stop();
	const bool confirmed = wiSettingsDialog::Run(fName.c_str(), &shown);
	int32_t result = confirmed ? 1 : 0;
	if (confirmed) {
		// The chosen values go through the same clamping as a saved text.
		for (const wiSettingsControl& choice : shown) {
			for (const wiVideoControl& control : controls) {
				// Only ids the device reported are set, each held to the device's own range: 300
				// for a control of 0 to 255 is set as 255.
				if (control.id == choice.id)
					fDevice->SetControl(choice.id, std::clamp(choice.value, control.minimum, control.maximum));
			}
		}
		if (wiReadVideoSettings(fDevice.get(), outText) != 0)
			result = zerr_failed;
	}
	// The grabber outlives Stop and still holds the hook, so the restart passes the same one. This
	// runs after a cancelled dialog too.
	if (wasStarted && Start(fGrabber->Hook()) != 0)
		result = zerr_failed;
	return result;
}

void wiVideoCapture::SetEnabled(bool enabled)
{
	std::lock_guard<std::mutex> lock(fLock);
	fEnabled = enabled;
	if (fGrabber != nullptr)
		fGrabber->SetEnabled(enabled);
}

bool wiVideoCapture::IsEnabled() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fEnabled;
}

int32_t wiVideoCapture::CopyFormat(moMediaRecord* out) const
{
	if (out == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	return out->Copy(fFormat, true, true);
}

int64_t wiVideoCapture::DroppedBuffers() const
{
	return fDevice != nullptr ? fDevice->DroppedBuffers() : 0;
}
