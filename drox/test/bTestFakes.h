#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bGuiHooks.h"
#include "moMovie.h"
#include "roDataFlowListener.h"
#include "roMold.h"
#include "roRPCSettings.h"
#include "roRenderer.h"
#include "zStringID.h"
#include "xCUnknown.h"

// One marker of a fake stream, in units of scale per second.
struct bFakeMarker {
	int64_t start = 0;
	int64_t end = 0;
	int64_t scale = 0;
};

// One stream a fake mold makes a renderer for.
struct bFakeStream {
	uint32_t type = 'vido';          // the format's 'type'
	uint32_t colourSpace = '2vuy';   // the format's 'mcol'
	bool reportsFlow = false;        // answers "roXIDataFlowNotification"
	bool remote = false;             // answers "roXIRPC_Settings"
	int32_t groupError = 0;          // what starting in a buffer group answers
	int32_t width = 0;               // the format's 'mwid' and 'mhei' when non-zero
	int32_t height = 0;
	int64_t timescale = 0;           // Timescale and Duration
	int64_t duration = 0;
	bool hasMarkers = false;         // answers "moXIStreamMarkers" with markers
	std::vector<bFakeMarker> markers = {};
	int64_t markTimes[2] = {};       // GetMarkTime(0), GetMarkTime(1)
	bool acquiresNew = false;        // Acquire answers a new instance, as a title does
	const zRecord* description = nullptr;  // not owned: what Describe adds, as a title renderer describes its graphic
	uint32_t paint = 0;              // non-zero: the renderer draws, filling its 32-bit frames with this word
};

// A source renderer with a fixed format. With reportsFlow it keeps
// listeners as a capture renderer does: it tells each its state under its
// own lock, also from a reporting thread of its own (StartReporting).
class bFakeRenderer : public roRenderer {
public:
	explicit bFakeRenderer(const bFakeStream& stream);

	uint32_t Type() override { return 'Rfak'; }
	int64_t Timescale() override { return fStream.timescale; }
	int64_t Duration() override { return fStream.duration; }
	int64_t GetMarkTime(int32_t which) override { return fStream.markTimes[which == 1 ? 1 : 0]; }
	roRenderer* Acquire() override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	int32_t SetDescription(zRecord* record) override;
	int32_t Describe(zRecord* record, int32_t flags) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	bool DrawsSource() override { return fStream.paint != 0; }
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;

	// Reports count states from a thread of its own, alternating 0 and 1
	// under the mask 3 and ending with finalState.
	void StartReporting(int32_t count, int32_t finalState);
	void WaitReported();  // joins the reporting thread
	int32_t LastState();
	int32_t ListenerCount();
	int32_t Descriptions() const { return fDescriptions; }
	// Starts its device in the group as a capture renderer does: within a
	// pass of the group.
	int32_t SetBufferGroup(roBufferGroup* group) override;
	int32_t Polls() const { return fPolls; }
	int32_t Reconfigure(zRecord* settings, zRecord* format) override;
	int32_t Configurations() const { return fConfigurations; }
	int32_t RemoteQuality() const { return fRemoteQuality; }

protected:
	~bFakeRenderer() override;

private:
	class Flow : public roXIDataFlowNotification {
	public:
		explicit Flow(bFakeRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void AddListener(roDataFlowListener* listener) override;
		roDataFlowListener* RemoveListener(int32_t id) override;

	private:
		bFakeRenderer* fOwner;
	};

	class Remote : public roXIRPC_Settings {
	public:
		explicit Remote(bFakeRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void SetSettings(const zRecord& settings) override;

	private:
		bFakeRenderer* fOwner;
	};

	class Markers : public moXIStreamMarkers {
	public:
		explicit Markers(bFakeRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		int32_t MarkerCount() override { return int32_t(fOwner->fStream.markers.size()); }
		int32_t GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale) override;

	private:
		bFakeRenderer* fOwner;
	};

	void report(int32_t state);

	const bFakeStream fStream;
	Flow fFlow{this};
	Remote fRemote{this};
	Markers fMarkers{this};
	std::atomic<int32_t> fConfigurations{0};
	std::atomic<int32_t> fRemoteQuality{-1};
	std::vector<roDataFlowListener*> fListeners;  // guarded by fLock, owned
	int32_t fState = 1;                           // guarded by fLock
	std::thread fReporter;
	std::atomic<bool> fStop{false};
	std::atomic<int32_t> fDescriptions{0};
	std::atomic<int32_t> fPolls{0};
};

// A mold for the records whose 'type' is its kind. By the description's
// url it refuses (handled, with a code) or makes the configured streams
// (one video stream when nothing was configured). It also describes the
// records it was given, one per Describe.
class bFakeMold : public xCObject<roXIFactoryMold> {
public:
	static constexpr int32_t kNotMine = -2047;

	explicit bFakeMold(const char* kind) : fKind(kind) {}

	void SetStreams(const char* url, std::vector<bFakeStream> streams);
	void Refuse(const char* url, int32_t code);
	// Variables the mold reports for the url (track counts), which the
	// asset takes over.
	void SetDetails(const char* url, std::vector<std::pair<zVarID, int32_t>> details);
	// Flow renderers made from now on report count states from their own
	// thread, ending with 0 or 1 by turns.
	void SetReporting(int32_t count) { fReportCount = count; }
	int32_t Created() const { return fCreated; }
	// The sources it describes, in order (a device plugged in), and their
	// removal by unique id (unplugged).
	void AddDescription(const zRecord& description);
	void RemoveDescription(const char* uniqueID);
	// Called on each CreateRenderer for one of its records, before it makes
	// anything.
	void SetCreateHook(std::function<void()> hook);

	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override { fNextDescription = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override;

private:
	const std::string fKind;
	std::mutex fLock;
	std::map<std::string, std::vector<bFakeStream>> fStreams;  // guarded by fLock
	std::map<std::string, int32_t> fRefused;                    // guarded by fLock
	std::map<std::string, std::vector<std::pair<zVarID, int32_t>>> fDetails;  // guarded by fLock
	std::vector<std::unique_ptr<zRecord>> fDescriptionList;     // guarded by fLock
	size_t fNextDescription = 0;                                // the registry's lock keeps walks apart
	std::function<void()> fCreateHook;                          // guarded by fLock
	std::atomic<int32_t> fCreated{0};
	std::atomic<int32_t> fReportCount{0};
};

// Localisation from a table, menus and alerts recorded.
class bFakeGui : public bGuiHooks {
public:
	bFakeGui() { bGuiHooks::Install(this); }
	~bFakeGui() override { bGuiHooks::Install(nullptr); }

	std::map<std::string, std::string> texts;
	std::vector<std::pair<std::string, std::string>> alerts;

	zString Lookup(const char* key) override;
	void AppModalAlert(const char* messageKey, const char* secondKey) override
	{
		alerts.emplace_back(messageKey, secondKey);
	}
};
