#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ro3DSceneRenderer.h"
#include "roMemoryDisplayGroup.h"
#include "roRenderOp.h"
#include "roTestDisplays.h"

// Doubles for render programs: renderers that paint real pixels and log
// what each pass asked of them, a memory display that composes with them
// and a group that makes such displays. Pixels are 'rgb ' (A, R, G, B).

// What renderers were asked during passes, in order; safe from the
// ticker and the cue thread.
class roOpLog {
public:
	void Add(std::string line);
	std::vector<std::string> Take();
	// The thread each source drew on, by name, since the last Take.
	std::map<std::string, std::thread::id> DrawThreads();

private:
	std::mutex fLock;
	std::vector<std::string> fLines;                      // guarded by fLock
	std::map<std::string, std::thread::id> fDrawThreads;  // guarded by fLock
};

// A source of a fixed size that paints one colour over a band of columns
// (left and right as parts of the width) and leaves the rest transparent.
class roPaintSource : public roRenderer {
public:
	roPaintSource(const char* name, uint32_t argb, roOpLog* log, int32_t width = 180, int32_t height = 120,
		float left = 0.0f, float right = 1.0f);

	uint32_t Type() override { return 'Rpnt'; }
	bool DrawsSource() override { return true; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 600 * 3600; }
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	bool SupportsFormat(zRecord* format) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;

	const std::string& Name() const { return fName; }
	// Runs inside RenderSource (on whichever thread draws), before painting.
	std::function<void(roRenderContext*)> onRender;
	int32_t renderResult = 0;  // what RenderSource answers

private:
	std::string fName;
	uint32_t fARGB;
	roOpLog* fLog;
	int32_t fWidth;
	int32_t fHeight;
	float fLeft;
	float fRight;
};

// Composes its inputs, in order, over its outputs (alpha over, each input
// scaled to the output by nearest pixel). With two outputs it composes a
// transition's sides: inputs of input index 0 into the first, the others
// into the second. As a scene target it logs the filter composites it is
// handed and the end of each pass.
class roPaintCompositor : public ro3DSceneRenderer {
public:
	roPaintCompositor(const char* name, roOpLog* log) : fName(name), fLog(log) {}

	uint32_t Type() override { return 'Rcmp'; }
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	void SetFilterComposites(roBufferGroup* group, roMediaBuffer* output, roRenderOp** composites,
		int32_t count) override;
	void PassFinished() override;

	const std::string& Name() const { return fName; }
	int32_t Stops() const { return fStops; }
	void Stop() override { fStops++; }

private:
	std::string fName;
	roOpLog* fLog;
	int32_t fStops = 0;
};

// A transition: the first input fades into the second with the progress.
// A filter: copies its one input with red and blue swapped; with the
// composite flag it only names itself (the target renderer runs it).
class roPaintEffect : public roRenderer {
public:
	roPaintEffect(const char* name, roOpLog* log, uint32_t flags = 0) : fName(name), fLog(log), fFlags(flags) {}

	uint32_t Type() override { return 'Reff'; }
	uint32_t GetFlags() override { return fFlags; }
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	const std::string& Name() const { return fName; }

private:
	std::string fName;
	roOpLog* fLog;
	uint32_t fFlags;
};

// A memory display whose program renderer (and, when asked, scene target)
// is a compositor; it tells whether a pass is running between the
// start of its source pass and the end of its composing.
class roPaintDisplay : public roFakeMemoryDisplay {
public:
	roPaintDisplay(roOpLog* log, bool withTarget);

	roRenderer* GetProgramRenderer() override { return fProgram; }
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override;
	roRenderer* GetVideoTargetRenderer() override;
	int32_t SetOutputFormat(zRecord* format) override;
	void WillRenderSources() override { fInPass = true; }
	void DidComposite(int32_t) override { fInPass = false; }

	bool InPass() const { return fInPass.load(); }
	roPaintCompositor* Program() const { return fProgram; }
	roPaintCompositor* Target() const { return fTarget; }
	// The pixel at x, y as 0xAARRGGBB.
	uint32_t Pixel(int32_t x, int32_t y);
	int32_t readError = 0;      // ReadOutput answers it when not 0
	bool refusesLayout = false;  // SetOutputFormat fails; reads copy the display's own rows

protected:
	~roPaintDisplay() override;

private:
	roPaintCompositor* fProgram;
	roPaintCompositor* fTarget = nullptr;
	std::atomic<bool> fInPass{false};
};

// The memory display group: its output devices are paint displays; with
// refuse set it makes none; its displays' read-backs fail with readError,
// and with refuseLayout they take no layout of the reader's.
class roPaintGroup : public roMemoryDisplayGroup {
public:
	explicit roPaintGroup(roOpLog* log, bool refuse = false, int32_t readError = 0, bool refuseLayout = false)
		: fLog(log), fRefuse(refuse), fReadError(readError), fRefuseLayout(refuseLayout) {}
	int32_t CreateOutputDevice(void* host, zRecord* format, int32_t value, roMediaBuffer** outBuffer) override;
	int32_t OutputDevicesMade() const { return fMade; }

private:
	roOpLog* fLog;
	bool fRefuse;
	int32_t fReadError;
	bool fRefuseLayout;
	int32_t fMade = 0;
};

// The operations of a built pass as one line each: kind, renderer name,
// inputs and outputs by frame key, keys numbered #1, #2 ... in the order
// they first appear, -1 shown as "out".
std::vector<std::string> describe_ops(const roRenderOp* first);
