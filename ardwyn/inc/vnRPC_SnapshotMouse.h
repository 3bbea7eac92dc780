#pragma once
#include <cstdint>
#include <vector>

#include "cHttpHandlerRPC.h"
#include "vnSnapshotBuffer.h"
#include "xRef.h"
#include "zPoint.h"

class vnSnapshot;
class zCritical;

// One cursor shape: the image as the source gave it (rows bottom-up,
// colour space kColorSpaceCursor) under the number replies call "mouse_id".
class vnSnapBuff_mouse : public vnSnapshotBuffer {
public:
	static constexpr uint32_t kKind = 'vnMs';

	uint8_t* Data() override { return fPixels.Data(); }
	uint32_t Size() const override { return fPixels.Length(); }
	uint32_t Kind() const override { return kKind; }

	uint32_t ShapeNumber() const { return fShapeNumber; }
	void SetShapeNumber(uint32_t number) { fShapeNumber = number; }
	zBuffer& Pixels() { return fPixels; }
	// The same width, height, row bytes and image bytes.
	bool HasSameShape(vnSnapBuff_mouse& other);

private:
	zBuffer fPixels;
	uint32_t fShapeNumber = 0;
};

// Numbers the cursor shapes by content and serves "SnapshotMouse", which
// gives a shape's pixels once; the snapshot replies carry only where the
// cursor lies and its shape number. The shapes seen stay for the
// executor's life; numbers start at 1 and are never reused.
//
// MouseInfo runs on the snapshot executors' threads, the method on the
// HTTP server's thread; both take the presenter's configuration lock.
class vnRPC_SnapshotMouse : public cRPCExecutor {
public:
	static constexpr const char* kMethod = "SnapshotMouse";

	// lock and source are not owned and outlive the executor; the source is
	// opened for the executor's life. instance: a value of this run of the
	// presenter, so that callers notice a restart.
	vnRPC_SnapshotMouse(zCritical* lock, vnSnapshot* source, uint32_t instance);

	uint32_t Instance() const { return fInstance; }
	// The current cursor's global top-left corner and shape number; 0, or
	// the source's error when there is no cursor image.
	int32_t MouseInfo(zPoint& outLocation, uint32_t& outShapeNumber);

	bool RPC_ImplementsMethod(const char* method) override;
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override;

private:
	~vnRPC_SnapshotMouse() override;
	int32_t snapshot_mouse(const zRecord& request, zRecord& reply, zRecord& attachments,
		zList<cBuffer*>& buffers);

	zCritical* fLock;
	vnSnapshot* fSource;
	const uint32_t fInstance;
	std::vector<xRef<vnSnapBuff_mouse>> fShapes;  // guarded by fLock
	xRef<vnSnapBuff_mouse> fScratch;              // guarded by fLock
	uint32_t fHighestNumber = 0;             // guarded by fLock
};
