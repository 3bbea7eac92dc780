#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffAudioReader.h"
#include "ffFormat.h"
#include "ffVideoReader.h"
#include "moMediaRecord.h"
#include "moMovie.h"

class ffDemuxer;

// One track of a movie file, read: a demuxer and a decoder of its own, so
// every read stream keeps its own position. SeekToTime sets the time the
// next ReadSample reads at; ReadSample converts the sample there into the
// format last given with SetFormat. It answers the file's chapters as
// "moXIStreamMarkers". The reading calls (SetFormat, SeekToTime,
// ReadSample, Sleep, Wake) may come from any thread and take the stream's
// lock; the plain queries read values fixed at creation.
class ffReadStream : public moStream, public moXIStreamMarkers {
public:
	// 0 and a stream with one reference for the caller; the open's failure.
	static int32_t Create(const std::string& path, const ffTrackInfo& track,
		const std::vector<ffMarker>& markers, ffReadStream** out);

	int64_t Timescale() const override { return fTrack.timescale; }
	int64_t Duration() const override { return fTrack.duration; }
	int64_t CurrentTime() const override { return fTime.load(); }
	// The frame number (video) or input sample number (audio) last read.
	int64_t CurrentSample() const override { return fCurrentSample.load(); }
	// The frame number of a video time by the frame rate; the sample number
	// of an audio time by the sample rate.
	int64_t SampleForTime(int64_t time) const override;
	int32_t ID() const override { return fTrack.streamIndex; }
	int32_t SetFormat(const moMediaRecord& format) override;
	int32_t SeekToTime(int64_t time) override;
	void Sleep() override;
	void Wake() override {}
	// Mode 2 (the quick pass of snapshots and icons) may give the key
	// frame nearest before the time; mode 0 is exact. A buffer smaller
	// than the sample answers moerr_bad_size with nothing written.
	int32_t ReadSample(void* destination, uint32_t size, uint32_t* received, int32_t mode) override;
	moMediaRecord* CurrentFormat() override { return &fCurrentFormat; }
	moMediaRecord* CreationFormat() override { return &fCreationFormat; }
	int32_t CanOutputFormat(moMediaRecord& format, bool exact) const override;

	int32_t MarkerCount() override { return int32_t(fMarkers.size()); }
	int32_t GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale) override;

	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override;
	int32_t Release() override;

private:
	ffReadStream(std::unique_ptr<ffDemuxer> demuxer, const ffTrackInfo& track,
		const std::vector<ffMarker>& markers);
	~ffReadStream() override;

	int32_t video_layout(const moMediaRecord& format, ffVideoReader::Layout* out) const;
	ffAudioReader::Layout audio_layout(const moMediaRecord& format) const;
	int32_t read_video(uint8_t* destination, uint32_t size, uint32_t* received, bool quick);
	int32_t read_audio(uint8_t* destination, uint32_t size, uint32_t* received);

	const ffTrackInfo fTrack;
	const std::vector<ffMarker> fMarkers;
	moMediaRecord fCreationFormat;
	moMediaRecord fCurrentFormat;  // set by SetFormat, during negotiation

	std::mutex fLock;
	std::unique_ptr<ffDemuxer> fDemuxer;           // guarded by fLock
	std::unique_ptr<ffVideoReader> fVideo;         // guarded by fLock; video tracks
	std::unique_ptr<ffAudioReader> fAudio;         // guarded by fLock; audio tracks
	ffVideoReader::Layout fVideoLayout;            // guarded by fLock
	int32_t fAudioFrameBytes = 0;                  // guarded by fLock
	int32_t fAudioRate = 0;                        // guarded by fLock
	int64_t fAudioPosition = 0;                    // guarded by fLock; output samples
	std::atomic<int64_t> fTime{0};
	std::atomic<int64_t> fCurrentSample{0};
};
