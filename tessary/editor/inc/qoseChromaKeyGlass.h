#pragma once
#include <cstdint>
#include <string>

#include "qosePanelGlass.h"
#include "roChromaKeyParams.h"

class roChromaKeyAccessor;
class roChromaKeyFrameHolder;
class roXIChromaKey;

// The shot editor's chroma key panel. It switches the key of the selected
// channel on and off (the "chroma key" asset attached to the channel),
// shows and stores the cutoff, the upper luminance threshold and the black
// clip, and takes the key colour from the video: sampled from the frame's
// top-left area for a new or reset configuration, or at a point clicked in
// the editor's preview. A snapshot writes the raw frame to the desktop.
//
// The settings belong to the channel's source asset: one child of the
// editor model's "chroma_key_data" per source, keyed by 'runi' = the
// source's unique id, which the channel names by record id in 'rcid'.
//
// Frames come from the key renderer through "roXIChromaKey": at most one
// request is outstanding; the renderer fills the holder and posts the
// request record back as 'fram', which the sash delivers on the main
// thread.
//
// Main thread, as every glass. Configuration records change under the
// editor model's write lock; no GUI lock is taken while it is held, and
// files are written after it is released.
class qoseChromaKeyGlass : public qosePanelGlass {
public:
	static constexpr uint32_t kPanelBit = 256;
	static constexpr uint32_t kFrameAnswer = 'fram';
	// Request codes: bit 0 samples the key colour, bit 8 picks it at the
	// request's point, bit 9 writes the raw frame file.
	static constexpr int32_t kRequestDefaults = 255;
	static constexpr int32_t kRequestPick = 258;
	static constexpr int32_t kRequestSnapshot = 512;

	qoseChromaKeyGlass(ePurse& purse, qosePanelHost* host);
	~qoseChromaKeyGlass() override;  // releases a pending holder

	bool TakesPreviewClicks() override { return fClickPicksColor; }
	void InstallHandlers() override;
	// The panel's commands; false for others.
	bool HandleCommand(const char* command) override;
	// 'fram' answers; false for every other message.
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Prefs_Changed(zRecord& prefs) override;
	void DataToScreen() override;
	void ScreenToData() override;

	bool RequestPending() const { return fPending != nullptr; }

	// Writes the holder's frame as "TolvRawImage_<n>.ppm" ('ARGB' frames) or
	// ".yuv" (4:2:2) in the folder, n the first of 0..99 whose name nothing
	// has (a link counts as taken and is not followed). 1 with the path
	// written; 0 when every name is taken, the frame is larger than the
	// holder's pixels or cannot be written.
	static int32_t WriteRawFrame(const roChromaKeyFrameHolder& holder, const std::string& folder,
		std::string* outPath);

protected:
	// The key renderer's panel interface (with a reference): the "chroma
	// key" asset's renderer when the asset has kind 13; null otherwise.
	virtual roXIChromaKey* KeyInterface();
	// Where snapshots go: the user's desktop folder, else the home folder.
	virtual std::string SnapshotFolder();

private:
	bool value_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool track_began(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool preview_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool has_key_asset();
	// Under the model's write lock: the selected channel's configuration,
	// added when missing; null without a readable source.
	zRecord* find_configuration();
	void init_accessor(roChromaKeyAccessor* accessor);
	void switch_key();
	void request_frame(int32_t code, const zPoint* point);
	void answer_frame(const zRecord& message);
	// Under the model's write lock: the answer's samples into the stored
	// configuration; false when nothing was stored.
	bool store_samples(const roChromaKeyFrameHolder& frame, int32_t code, const zRecord& message,
		const zRect& preview);
	void show_key_alert();
	void ghost_controls(bool attached);

	roChromaKeyFrameHolder* fPending = nullptr;  // one reference while set
	bool fClickPicksColor = false;
	bool fScaleVideo = true;
	bool fInstalled = false;
};

// Whether a holder's frame fits its pixels: sizes above 0, rows wide
// enough for the width, and height rows within the copied bytes.
bool qoseKeyFrameFits(const roChromaKeyFrameHolder& holder);
