#pragma once
#include <cstdint>

#include "moClock.h"
#include "roMediaFrame.h"

class roRenderer;

// A frame that is also an output: the audio output buffer, the OpenGL and
// memory displays derive from it, and the output consumers read the
// rendered program out of it. The base answers each output operation with
// "nothing here" (zerr_not_implemented, false, null); its frame key is -1,
// the key render operations use for a program's own output.
class roMediaBuffer : public roMediaFrame {
public:
	roMediaBuffer();

	// The render program hands each pass's time record over before the
	// pass; the base keeps a copy.
	virtual void SetRenderParams(const mo_time_rec& time);
	// Ticks skipped between the kept record and this one: 0 before the
	// first record was kept.
	int64_t ticks_since(const mo_time_rec& time) const;
	// Called by the render program: after composing (flag 1 when the
	// execution asked for it), before the source pass, at the start of
	// composing, and for each output frame it queues on the cue thread.
	virtual void DidComposite(int32_t flag);
	virtual void WillRenderSources();
	virtual void DidRenderSources();
	virtual void StartOutput();  // the tickers start or resume output into it
	virtual void StopOutput();
	virtual bool IsOutputRunning();
	virtual void Flush();
	// Called by whoever drew into the buffer last, once it is done: what
	// was drawn is handed on and the drawing context let go. Nothing here.
	virtual void FinishDrawing(int32_t flags);
	virtual void AddOutputUser();
	virtual void RemoveOutputUser();
	virtual void WillRenderOnCueThread(roMediaFrame* frame);
	// flags := set | (flags & ~clear); the new flags.
	virtual uint32_t SetFlags(uint32_t set, uint32_t clear);
	// A new picture size ('mwid', 'mhei' of a 'vido' record) for the output
	// and what backs it; zerr_not_implemented here. The ticker's thread or
	// its lock holder: never while a pass renders.
	virtual int32_t SetVideoFormat(const zRecord& format);
	// Index 0 or less: copies the buffer's own format into the record,
	// true; any other index: false, the record untouched.
	virtual bool GetOutputFormat(zRecord* format, int32_t index);
	virtual int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength);
	virtual int32_t BeginReadOutput(void* destination, int32_t bytes, int32_t* outLength,
		int32_t* outRequestID);
	virtual int32_t FinishReadOutput(void* destination, int32_t requestID);
	virtual bool IsAsyncReadOutput();
	virtual int32_t SetOutputFormat(zRecord* format);
	// The size of the reads that follow, after SetOutputFormat: 'mwid',
	// 'mhei' and 'mbpr' of format, its colour space the one set. A buffer
	// that reads at its set size only answers zerr_not_implemented here.
	virtual int32_t SelectReadSize(const zRecord& format);
	virtual void EndReadOutput();
	// The renderer that composes top-level draws into this output, null here.
	virtual roRenderer* GetProgramRenderer();
	// The target renderer a video program keeps, with a reference; null here.
	virtual roRenderer* GetVideoTargetRenderer();

	uint32_t GetFlags() const { return fFlags; }

protected:
	~roMediaBuffer() override;

private:
	mo_time_rec fTime{ .media_time = -1 };
	uint32_t fFlags = 0;
};
