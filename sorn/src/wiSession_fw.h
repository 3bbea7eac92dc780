#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "moMediaRecord.h"
#include "platform/wiFireWire.h"
#include "wiDecompressor.h"
#include "wiMPEGTSHandler.h"
#include "wiSession.h"
#include "wiSinkHolder.h"
#include "zRecord.h"
#include "zThread.h"

// The capture session of a FireWire camcorder. For DV the receive thread
// copies each whole frame into one of four slots (the library's buffer
// lives only during its call) and queues it; the "dv worker" thread takes
// the oldest, delivers its audio (wiDVUtils) and decodes its picture into
// the video sink's buffer, or hands the compressed frame on (action 3)
// when asked. A frame that finds no free slot is dropped. For HDV the
// receive thread hands the transport packets to the HDV handler, whose
// decode threads deliver through the session's forwarding sink (which
// answers -2004 for a disabled stream). Stream 0 is the video, 1 the audio.
//
// The stream stops (a bus reset, or no data for kStallMicros, which the
// worker watches): DataFlowChanged(1) to the video sink, then the audio
// sink, once; the next data starts it again. A camcorder that leaves the
// bus stops the stream and tells the HDV handler that the device closes.
//
// A new quality or deinterlace setting is handed to the worker and applied
// between two frames, so the decoder never changes under a frame. The
// owner thread starts, stops and configures; SetAction, SetEnable,
// IsEnabled, GetConnectionFormat, IsRunning and StreamCount may come from
// any thread.
class wiSession_fw : public wiSession, public zThreadMain {
public:
	static constexpr int32_t kFrameSlots = 4;
	static constexpr int32_t kTimescale = 2997;
	static constexpr int64_t kStallMicros = 1'000'000;

	wiSession_fw();

	// The camcorder the record's "guid" ("%llu-%llu") names, else the last
	// one with the record's "name". -1 when there is none, it sends HDV
	// and the decoders are missing, or the connection fails; -2001 when a
	// session receives on its channel and bus already or the channel is
	// busy, -2002 when the bus lacks the bandwidth.
	int32_t InitializeSession(zRecord* device, const char* url, xCUnknown* owner,
		int32_t* outStreamIndex) override;
	int32_t UpdateDeviceSettings(zRecord*) override { return 0; }
	int32_t SetAction(wiTickAction* sink, int32_t streamIndex, int32_t streamNumber) override;
	// -2002 when the adapter has no room for the reception.
	int32_t Start() override;
	// Ends reception and the worker and gives every queued frame back.
	int32_t Stop() override;
	int32_t CloseStreams() override { return 0; }
	int32_t ReopenStreams() override { return 0; }
	int32_t GetProperty(uint32_t id, int32_t* outCount, void* outValue) override;
	int32_t ReconfigureDeviceOutput(int32_t streamPosition, zRecord* settings,
		const moMediaRecord* wanted) override;
	int32_t SetEnable(int32_t streamIndex, int32_t streamNumber, bool enable) override;
	bool IsEnabled(int32_t streamIndex, int32_t streamNumber) override;
	int32_t GetConnectionFormat(int32_t streamIndex, moMediaRecord* outFormat,
		int32_t streamNumber) override;
	int32_t RequestCompressedData() override;  // -1 while running
	int32_t GetDescription(zRecord* outDescription) override;
	bool IsRunning() override;
	int32_t StreamCount(int32_t) const override { return 2; }

	int32_t Main(int32_t argc, const char** argv) override;  // the "dv worker"

	// Frames waiting for the worker, and frames lost: damaged on the way
	// or finding no free slot (tests, diagnostics).
	int32_t QueuedFrames();
	int64_t LostFrames();
	// The HDV video decoder's counts; zero for DV.
	wiMPEGVideoDecoder::Counts HDVVideoCounts();

	// The codec type of a DV mode byte.
	static uint32_t CodecTypeForMode(uint8_t mode);

protected:
	~wiSession_fw() override;

private:
	// The sink the HDV decode threads deliver to: it announces the flow
	// and forwards to the session's sinks while their stream is enabled.
	class HDVForward : public wiTickAction {
	public:
		explicit HDVForward(wiSession_fw& session) : fSession(session) {}
		int32_t DataFlowChanged(wi_flow flow) override;
		int32_t PrepareToRecieveTick(wi_action action, int64_t time, int32_t size, int32_t count,
			int32_t timescale, int32_t position, int32_t flags, const moMediaRecord& format,
			void** outBuffer) override;
		int32_t TickReceivedToBuffer(wi_action action, int64_t time, int32_t size, int32_t count,
			int32_t timescale, int32_t position) override;
		int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size, int32_t count,
			int32_t timescale, double position, int32_t flags, const moMediaRecord& format) override;

	private:
		wiSession_fw& fSession;
		// The video sink held from a picture's PrepareToRecieveTick to its
		// TickReceivedToBuffer, so it cannot go while the decoder writes
		// into its buffer. The video decode thread's.
		std::optional<wiSinkHolder::Delivery> fPicture;
	};

	struct Slot {
		std::vector<uint8_t> bytes;
		int32_t length = 0;
		int64_t timeMicros = 0;
		int64_t counter = 0;
	};

	void receive(const uint8_t* frame, int32_t length, int32_t message);
	void receive_packets(const uint8_t* packets, int32_t length);
	void flow_started();
	void flow_stopped();
	void set_hdv_format_locked(int32_t quality);
	void process(Slot& slot);
	void deliver_audio(const Slot& slot);
	void apply_settings_locked();
	void teardown();

	HDVForward fForward{*this};
	wiSinkHolder fForwardHolder;                // holds fForward while the HDV handler lives
	std::unique_ptr<wiMPEGTSHandler> fHDV;      // an HDV camcorder's; fed by the receive thread
	std::unique_ptr<wiFireWireReceiver> fReceiver;
	wiFireWireDevice fDevice;
	std::unique_ptr<zRecord> fDeviceRecord;
	zThread* fWorker = nullptr;
	wiDecompressor fDecompressor;  // the worker's
	std::vector<int16_t> fAudio;    // the worker's
	double fAudioPosition = 0;      // the worker's
	int64_t fLastCounter = -1;      // the worker's
	uint32_t fCodecType = 'dvc ';
	bool fCompressed = false;       // set before Start only
	wiSinkHolder fVideoSink;
	wiSinkHolder fAudioSink;
	std::atomic<bool> fVideoEnabled{true};
	std::atomic<bool> fAudioEnabled{true};

	// Held across a flow change and its two notices; taken after the
	// HDV decoder's lock, never with fLock.
	std::mutex fFlowLock;
	std::mutex fLock;
	std::condition_variable fWork;
	Slot fSlots[kFrameSlots];        // guarded by fLock while queued
	std::vector<int32_t> fFree;      // guarded by fLock
	std::deque<int32_t> fQueue;      // guarded by fLock; oldest first
	bool fKeepRunning = false;       // guarded by fLock
	bool fRunning = false;           // guarded by fLock
	int64_t fCounter = 0;            // guarded by fLock
	int64_t fCorrupt = 0;            // guarded by fLock
	int64_t fDropped = 0;            // guarded by fLock
	moMediaRecord fVideoFormat;      // guarded by fLock
	moMediaRecord fAudioFormat;      // guarded by fLock
	zRecord fSettings;               // guarded by fLock; applied by the worker
	bool fSettingsPending = false;   // guarded by fLock
	int64_t fLastArrival = 0;        // guarded by fLock; zTime::MicroNow of the last data, 0 before any
	int32_t fRunningChannel = -1;
};
