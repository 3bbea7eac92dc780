#pragma once
#include <cstdint>

#include "zStringID.h"

// The fields under which a layer object's geometry is stored in theater
// event records. The scene merges them into the object's channels; the
// engine's object accessors read and write them. The scene module
// registers the names at boot.

constexpr zVarID kSoFieldBuildInOut = 'soBl';  // zRect: build-in, build-out position; their options
constexpr zVarID kSoFieldPosition = 'soPo';    // float point, scene units
constexpr zVarID kSoFieldRotation = 'soRo';    // float point: pitch, heading (radians)
constexpr zVarID kSoFieldScale = 'soSc';       // float point
constexpr zVarID kSoFieldRotationOffset = 'soVo';  // float point, scene units: moves the pivot
constexpr zVarID kSoFieldOpacity = 'soST';     // float
constexpr zVarID kSoFieldDrawMode = 'soDM';    // int32
constexpr zVarID kSoFieldScrollPosition = 'soFP';  // registered only; old documents carry it
constexpr zVarID kSoFieldCropRect = 'soCR';    // zRect: pixels cut from the left, top, right, bottom
constexpr zVarID kSoFieldBorderDecor = 'soBD';  // int32: non-zero draws a border texture

// The visible frame of every scene, centred on the origin, x to the right
// and y up: a full-frame object spans -3.6 to 3.6 and -2.4 to 2.4.
constexpr float kSoSceneWidth = 7.2f;
constexpr float kSoSceneHeight = 4.8f;

// The first eight channels of a scene object's transform: where a loaded
// scene puts the object that shows a source. The geometry of the engine's
// object accessors subtracts the position from what it computes and
// multiplies the size of a picture's pixel by the scale.
struct soObjectPlacement {
	float positionX = 0;  // scene units
	float positionY = 0;
	float positionZ = 0;
	float pitch = 0;      // radians
	float heading = 0;
	float bank = 0;
	float scaleX = 1;
	float scaleY = 1;
};
