#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "moMediaRecord.h"
#include "roCapturePlugs.h"
#include "roDataFlowListener.h"
#include "roRenderer.h"
#include "wiTickAction.h"
#include "xRef.h"

class roPixelConverter;
class wiSession;

// The video stream of a capture session as a source of the engine ('Rvid').
// The session delivers pictures on its capture thread through the frame
// sink (wiTickAction); render passes present them through the renderer
// contract. Between the two sits a ring of three slots (four for MPEG
// video) held in one four-buffer frame of the buffer group: a picture is
// written once, straight into the sub-buffer the render thread uploads.
//
// Slots go free -> filling (the capture thread writes) -> ready -> on
// texture (presented; free again once the frame's upload is done). Render
// shows the ready slots in capture order; a capture side that runs ahead
// overwrites the oldest ready picture, and drops a tick when every slot
// is filling or on texture.
//
// Locks: the capture thread takes the buffer group's pass lock and this
// renderer's state lock in that order only, never the group while holding
// the state lock; the render thread holds the group's pass for its whole
// pass. Picture data is copied without the state lock. Listeners are told
// with the state lock held (mask 3: 0 flowing, 1 stopped).
class roVideoCaptureRenderer : public roRenderer, public wiTickAction {
public:
	static constexpr uint32_t kType = 'Rvid';
	static constexpr int32_t kMaxSlots = 4;

	// Takes a reference to the session; the stream's index and number as
	// the session gave them.
	roVideoCaptureRenderer(wiSession* session, uint32_t streamIndex, uint32_t streamNumber);

	// roRenderer
	void Sleep() override;
	void Wake() override;
	roRenderer* Acquire() override;
	int32_t GetFrame(roBufferGroup* group, zRecord* format, int32_t count, int32_t requestKey,
		int32_t frameKey, roFrameRef* outRef) override;
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
		int32_t outputCount, roRenderContext* context) override;
	bool SupportsFormat(zRecord* format) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// Attaches the group; with a group and a session that is not running,
	// starts the session and answers its result (so every status poll
	// retries a start that failed).
	int32_t SetBufferGroup(roBufferGroup* group) override;
	void Stop() override {}
	uint32_t GetFlags() override { return 4; }  // frames of four sub-buffers
	int32_t Describe(zRecord* record, int32_t flags) override;
	int32_t SetDescription(zRecord* record) override;
	int32_t Reconfigure(zRecord* settings, zRecord* format) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	// wiTickAction, from the session's capture thread
	int32_t DataFlowChanged(wi_flow flow) override;
	int32_t PrepareToRecieveTick(wi_action action, int64_t time, int32_t size, int32_t count,
		int32_t timescale, int32_t position, int32_t flags, const moMediaRecord& format,
		void** outBuffer) override;
	int32_t TickReceivedToBuffer(wi_action action, int64_t time, int32_t size, int32_t count,
		int32_t timescale, int32_t position) override;
	int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size, int32_t count,
		int32_t timescale, double position, int32_t flags, const moMediaRecord& format) override;

	// The data-flow notification
	void AddListener(roDataFlowListener* listener);
	roDataFlowListener* RemoveListener(int32_t id);

	int32_t SlotCount() const { return fSlotCount; }
	int32_t FramesReceived() const;

protected:
	~roVideoCaptureRenderer() override;

private:
	enum SlotState : int32_t { kFree = 0, kFilling = 1, kReady = 2, kOnTexture = 3 };
	struct Slot {
		int32_t state = kFree;
		uint32_t sequence = 0;
		int64_t fillMicros = 0;
	};

	class plugs_part : public roXICapturePlugs {
	public:
		explicit plugs_part(roVideoCaptureRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		int32_t GetDeviceInputCount(int32_t* outCount, int32_t* outCurrent) override;
		int32_t GetDeviceInputName(int32_t input, zString* outName) override;
		int32_t SetDeviceInput(int32_t input) override;
		bool HasCustomWindowInterface() override;
		bool ShowCustomWindowInterface() override;
		int32_t UpdateDeviceSettings(zRecord* record) override;
		wiSession* GetSession() override;

	private:
		roVideoCaptureRenderer* fOwner;
	};
	class notification_part : public roXIDataFlowNotification {
	public:
		explicit notification_part(roVideoCaptureRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void AddListener(roDataFlowListener* listener) override { fOwner->AddListener(listener); }
		roDataFlowListener* RemoveListener(int32_t id) override { return fOwner->RemoveListener(id); }

	private:
		roVideoCaptureRenderer* fOwner;
	};

	int32_t start();
	roBufferGroup* group() const;  // with a reference for the caller, or null
	roMediaFrame* acquire_write_frame(roBufferGroup* group, const zRecord& format);
	void* claim_slot(roMediaFrame* frame);
	void give_back_slot();
	void copy_tick(const void* data, int32_t size, int32_t flags, const moMediaRecord& format,
		roMediaFrame* frame, void* destination);
	void commit(roBufferGroup* group, roMediaFrame* frame);
	void adopt_pending_format(roBufferGroup* group);
	void prefill_blue(roMediaFrame* frame);
	void clear_slots_locked();
	void set_flow_locked(int32_t state);

	xRef<wiSession> fSession;
	const uint32_t fStreamIndex;
	const uint32_t fStreamNumber;
	int32_t fSlotCount = 3;
	std::atomic<int32_t> fEnableCount{0};
	std::unique_ptr<roPixelConverter> fConverter;  // the capture thread's
	plugs_part fPlugsPart{this};
	notification_part fNotificationPart{this};

	zCritical* fStateLock;
	roBufferGroup* fGroup = nullptr;     // guarded by fStateLock; one reference
	moMediaRecord fOutputFormat;         // guarded by fStateLock
	moMediaRecord fPendingFormat;        // guarded by fStateLock
	bool fFormatChangePending = false;   // guarded by fStateLock
	uint32_t fFramesReceived = 0;        // guarded by fStateLock
	roMediaFrame* fHandedFrame = nullptr;  // capture thread only
	Slot fSlots[kMaxSlots];              // guarded by fStateLock
	int32_t fWriteSlot = -1;             // guarded by fStateLock
	uint32_t fRenderFrameID = 0;         // guarded by fStateLock
	uint32_t fWriteFrameID = 0;          // guarded by fStateLock
	int32_t fLastPresented = -1;         // render thread
	const void* fLastTarget = nullptr;   // render thread
	int32_t fFlowState = 1;              // guarded by fStateLock
	std::vector<roDataFlowListener*> fListeners;  // owned; guarded by fStateLock
};
