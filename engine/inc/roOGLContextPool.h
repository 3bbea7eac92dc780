#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <epoxy/gl.h>

class zGLContext;

// The contexts texture frames render into, all sharing objects with the
// process's main context, so what one draws any other context can sample.
// A context handed out belongs to its taker until given back; a context,
// once made, lives as long as the pool. The pool grows by one context
// whenever every one is in use, and has no upper limit.
//
// It also keeps the shared objects (texture names, sync objects) of frames
// that went away on a thread with no context current, until a thread with
// a context of the share group deletes them (DeletePending).
//
// Safe from any thread.
class roOGLContextPool {
public:
	roOGLContextPool() = default;
	~roOGLContextPool();
	roOGLContextPool(const roOGLContextPool&) = delete;
	roOGLContextPool& operator=(const roOGLContextPool&) = delete;

	// A free context, marked in use: 0; roerr_ogl_no_context when a new one
	// cannot be made.
	int32_t GetContext(zGLContext** outContext);
	// Marks it free again: 0, also when it is not one of ours in use;
	// zerr_bad_argument for null. The context must not be current
	// anywhere.
	int32_t ReleaseContext(zGLContext* context);

	int32_t ContextCount();
	int32_t ContextsInUse();

	// Shared objects to delete later; they stay valid until then.
	void DeleteLater(const GLuint* textures, int32_t count, GLsync sync);
	// Deletes what was kept, on the calling thread's context; nothing
	// without a context of the share group current. The count deleted.
	int32_t DeletePending();
	int32_t PendingCount();

private:
	enum class EntryState { kFree, kInUse };
	struct Entry {
		std::unique_ptr<zGLContext> context;
		EntryState state;
	};

	std::mutex fLock;
	std::vector<Entry> fEntries;           // guarded by fLock
	std::vector<GLuint> fPendingTextures;  // guarded by fLock
	std::vector<GLsync> fPendingSyncs;     // guarded by fLock
};
