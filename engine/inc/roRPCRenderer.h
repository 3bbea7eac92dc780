#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "moMediaRecord.h"
#include "roQueuedSourceRenderer.h"
#include "roRPCSettings.h"
#include "zBuffer.h"

class roPixelConverter;
class roRPCPollThread;
class zRecord;
class zThread;

constexpr const char* kroXIRPC_Factory = "roXIRPC_Factory";
constexpr const char* kroXISourceEvents = "roXISourceEvents";
constexpr uint32_t kroRPCRendererType = 'Rrpc';

void roRPC_SetSettingsRecord(zRecord& settings, int32_t quality, int32_t fps);

// What a presenter source tells the event sink given to its mold: event 1
// with the failed call's code, event 2 (value 0) when the source falls
// back to waiting.
class roXISourceEvents : public xIUnknown {
public:
	virtual void SourceEvent(uint32_t rendererType, int32_t event, float value) = 0;
};

// The picture shown until the presenter's first screen arrives, in 'RGBA'
// (B, G, R, A bytes), rows top first.
struct roRPCPlaceholder {
	zBuffer pixels;
	int32_t width = 0;
	int32_t height = 0;
	int32_t bytesPerRow = 0;
};

// The screen of a computer running the presenter, as a live video source.
// A poll thread of its own ("rpc renderer") calls the presenter's polling
// method, decodes the changed regions of each reply into a kept picture of
// the screen, draws the mouse cursor and queues the result. Until the first
// screen picture arrives the placeholder is shown. Flow states: 2 (not
// connected) from construction and while calls fail, 1 after a good
// connection check, 0 while pictures arrive.
//
// Every reply is a peer's word: sizes and rectangles are checked before
// anything is decoded or copied, and a part that does not decode to its
// rectangle fails the poll.
class roRPCRenderer : public roQueuedSourceRenderer {
public:
	struct Options {
		std::string url;
		std::string method = "SnapshotByDiffs";
		int32_t quality = 1;
		int32_t timeoutSeconds = 1;
		int32_t framesPerSecond = 15;
	};

	// Returns at once: the poll thread starts here and checks the
	// connection first, so that a slow or hung presenter never holds the
	// constructing thread (the flow state tells the outcome). Polling
	// waits for that check and for the first Wake. The placeholder is
	// borrowed from the mold and outlives the renderer.
	roRPCRenderer(const Options& options, roBufferGroup* group,
		const roRPCPlaceholder* placeholder, xIUnknown* eventSink);

	std::string GetURL();
	void SetEventSink(xIUnknown* sink);
	void SetSettings(const zRecord& settings);

	int64_t Timescale() override { return 1000000; }
	int64_t Duration() override { return 120000000; }
	void Sleep() override;
	void Wake() override;
	uint32_t GetFlags() override { return 0; }
	int32_t Describe(zRecord*, int32_t) override { return 1; }
	uint32_t Type() override { return kroRPCRendererType; }
	int32_t GetFrame(roBufferGroup* group, zRecord* format, int32_t count, int32_t requestKey,
		int32_t frameKey, roFrameRef* outRef) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
	bool SupportsFormat(zRecord* format) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	// The last release leaves the mold's list under the mold's lock, so
	// that the mold never hands out a renderer that is going away.
	int32_t Release() override;

	// Polls made so far (including those skipped while nobody watches);
	// for tests and benchmarks.
	int64_t PollCount() const { return fPolls.load(); }
	int64_t CursorFetches() const { return fCursorFetches.load(); }  // "SnapshotMouse" calls

protected:
	// Waits for the poll thread, which may finish the call in flight
	// first (at most the time-out).
	~roRPCRenderer() override;

private:
	friend class roRPCPollThread;
	friend class roRPCPoller;

	class ro_settings_part : public roXIRPC_Settings {
	public:
		explicit ro_settings_part(roRPCRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void SetSettings(const zRecord& settings) override { fOwner->SetSettings(settings); }

	private:
		roRPCRenderer* fOwner;
	};

	void check_connection();
	void resolve_host();
	void show_placeholder();
	uint32_t choose_pixel_format();
	void send_event(int32_t event, float value);
	void picture_arrived(int32_t width, int32_t height);

	ro_settings_part fSettingsPart{ this };
	std::mutex fURLLock;
	std::string fURL;          // guarded by fURLLock; the host becomes an address once resolved
	const std::string fPollURL;  // the URL the poll thread's client keeps
	const std::string fMethod;
	const int32_t fTimeoutSeconds;
	const roRPCPlaceholder* fPlaceholder;

	// Written by the main thread, read by the poll and render threads.
	std::atomic<int32_t> fQuality;
	std::atomic<int32_t> fFramesPerSecond;
	std::atomic<int32_t> fActiveUsers{0};
	std::atomic<bool> fWoken{false};
	std::atomic<bool> fHostResolved{false};
	std::atomic<bool> fHasPicture{false};
	std::atomic<int32_t> fPictureWidth{0};
	std::atomic<int32_t> fPictureHeight{0};
	std::atomic<uint32_t> fPixelFormat{0};
	std::atomic<int64_t> fPolls{0};
	std::atomic<int64_t> fCursorFetches{0};

	std::mutex fSinkLock;
	xIUnknown* fEventSink = nullptr;  // one reference; guarded by fSinkLock

	Entry* fCurrent = nullptr;  // the entry the engine was last given; render thread
	std::unique_ptr<roRPCPollThread> fPollBody;  // outlives fThread
	std::unique_ptr<zThread> fThread;  // null when no thread could be made
};

// The mold of presenter sources (type "rpc"): one renderer per URL, the
// URLs compared without regard to case.
class roXIRPC_Factory : public xIUnknown {
public:
	// Taken once; later calls are ignored. The mold owns the pixels.
	virtual void SetPlaceholderPicture(zBuffer* pixels, int32_t width, int32_t height,
		int32_t bytesPerRow) = 0;
};

class roXIFactoryMold;
// The one mold of the process, with a reference for the caller.
roXIFactoryMold* roRPCMold_Get();
