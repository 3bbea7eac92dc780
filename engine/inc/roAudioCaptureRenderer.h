#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "moMediaRecord.h"
#include "roDataFlowListener.h"
#include "roRenderer.h"
#include "wiTickAction.h"
#include "xRef.h"

class moRTBuffer;
class wiAudioConverter;
class wiSession;

// The default volume (fader position) of a source where none is stored.
float roDefaultVolume();

// The audio stream of a capture session as a source of the engine ('Raud').
// The capture thread's ticks go into a real-time buffer of 1.5 s, stamped
// with their sample position and arrival time; each audio pass reads the
// samples for its time, measured from an anchor taken at the latest tick,
// so the device's clock and the engine's are tied together. The anchor is
// taken again after a gap, a format change, an under-run and every 12
// minutes. Output: 44,100 Hz, 32 bits, at most two channels, converted by
// the capture library's converter where the capture differs.
//
// Tick runs on the capture thread, Render on the audio pass threads. The
// state lock is held by Render around its whole read (at most 10 ms of
// waiting for samples) and by Tick when it resets the buffer or changes
// the format, so no reset falls inside a read. Listeners (mask 12: 4
// nothing yet, 0 flowing) are told under the listeners' lock.
class roAudioCaptureRenderer : public roRenderer, public wiTickAction {
public:
	static constexpr uint32_t kType = 'Raud';
	static constexpr int32_t kOutputRate = 44100;
	static constexpr int32_t kMaxRate = 96000;
	static constexpr int64_t kReadTimeoutMicros = 10'000;
	static constexpr int64_t kReanchorMicros = 720'000'000;  // 12 minutes

	// Takes a reference to the session and reads the stream's format.
	roAudioCaptureRenderer(wiSession* session, uint32_t streamIndex, uint32_t streamNumber);

	int64_t Timescale() override { return kOutputRate; }
	int64_t Duration() override { return kOutputRate; }
	void Sleep() override {}  // the stream keeps running
	void Wake() override {}
	roRenderer* Acquire() override;
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
		int32_t outputCount, roRenderContext* context) override;
	bool SupportsFormat(zRecord*) override { return true; }
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// The status poll: starts the session when it is not running and
	// answers its result.
	int32_t SetBufferGroup(roBufferGroup* group) override;
	void Stop() override {}
	int32_t Describe(zRecord* record, int32_t flags) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
		const moMediaRecord&, void**) override;  // -28: audio comes by Tick
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override;
	int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size, int32_t count,
		int32_t timescale, double position, int32_t flags, const moMediaRecord& format) override;

	void AddListener(roDataFlowListener* listener);
	roDataFlowListener* RemoveListener(int32_t id);

	int64_t LateSamples() const;
	int64_t BufferResets() const { return fResets.load(); }
	int64_t Anchorings() const { return fAnchorings.load(); }  // anchors taken

protected:
	~roAudioCaptureRenderer() override;

private:
	class notification_part : public roXIDataFlowNotification {
	public:
		explicit notification_part(roAudioCaptureRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void AddListener(roDataFlowListener* listener) override { fOwner->AddListener(listener); }
		roDataFlowListener* RemoveListener(int32_t id) override { return fOwner->RemoveListener(id); }

	private:
		roAudioCaptureRenderer* fOwner;
	};

	static constexpr int32_t kResync = 151;

	void adopt_format_locked(int32_t rate, int32_t bytesPerFrame, int32_t channels);
	int32_t prepare_conversion_locked(const zRecord& requested, bool* outConvert);
	// Reads the pass's samples into data (bytes of the requested format);
	// silence and a resynchronisation when they do not come in time.
	int32_t read_locked(uint8_t* data, const zRecord& requested, int64_t bytes, bool convert,
		int64_t time);

	xRef<wiSession> fSession;
	const uint32_t fStreamIndex;
	const uint32_t fStreamNumber;
	notification_part fNotificationPart{this};
	std::unique_ptr<moRTBuffer> fBuffer;
	int32_t fCapacity = 0;

	zCritical* fLock;
	moMediaRecord fCaptureFormat;     // guarded by fLock
	moMediaRecord fConverterOutput;   // guarded by fLock; rate 0 asks for a new set-up
	moMediaRecord fOutputFormat;      // guarded by fLock
	std::vector<uint8_t> fStaging;    // guarded by fLock; a second of capture audio
	std::unique_ptr<wiAudioConverter> fConverter;  // guarded by fLock
	int32_t fSampleRate = 0;          // guarded by fLock (written by Tick under it)
	int32_t fBytesPerFrame = 0;       // guarded by fLock (written by Tick under it)
	int64_t fAnchorTime = 0;          // guarded by fLock; 0: not set
	double fAnchorPosition = 0.0;     // guarded by fLock; 0.0: not set
	int32_t fResyncFlag = 0;          // guarded by fLock
	int64_t fFirstRenderTime = 0;     // guarded by fLock
	int64_t fLateSamples = 0;         // guarded by fLock
	std::atomic<int64_t> fLastTickTime{0};
	std::atomic<double> fLastTickPosition{0.0};
	double fNextPosition = 0.0;       // capture thread
	int64_t fTotalSamples = 0;        // capture thread
	std::atomic<int64_t> fResets{0};
	std::atomic<int64_t> fAnchorings{0};

	zCritical* fListenersLock;
	int32_t fFlowState = 4;                       // guarded by fListenersLock
	std::vector<roDataFlowListener*> fListeners;  // owned; guarded by fListenersLock
};
