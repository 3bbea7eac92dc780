/*
 * Lends GL contexts and collects textures and fences that could not be deleted where their owners
 * went. Contexts are added when none is free and stay until the pool goes. Deletions queue up in
 * DeleteLater until DeletePending runs on a thread with a current context. One mutex guards both
 * lists and is not held during GL calls.
 */
#include "roOGLContextPool.h"

#include "roErrors.h"
#include "zErrors.h"
#include "zGLContext.h"

roOGLContextPool::~roOGLContextPool()
{
	// Names still pending go with the last context of the share group.
	fEntries.clear();
}

int32_t roOGLContextPool::GetContext(zGLContext** outContext)
{
	if (outContext == nullptr)
		return zerr_bad_argument;
	*outContext = nullptr;
	for (;;) {
		{
			std::lock_guard<std::mutex> lock(fLock);
			for (Entry& entry : fEntries) {
				if (entry.state == EntryState::kFree) {
					entry.state = EntryState::kInUse;
					*outContext = entry.context.get();
					return 0;
				}
			}
		}
		// Made outside the lock: two takers that both found none each add
		// one, and each then takes a free entry.
		zGLContext* made = nullptr;
		if (zGLContext::Create(&made) != 0)
			return roerr_ogl_no_context;
		std::lock_guard<std::mutex> lock(fLock);
		// Added as free and taken on the next turn of the loop. Another thread may take it first,
		// and then the loop makes one more.
		fEntries.push_back(Entry{ std::unique_ptr<zGLContext>(made), EntryState::kFree });
	}
}

int32_t roOGLContextPool::ReleaseContext(zGLContext* context)
{
	if (context == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	for (Entry& entry : fEntries) {
		// A context that is unknown or already free changes nothing, and the result is still 0.
		if (entry.context.get() == context && entry.state == EntryState::kInUse) {
			entry.state = EntryState::kFree;
			break;
		}
	}
	return 0;
}

int32_t roOGLContextPool::ContextCount()
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32_t(fEntries.size());
}

int32_t roOGLContextPool::ContextsInUse()
{
	std::lock_guard<std::mutex> lock(fLock);
	int32_t count = 0;
	for (const Entry& entry : fEntries)
		count += entry.state == EntryState::kInUse;
	return count;
}

void roOGLContextPool::DeleteLater(const GLuint* textures, int32_t count, GLsync sync)
{
	std::lock_guard<std::mutex> lock(fLock);
	for (int32_t i = 0; i < count; i++) {
		if (textures[i] != 0)
			fPendingTextures.push_back(textures[i]);
	}
	if (sync != nullptr)
		fPendingSyncs.push_back(sync);
}

int32_t roOGLContextPool::DeletePending()
{
	// Without a current context the names stay queued for a later call.
	if (!zGLContext::AnyCurrent())
		return 0;
	std::vector<GLuint> textures;
	std::vector<GLsync> syncs;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Swapping under the lock gives each name to exactly one caller, even when two threads get
		// here together.
		textures.swap(fPendingTextures);
		syncs.swap(fPendingSyncs);
	}
	if (!textures.empty())
		glDeleteTextures(GLsizei(textures.size()), textures.data());
	for (GLsync sync : syncs)
		glDeleteSync(sync);
	return int32_t(textures.size() + syncs.size());
}

int32_t roOGLContextPool::PendingCount()
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32_t(fPendingTextures.size() + fPendingSyncs.size());
}
