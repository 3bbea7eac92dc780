#include <span>

#include "vnScreenDiffs.h"
#include "x11DamageWatcher.h"
#include "zString.h"

namespace {

// Fed by the X11 layer's damage watcher, whose thread reports the redrawn
// areas of the root window and everything over it.
class vnScreenDiffs_x11 : public vnScreenDiffs {
public:
	explicit vnScreenDiffs_x11(const char* xDisplayName) : fXDisplayName(xDisplayName) {}
	~vnScreenDiffs_x11() override { Stop(); }

	// Only while the watcher reports: after the server is lost nothing
	// tells what changed.
	bool CanDoDiffs() override { return fWatcher.IsWatching(); }

	int32_t Start() override
	{
		const char* name = fXDisplayName.Length() > 0 ? fXDisplayName.String() : nullptr;
		return fWatcher.Start(name, [this](std::span<const x11Rect> rects) {
			for (const x11Rect& r : rects) {
				if (r.width > 0 && r.height > 0)
					add_rect(zRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1), false);
			}
		});
	}

	void Stop() override { fWatcher.Stop(); }

private:
	zString fXDisplayName;  // empty: $DISPLAY
	x11DamageWatcher fWatcher;
};

}  // namespace

std::unique_ptr<vnScreenDiffs> vnScreenDiffs::Factory(const char* xDisplayName)
{
	return std::make_unique<vnScreenDiffs_x11>(xDisplayName);
}
