#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "wiMPEGDecoders.h"
#include "wiTSDemux.h"
#include "zThread.h"

class wiSinkHolder;

// One decode thread ("hdv worker") with its queue of PES packets, oldest
// first. Each packet goes back to the demultiplexer once processed; the
// packets still queued when the thread stops go back with it.
class wiMPEGDecodeThread : public zThreadMain {
public:
	using Processor = void (*)(void* owner, wiPESPacket* packet, int32_t depth);
	wiMPEGDecodeThread(wiTSDemux& demux, Processor processor, void* owner, uint8_t priority);
	~wiMPEGDecodeThread() override;  // stops the thread

	void PostPacket(wiPESPacket* packet);
	int32_t QueueCount() const;
	// Ends the thread and gives the queued packets back; later posts go
	// straight back.
	void Stop();
	int32_t Main(int32_t argc, const char** argv) override;

private:

	wiTSDemux& fDemux;
	Processor fProcessor;
	void* fOwner;
	mutable std::mutex fLock;
	std::condition_variable fWork;
	std::deque<wiPESPacket*> fQueue;  // guarded by fLock
	bool fRunning = true;             // guarded by fLock
	zThread* fThread = nullptr;
};

// The HDV path of a FireWire session: transport packets in, decoded
// pictures ('2vuy', converted into the sink's buffer) and 48 kHz stereo
// sound out, on a video thread (priority 4) and an audio thread
// (priority 3). DeliverTSPackets belongs to the thread that receives the
// stream; the rest is safe from any thread.
class wiMPEGTSHandler {
public:
	wiMPEGTSHandler(wiSinkHolder& videoSink, wiSinkHolder& audioSink);
	~wiMPEGTSHandler();  // stops both threads, then the demultiplexer goes
	wiMPEGTSHandler(const wiMPEGTSHandler&) = delete;
	wiMPEGTSHandler& operator=(const wiMPEGTSHandler&) = delete;

	// Both decoders are there.
	static bool IsAvailable();

	void DeliverTSPackets(int32_t count, const uint8_t* packets);
	// The end of the stream: the PES packets being assembled go on.
	void Flush();
	// The device closes: the video decoder is flushed and waits for the
	// next sequence header.
	void DeviceClosing();
	void ChangeOutputQuality(int32_t quality, bool deinterlace);

	int32_t QueueCount(int32_t type) const;
	wiMPEGVideoDecoder::Counts VideoCounts() const;
	int64_t AudioSamples() const;
	int64_t DroppedPackets() const;

private:
	static void process_video(void* owner, wiPESPacket* packet, int32_t depth);
	static void process_audio(void* owner, wiPESPacket* packet, int32_t depth);
	static int32_t video_depth(void* owner);

	wiMPEGVideoDecoder fVideo;
	wiMPEGAudioDecoder fAudio;
	std::atomic<int64_t> fAudioSamples{0};
	std::unique_ptr<wiTSDemux> fDemux;
	std::unique_ptr<wiMPEGDecodeThread> fVideoThread;
	std::unique_ptr<wiMPEGDecodeThread> fAudioThread;
};
