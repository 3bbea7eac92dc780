#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "roRenderer.h"

class roXIFactoryMold;

// Plays one composition file: draws it, at a time in seconds, into the
// render target current on the calling thread. Owned by one renderer and
// called on its render thread only.
class roCompositionPlayer {
public:
	virtual ~roCompositionPlayer() = default;
	// 0 when the composition was drawn; non-zero when it could not be.
	virtual int32_t RenderAtTime(double seconds) = 0;
};

// Loads the composition at path: 0 and the player; non-zero with a reason
// for people when it cannot be loaded.
using roCompositionLoader =
	std::function<int32_t(const std::string& path, std::unique_ptr<roCompositionPlayer>* out, std::string* reason)>;

// This system's loader. No composition player exists here, so it refuses
// every file with the reason "compositions cannot be played on this system".
int32_t roCompositionPlayer_Load(const std::string& path, std::unique_ptr<roCompositionPlayer>* out,
	std::string* reason);

// A composition as an engine source ('RquC'): its player draws it straight
// into the pass's render target at the media time in seconds (time scale
// 1,000,000, 120 seconds long). The mold's renderer is a prototype without
// a player; Acquire gives every user a renderer with a player of its own,
// once the engine has handed over the buffer group. Render runs on a
// render thread; the rest on the engine's threads under the renderer's
// lock.
class roOGLQuartzComposerRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'RquC';
	static constexpr int64_t kTimescale = 1000000;
	static constexpr int64_t kDuration = 120 * kTimescale;
	static constexpr int32_t kErrNoBufferGroup = -29;  // the mold was asked without a group

	roOGLQuartzComposerRenderer(const std::string& path, roCompositionLoader loader);

	// Loads the player: 0, or -1 after tracing why the composition could not
	// be loaded.
	int32_t InitResources();
	void ReleaseResources();

	int64_t Timescale() override { return kTimescale; }
	int64_t Duration() override { return kDuration; }
	// A renderer with its own player; null before a buffer group was handed
	// over or when the composition cannot be loaded.
	roRenderer* Acquire() override;
	bool SupportsFormat(zRecord*) override { return false; }
	// 'vido', 720 x 480, 'rgba'.
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// Keeps the group (a reference); 0.
	int32_t SetBufferGroup(roBufferGroup* group) override;
	// Frames for it are render targets without pixel memory.
	uint32_t GetFlags() override { return 2; }
	int32_t Describe(zRecord*, int32_t) override { return 1; }
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;

protected:
	~roOGLQuartzComposerRenderer() override;

private:
	const std::string fPath;
	const roCompositionLoader fLoader;
	roBufferGroup* fGroup = nullptr;                // one reference; guarded by fLock
	std::unique_ptr<roCompositionPlayer> fPlayer;  // guarded by fLock
};

// The mold of compositions ("file" records whose url ends in ".qtz"); the
// loader plays them (roCompositionPlayer_Load on this system). One
// reference for the caller.
roXIFactoryMold* roOGLQuartzComposerMold_New(roCompositionLoader loader);
