#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "moEncodedPreview.h"
#include "moMediaRecord.h"
#include "xRef.h"
#include "zScale.h"

class ffEncoder;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// The encoded preview of a writing movie: the packets of its video
// encoder decoded again on a thread of the preview's own, each picture
// handed to the output view's callback as '2vuy' at the track's size, so
// that the operator sees what the encoder made. The preview never asks
// the encoder for anything: it starts at the next key frame the encoder
// makes, and when the view falls behind it drops packets up to the next
// one, so the writers never wait for it.
class ffPreview {
public:
	// For the movie's video encoder, track in the movie (the encoder
	// outlives the preview). Announces the picture format to the callback
	// (AcceptsFormat, SetState 1): 0; zerr_unsupported_format when it takes
	// no '2vuy'; its refusal of the format; the decoder's failure.
	static int32_t Create(moXIEncodedPreviewCallback* callback, const ffEncoder& encoder, int32_t track,
		std::unique_ptr<ffPreview>* out);
	~ffPreview();  // stops and tells the callback (SetState 3)
	ffPreview(const ffPreview&) = delete;
	ffPreview& operator=(const ffPreview&) = delete;

	// Tells the callback that encoding runs (SetState 2) and starts the thread.
	void Start();
	// A copy of the packet when it is of the preview's track. Any thread,
	// one at a time (the movie's packet lock).
	void Queue(int32_t track, const AVPacket* packet);

private:
	ffPreview(moXIEncodedPreviewCallback* callback, int32_t track);
	void run();
	void show(AVPacket* packet);
	void hand_over(const AVFrame* picture);

	xRef<moXIEncodedPreviewCallback> fCallback;
	const int32_t fTrack;
	moMediaRecord fFormat;               // what the callback gets
	AVRational fTimeBase{1, 1};          // of the encoder's packets
	AVCodecContext* fDecoder = nullptr;  // owned; used by fThread once started
	SwsContext* fScaler = nullptr;       // owned; used by fThread
	std::vector<uint8_t> fPicture;       // used by fThread; one picture in fFormat
	zScaleScratch fScratch;              // used by fThread

	std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<AVPacket*> fQueue;  // guarded by fLock; owned
	bool fWaitingForKey = true;    // guarded by fLock
	bool fStopping = false;        // guarded by fLock
	std::thread fThread;
};
