#pragma once
#include <cstdint>

class moMediaRecord;

// The frame sink: what a capture session delivers its pictures and sound
// to. The application's capture renderers implement it. Sessions call it
// only through a wiSinkHolder, on their delivering threads (a capture
// thread, a decoder thread); the sink locks its own data, and must never
// remove itself (wiSession::SetAction) while holding that lock, since a
// delivery in progress holds the session's guard and may be waiting for it.
class wiTickAction {
public:
	enum wi_action : int32_t {
		kActionVideo = 1,       // uncompressed pictures in the format's colour space
		kActionAudio = 2,       // interleaved PCM
		kActionCompressedDV = 3,
	};
	enum wi_flow : int32_t {
		kFlowStarted = 0,  // frames started to arrive
		kFlowStopped = 1,
	};
	// Bit of a delivery's flags: the picture is interlaced and should be
	// deinterlaced. No other bit is ever set.
	static constexpr int32_t kFlagDeinterlace = 2;

	virtual ~wiTickAction() = default;

	virtual int32_t DataFlowChanged(wi_flow flow) = 0;
	// The session is about to decode one picture of `size` bytes laid out
	// as `format` says and asks for the memory: 0 and a buffer, or 0 and a
	// null buffer to skip this picture; anything else refuses it.
	virtual int32_t PrepareToRecieveTick(wi_action action, int64_t time, int32_t size,
		int32_t count, int32_t timescale, int32_t position, int32_t flags,
		const moMediaRecord& format, void** outBuffer) = 0;
	// The buffer handed out by the last PrepareToRecieveTick holds the picture.
	virtual int32_t TickReceivedToBuffer(wi_action action, int64_t time, int32_t size,
		int32_t count, int32_t timescale, int32_t position) = 0;
	// `size` bytes of media at `data`, valid only during the call: the sink
	// copies what it keeps. count is pictures (1) or audio sample frames.
	virtual int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size,
		int32_t count, int32_t timescale, double position, int32_t flags,
		const moMediaRecord& format) = 0;
};
