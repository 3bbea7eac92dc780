#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cHttpHandlerRPC.h"
#include "vnRPC_Encoder.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnSnapshotBuffer.h"
#include "xRef.h"
#include "zPoint.h"
#include "zRect.h"
#include "zSignalThread.h"

class vnScreenDiffs;
class vnSnapshot;
class zCritical;

// One grabbed area of the screen.
struct vnDiffBuffer {
	uint32_t sequence = 0;               // the tick that grabbed it; 0: free
	xRef<vnSnapshotBuffer> buffer;
	zRect rect;                          // really grabbed, global coordinates
};

// Serves "SnapshotByDiffs": each reply carries the areas that changed since
// the caller's "sequence_id" as JPEG tiles with their rectangles, or a whole
// frame when the caller is too far behind or the size changed. Between two
// calls the "rpc renderer" thread grabs what the screen change accumulator
// reported into numbered tiles.
//
// Ticks, calls and the executor's fields are guarded by the presenter's
// configuration lock; a call copies the pictures it sends under it and
// compresses them after letting go, so a focus change never waits for an
// encode. Calls run on the HTTP server's thread.
//
// A focus that moved, or another focus of the same size, is not a failed
// grab: the next grab takes the whole new rectangle and the next reply
// sends it.
class vnRPC_SnapshotByDiffs : public cRPCExecutor, public zSignalThread {
public:
	static constexpr const char* kMethod = "SnapshotByDiffs";
	static constexpr int32_t kNotGrabbed = 'noGb';
	static constexpr int32_t kFullFrameTicks = 240;  // a full frame at least every 242 ticks
	static constexpr uint32_t kKeptSequences = 10;   // tiles older than this are freed

	// lock and source are not owned and must outlive the executor; one
	// reference is taken on the mouse executor. xDisplayName names the X
	// server whose changes are watched (nullptr: $DISPLAY).
	vnRPC_SnapshotByDiffs(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
		const char* xDisplayName, vnEncoderFactory encoderFactory = vnRPC_Encoder::Factory);

	bool RPC_ImplementsMethod(const char* method) override;
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override;
	// Grabs what changed during the call, ready for the next one.
	void RPC_DataSent() override;
	void SignalThread_Work() override;

private:
	struct Picture;
	struct Pending;

	~vnRPC_SnapshotByDiffs() override;
	void full_grab_locked(const zRect& expected);
	void diff_grab_locked();
	vnDiffBuffer* get_buffer_locked();
	void reset_buffers_locked(uint32_t below);
	void check_and_resize_encoder_locked();
	int32_t add_part(xRef<vnEncoderBuffer> image, zRecord& attachments, zList<cBuffer*>& buffers);
	int32_t take_pictures(const zRecord& parameters, zRecord& reply, Pending* outPending);
	int32_t encode_pictures(Pending& pending, uint32_t quality, zRecord& reply, zRecord& attachments,
		zList<cBuffer*>& buffers);
	int32_t snapshot_by_diffs(const zRecord& request, zRecord& reply, zRecord& attachments,
		zList<cBuffer*>& buffers);

	zCritical* fLock;
	vnSnapshot* fSource;
	xRef<vnRPC_SnapshotMouse> fMouse;
	std::unique_ptr<vnScreenDiffs> fDiffs;
	const vnEncoderFactory fEncoderFactory;
	// Guarded by fLock from here on.
	zRect fEncoderRect = zRect(0, 0);     // the full-frame size the tiles were taken for
	bool fFullFrameNeeded = true;
	int32_t fTickCount = 0;
	bool fMutedReplySent = false;
	uint32_t fSequence = 0;
	std::vector<std::unique_ptr<vnDiffBuffer>> fTiles;
	vnDiffBuffer fFullFrame;
	zRect fFullRect = zRect(0, 0);
	zRect fFullGrabFocus = zRect(0, 0);   // the rectangle the last full grab was asked for
	zRect fCrop = zRect(0, 0, 0, 0);
	int32_t fGrabResult = kNotGrabbed;
	bool fMouseValid = false;
	zPoint fMouseLocation;
	uint32_t fMouseID = 0;
	// The encode side: a call holds fEncodeLock (before fLock) for its whole
	// length, so the full frame's copy and its encoder are its own.
	std::mutex fEncodeLock;
	std::vector<uint8_t> fFullCopy;
	std::unique_ptr<vnRPC_Encoder> fEncoder;
	zRect fEncoderGeometry = zRect(0, 0);  // (0, 0, width - 1, height - 1) of fEncoder's frames
	int32_t fEncoderRowBytes = 0;
};

// The tile of a changed rectangle: its part inside the full rectangle,
// widened on a 16-pixel grid measured from the full rectangle's edges. An
// invalid rectangle when the change lies outside.
zRect vnAlignedTile(const zRect& full, const zRect& changed);
