#pragma once
#include <cstdint>

#include "qosePanelGlass.h"
#include "zRect.h"

// The shot editor's motion panel: how the selected channel's object
// enters and leaves the picture when its shot is taken in and out. The
// build rectangle 'soBl' of the channel's object holds it: left the
// build-in position, top the build-out position, right and bottom their
// options (fade 2, spin 4, scale 8, acceleration 16). The default
// (340, 340, 2, 2), a fade in and out from the centre, is stored as no
// value at all.
//
// Lock order: the window's GUI lock, then the theater's; never the other
// way. GUI thread only.
class qoseMotionGlass : public qosePanelGlass {
public:
	static constexpr uint32_t kFade = 2;
	static constexpr uint32_t kSpin = 4;
	static constexpr uint32_t kScale = 8;
	static constexpr uint32_t kAcceleration = 16;

	qoseMotionGlass(ePurse& purse, qosePanelHost* host);
	~qoseMotionGlass() override;

	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	void DataToScreen() override;
	// The views' rectangle to the selected channel, or with allChannels to
	// every channel of every layer of the shot; then to the shot's on-air
	// copy. The document is dirty afterwards.
	virtual void StoreMotion(bool allChannels);

	// The build rectangle the views show now.
	zRect ReadViews();

private:
	bool motion_view_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void show_locked(const zRect& build);

	int32_t fBoxes[8] = {};  // fade, spin, scale, acceleration: in, then out
	int32_t fPositionIn = 0;
	int32_t fPositionOut = 0;
};
