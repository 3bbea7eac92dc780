/*
 * Splits an MPEG transport stream into PES packets and decodes video and audio on a worker thread
 * each. Fed packets go through the demultiplexer, whose callback queues each finished PES packet
 * on the matching thread, and that thread runs the decoder and gives the packet back. Packets
 * belong to the demultiplexer throughout, so it is created before the threads and destroyed after
 * them.
 */
#include "wiMPEGTSHandler.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

wiMPEGDecodeThread::wiMPEGDecodeThread(wiTSDemux& demux, Processor processor, void* owner,
	uint8_t priority)
	: fDemux(demux), fProcessor(processor), fOwner(owner)
{
	fThread = zThread::Factory("hdv worker", this, 0, priority);
}

wiMPEGDecodeThread::~wiMPEGDecodeThread()
{
	Stop();
}

void wiMPEGDecodeThread::Stop()
{
	{
		// Changing the flag under the lock keeps the worker from missing the wake-up between its
		// test and its wait.
		std::lock_guard<std::mutex> lock(fLock);
		fRunning = false;
	}
	fWork.notify_all();
	if (fThread != nullptr) {
		fThread->WaitForExit();
		delete fThread;
		fThread = nullptr;
	}
	// The worker has ended, so what is left in the queue goes back undecoded. A second Stop finds
	// no thread and an empty queue.
	std::lock_guard<std::mutex> lock(fLock);
	for (wiPESPacket* packet : fQueue)
		fDemux.Release(packet);
	fQueue.clear();
}

void wiMPEGDecodeThread::PostPacket(wiPESPacket* packet)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A null packet afterwards means the queue has taken it; one that arrives after Stop is
		// released below instead.
		if (fRunning && fThread != nullptr) {
			fQueue.push_back(packet);
			packet = nullptr;
		}
	}
	if (packet != nullptr)
		fDemux.Release(packet);
	fWork.notify_one();
}

int32_t wiMPEGDecodeThread::QueueCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32_t(fQueue.size());
}

int32_t wiMPEGDecodeThread::Main(int32_t, const char**)
{
	for (;;) {
		wiPESPacket* packet = nullptr;
		int32_t depth = 0;
		{
			std::unique_lock<std::mutex> lock(fLock);
			fWork.wait(lock, [&] { return !fRunning || !fQueue.empty(); });
			// Stopping comes before queued work, so Stop waits for at most the packet in hand.
			if (!fRunning)
				return 0;
			packet = fQueue.front();
			fQueue.pop_front();
			// The depth leaves out the packet just taken and is what the video decoder bases its
			// skipping on.
			depth = int32_t(fQueue.size());
		}
		// The lock is free here, because the video decoder asks for the queue's depth while it
		// works and that takes the same lock.
		fProcessor(fOwner, packet, depth);
		fDemux.Release(packet);
	}
}

wiMPEGTSHandler::wiMPEGTSHandler(wiSinkHolder& videoSink, wiSinkHolder& audioSink)
	: fVideo(videoSink), fAudio(audioSink)
{
	fAudio.Initialize();
	fDemux = std::make_unique<wiTSDemux>([this](wiPESPacket* packet) {
		(packet->type == 0 ? fVideoThread : fAudioThread)->PostPacket(packet);
	});
	fVideoThread = std::make_unique<wiMPEGDecodeThread>(*fDemux, process_video, this, 4);
	fAudioThread = std::make_unique<wiMPEGDecodeThread>(*fDemux, process_audio, this, 3);
}

// Both threads end before either goes: the video thread asks for its own
// queue's depth while it retries a picture.
wiMPEGTSHandler::~wiMPEGTSHandler()
{
	// reset() clears the pointer before it destroys the object, so a depth query from a running
	// video thread would go through null.
	fVideoThread->Stop();
	fAudioThread->Stop();
	fVideoThread.reset();
	fAudioThread.reset();
	fDemux.reset();
}

bool wiMPEGTSHandler::IsAvailable()
{
	return avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO) != nullptr &&
		avcodec_find_decoder(AV_CODEC_ID_MP2) != nullptr;
}

void wiMPEGTSHandler::DeliverTSPackets(int32_t count, const uint8_t* packets)
{
	if (packets == nullptr)
		return;
	for (int32_t i = 0; i < count; i++)
		fDemux->Feed(packets + size_t(i) * wiTSDemux::kPacketBytes, wiTSDemux::kPacketBytes);
}

void wiMPEGTSHandler::Flush()
{
	fDemux->Flush();
}

void wiMPEGTSHandler::DeviceClosing()
{
	fVideo.DeviceClosing();
}

void wiMPEGTSHandler::ChangeOutputQuality(int32_t quality, bool deinterlace)
{
	fVideo.SetQuality(quality, deinterlace);
}

int32_t wiMPEGTSHandler::QueueCount(int32_t type) const
{
	return (type == 0 ? fVideoThread : fAudioThread)->QueueCount();
}

wiMPEGVideoDecoder::Counts wiMPEGTSHandler::VideoCounts() const
{
	return fVideo.GetCounts();
}

int64_t wiMPEGTSHandler::AudioSamples() const
{
	return fAudioSamples.load();
}

int64_t wiMPEGTSHandler::DroppedPackets() const
{
	return fDemux->DroppedPackets();
}

void wiMPEGTSHandler::process_video(void* owner, wiPESPacket* packet, int32_t depth)
{
	auto* self = static_cast<wiMPEGTSHandler*>(owner);
	self->fVideo.Process(packet->bytes.data(), int32_t(packet->bytes.size()), depth, video_depth, self);
}

void wiMPEGTSHandler::process_audio(void* owner, wiPESPacket* packet, int32_t)
{
	auto* self = static_cast<wiMPEGTSHandler*>(owner);
	self->fAudio.Process(packet->bytes.data(), int32_t(packet->bytes.size()));
	// The count is published after each packet, so AudioSamples can read it from another thread
	// without touching the decoder.
	self->fAudioSamples.store(self->fAudio.Samples());
}

int32_t wiMPEGTSHandler::video_depth(void* owner)
{
	return static_cast<wiMPEGTSHandler*>(owner)->fVideoThread->QueueCount();
}
