#pragma once
#include <cstdint>

#include "qosePanelGlass.h"
#include "qoseWindowGlass.h"
#include "soObjectKeys.h"
#include "zRecord.h"
#include "zString.h"

class bAssetList;
class bShotModel;
class roObjectAccessor;
class roSceneCache;

// What the geometry commands of the position panel work from: the picture's
// pixel size, the frame's aspect ratio and where the layer's scene puts the
// channel's object.
struct qoseGeometryInputs {
	int32_t width = 0;
	int32_t height = 0;
	float aspect = 1.5f;
	soObjectPlacement placement;
};

// The shot editor's position panel: opacity, tiling, crop (pixel fields
// and fraction sliders kept one pixel apart), aspect handling, the nine
// alignment presets, reset, flip, scale to fit and the border picture of
// the selected channel. Its geometry function moves, scales and turns the
// channel's object for drags in the editor's preview.
//
// Scene units: a frame 7.2 by 4.8 centred on the origin, y up; the preview
// view's pixels run y down. The object's scale 'soSc' and rotation offset
// 'soVo' are written only by roObjectAccessor::ApplyCrop.
//
// Lock order: the window's GUI lock, then the theater's; never both held.
// GUI thread only.
class qosePositionGlass : public qosePanelGlass {
public:
	qosePositionGlass(ePurse& purse, qosePanelHost* host);
	~qosePositionGlass() override;

	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t, zRecord*, zRecord*, zRecord*) override { return false; }
	void DataToScreen() override;
	void ScreenToData() override;

	// "cmd_pos_" letters to the engine's alignment bits: 'T' 0x100, 'B' 4,
	// else 0x104; 'L' 0x10, 'R' 0x40, else 0x50.
	static uint32_t AlignmentOfLetters(const char* letters);
	// The crop fields and sliders: a slider shows a crop as a fraction of
	// size, and neither side may leave less than one pixel beside the other.
	static float SliderOfCrop(int32_t crop, int32_t opposite, int32_t size);
	static int32_t CropOfSlider(float value, float opposite, int32_t size);
	static int32_t ClampTypedCrop(int32_t typed, int32_t opposite, int32_t size);
	// "%ld%%" of trunc(opacity x 100) in single precision.
	static zString PercentLabel(float opacity);

	// The geometry inputs of a channel: false when the model knows no
	// picture size or the layer's scene has no object for the channel.
	static bool GeometryInputs(bShotModel* model, roSceneCache* scenes, bLayerAccessor* layer,
		bChannelAccessor* channel, qoseGeometryInputs* inputs);
	// A preset on an object; 0 or the accessor's error.
	static int32_t ApplyPreset(roObjectAccessor* object, uint32_t alignment, const qoseGeometryInputs& inputs);
	// A drag message ('trkB' begins, 'trkP' moves, 'mods' the framework's
	// modifier bits) on the channel's object; the caller holds the model's
	// write lock. The scenes may be null (no crop geometry then).
	static void DragLayerObject(const zRect& view, qoEditorModel* model, roSceneCache* scenes,
		bLayerAccessor* layer, bChannelAccessor* channel, zRecord* newValues, qoseDragState* drag);
	// The crop geometry again after the channel's media changed: the shot
	// model's own refit (bShotModel::CollectShotsUsingAsset calls it).
	static void ResetLayerObjectPosition(bShotModel* model, bLayerAccessor* layer, bChannelAccessor* channel);

	const zRecord& BorderMenu() const { return fBorderMenu; }

private:
	bool opacity_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool crop_text_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool crop_slider_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool tile_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool geometry_command(const char* command);
	void set_border(int32_t assetID);
	void build_border_menu();
	bool media_size(int32_t* width, int32_t* height);
	void sliders_from_fields_locked(int32_t width, int32_t height);
	void show_enabled_locked(bool layerSelected);
	void dirty();
	roSceneCache* scenes();

	int32_t fTransparency = 0;
	int32_t fRespectAspect = 0;
	int32_t fTile = 0;
	bAssetList* fBorders = nullptr;  // one reference
	int32_t fBorderPopup = 0;
	zRecord fBorderMenu;
	int32_t fCropText[4] = {};    // left, top, right, bottom
	int32_t fCropSlider[4] = {};  // the same order
	int32_t fDepth = 0;           // a slider rewriting a field does not come back
};
