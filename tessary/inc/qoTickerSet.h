#pragma once
#include <cstdint>

class roRenderProgram;

// The render programs a session's tickers run, as a one-off render needs
// them: none until the tickers are made. Not owned here.
struct qoTickerSet {
	static constexpr uint32_t kFlagSnapshotBuild = 4;  // one-off renders build for a still picture

	roRenderProgram* GetVideoProgram() const { return video; }
	roRenderProgram* GetAudioProgram() const { return audio; }

	roRenderProgram* video = nullptr;
	roRenderProgram* audio = nullptr;
	uint32_t flags = 0;
};
