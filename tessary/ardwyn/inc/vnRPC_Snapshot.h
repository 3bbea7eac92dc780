#pragma once
#include <cstdint>
#include <memory>

#include "cHttpHandlerRPC.h"
#include "vnRPC_Encoder.h"
#include "zPoint.h"
#include "zRect.h"
#include "zSignalThread.h"

class vnRPC_SnapshotMouse;
class vnRemoteControlInterface;
class vnSnapshot;
class vnSnapshotBuffer;
class zCritical;

// Serves "CheckConnection", "Snapshot_MaximumRect", "GetMenus",
// "SetSourceFromMenuItem" and "Snapshot". "Snapshot" sends the current
// capture as one JPEG; the frame it sends was grabbed ahead on the
// executor's "rpc renderer" thread right after the previous reply, unless
// the wanted size changed.
//
// Every grab, cursor query, encode and read of the frame state happens
// under the presenter's configuration lock, which the focus and device
// changes of the main thread hold too. Methods run on the HTTP server's
// thread.
class vnRPC_Snapshot : public cRPCExecutor, public zSignalThread {
public:
	static constexpr const char* kVersion = "1.0.5";
	static constexpr int32_t kNotGrabbed = 'noGb';  // the grab result before the first grab

	// lock and source are not owned and must outlive the executor; one reference is taken on the mouse
	// executor and on the remote control (which may be null). The source is
	// opened for the executor's life.
	vnRPC_Snapshot(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
		vnRemoteControlInterface* remote);

	bool RPC_ImplementsMethod(const char* method) override;
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override;

	// Grabs the next frame with the last crop; on the worker thread after
	// each signal, and inside "Snapshot" when it needs a fresh frame.
	void SignalThread_Work() override;

private:
	~vnRPC_Snapshot() override;
	int32_t maximum_rect(zRecord& reply);
	int32_t get_menus(zRecord& reply);
	int32_t set_source_from_menu_item(const zRecord& request, zRecord& reply);
	int32_t snapshot(const zRecord& request, zRecord& reply, zRecord& attachments, zList<cBuffer*>& buffers);
	int32_t encode_locked(uint32_t quality);

	zCritical* fLock;
	vnSnapshot* fSource;
	vnRPC_SnapshotMouse* fMouse;                // one reference
	vnRemoteControlInterface* fRemote;          // one reference, or null
	// Guarded by fLock from here on.
	std::unique_ptr<vnRPC_Encoder> fEncoder;
	zRect fEncoderRect = zRect(0, 0);
	vnEncoderBuffer* fEncoded = nullptr;        // one reference
	vnSnapshotBuffer* fFrame = nullptr;         // one reference
	zRect fGrabbedRect = zRect(0, 0);
	zRect fCrop = zRect(0, 0, 0, 0);
	int32_t fGrabResult = kNotGrabbed;
	bool fMouseValid = false;
	zPoint fMouseLocation;
	uint32_t fMouseID = 0;
};

// The reply rectangle of a crop: max shrunk by the four insets (a negative
// inset counts as 0, as in the grab), limited to 2048 pixels on each side.
// Computed in 64 bits: the insets come from the network.
zRect vnCroppedRect(const zRect& max, const zRect& crop);
