#pragma once
#include <cstdint>

class xIUnknown;
class zRecord;

// The seventeen channels of a scene item at one time, in record order.
// Rotations in radians, positions in scene units; the crops in picture
// pixels. Field 3 holds channel 4 and field 4 channel 3 (the scene file
// numbers heading before pitch).
struct soObjectTransform {
	enum Field : int32_t {
		kPositionX, kPositionY, kPositionZ,
		kPitch, kHeading, kBank,
		kScaleX, kScaleY, kScaleZ,
		kOpacity,
		kPivotX, kPivotY, kPivotZ,  // stored negated
		kCropLeft, kCropTop, kCropRight, kCropBottom,
		kFieldCount
	};
	float value[kFieldCount] = { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 };
};

// What identifies a scene item: its object id and input index select the
// layer that feeds it and its live texture.
struct soObjectInfo {
	int32_t flags = 0;  // kSoInfoWantsExtra asks the renderer for the extra record
	int32_t extraA = 0;  // handed through to the extra record
	int32_t extraB = 0;
	int32_t objectId = 0;
	int32_t inputIndex = 0;
};
constexpr int32_t kSoInfoWantsExtra = 2;

// The transform of an object with two info values and the scene size, for
// objects that asked for it.
struct soDrawExtra {
	soObjectTransform transform;
	int32_t extraA = 0;
	int32_t extraB = 0;
	float sceneWidth = 0;
	float sceneHeight = 0;
};

// What an object's Draw receives from the scene renderer; everything is
// borrowed for the call.
struct soDrawInfo {
	const soObjectInfo* info = nullptr;
	float opacity = 1;  // 0 to 1
	bool flag = false;
	// Answers "soXIOGLDrawingFunctions"; without it nothing is drawn.
	xIUnknown* drawingFunctions = nullptr;
	const soDrawExtra* extra = nullptr;
	zRecord* layer = nullptr;  // the layer shown on the object, or none
	float time = 0;
	zRecord* secondLayer = nullptr;
	const soObjectTransform* transform = nullptr;  // the crop channels are read
};
