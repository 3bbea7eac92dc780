#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "cHttpHandlerRPC.h"
#include "vnRPC_Encoder.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnRemoteControlInterface.h"
#include "vnSnapshotBuffer.h"
#include "xRef.h"
#include "zPoint.h"
#include "zRect.h"
#include "zSignalThread.h"

class vnSnapshot;
class zCritical;

// Serves "CheckConnection", "Snapshot_MaximumRect", "GetMenus",
// "SetSourceFromMenuItem" and "Snapshot". "Snapshot" sends the current
// capture as one JPEG; the frame it sends was grabbed ahead on the
// executor's "rpc renderer" thread right after the previous reply, unless
// the wanted size changed.
//
// Every grab, cursor query and read of the frame state happens under the
// presenter's configuration lock, which the focus and device changes of the
// main thread hold too. The JPEG encode does not: the call takes the newest
// frame out under the lock and compresses it after letting go, so a focus
// change never waits for an encode. Methods run on the HTTP server's thread.
//
// While the source is muted (paused) nothing is grabbed: "Snapshot" answers
// the last picture taken before the pause, never a newer one.
class vnRPC_Snapshot : public cRPCExecutor, public zSignalThread {
public:
	static constexpr const char* kVersion = "1.0.5";
	static constexpr int32_t kNotGrabbed = 'noGb';  // the grab result before the first grab

	// lock and source are not owned and must outlive the executor; one
	// reference is taken on the mouse executor and on the remote control
	// (which may be null). The source is opened for the executor's life.
	vnRPC_Snapshot(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
		vnRemoteControlInterface* remote, vnEncoderFactory encoderFactory = vnRPC_Encoder::Factory);

	bool RPC_ImplementsMethod(const char* method) override;
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override;

	// Grabs the next frame with the last crop; on the worker thread after
	// each signal, and inside "Snapshot" when it needs a fresh frame.
	void SignalThread_Work() override;

private:
	struct Taken;

	~vnRPC_Snapshot() override;
	int32_t maximum_rect(zRecord& reply);
	int32_t get_menus(zRecord& reply);
	int32_t set_source_from_menu_item(const zRecord& request, zRecord& reply);
	int32_t snapshot(const zRecord& request, zRecord& reply, zRecord& attachments, zList<cBuffer*>& buffers);
	int32_t take_frame(const zRect& crop, Taken* outTaken);
	int32_t encode(uint32_t quality, vnEncoderBuffer** outImage);

	zCritical* fLock;
	vnSnapshot* fSource;
	xRef<vnRPC_SnapshotMouse> fMouse;
	xRef<vnRemoteControlInterface> fRemote;  // may be null
	const vnEncoderFactory fEncoderFactory;
	// Guarded by fLock. The worker grabs into fFrame only; a call swaps a
	// new frame over to the encode side, so no grab ever writes into the
	// frame being compressed.
	xRef<vnSnapshotBuffer> fFrame;
	bool fFrameIsNew = false;               // fFrame holds a grab not yet taken by a call
	bool fFrameStale = false;               // a pause skipped or spoilt the last grab
	zRect fGrabbedRect = zRect(0, 0);       // of the newest grab, whichever side holds it
	zRect fCrop = zRect(0, 0, 0, 0);
	int32_t fGrabResult = kNotGrabbed;
	bool fMouseValid = false;
	zPoint fMouseLocation;
	uint32_t fMouseID = 0;
	// The encode side: guarded by fEncodeLock, which a call takes before
	// fLock and keeps while it compresses. fEncodeFrame is swapped under both.
	std::mutex fEncodeLock;
	xRef<vnSnapshotBuffer> fEncodeFrame;
	bool fHasPicture = false;               // fEncodeFrame holds a grabbed picture
	zRect fPictureRect = zRect(0, 0);       // what fEncodeFrame shows
	std::unique_ptr<vnRPC_Encoder> fEncoder;
	zRect fEncoderRect = zRect(0, 0);       // (0, 0, width - 1, height - 1) of its frames
	int32_t fEncoderRowBytes = 0;
};

// The reply rectangle of a crop: max shrunk by the four insets (a negative
// inset counts as 0, as in the grab), limited to 2048 pixels on each side.
// Computed in 64 bits: the insets come from the network.
zRect vnCroppedRect(const zRect& max, const zRect& crop);
