#pragma once
#include <cstdint>

#include "zPoint.h"

class clPicture;
class zRecord;

// Drag actions.
constexpr int32_t kDragNone = 0;
constexpr int32_t kDragCopy = 1;
constexpr int32_t kDragMove = 2;

// What a view asks of whoever accepts drops on it. Each call answers 0
// when it takes part, -1 when it refuses. Main thread.
class eDragSink {
public:
	virtual ~eDragSink() = default;

	virtual int32_t Drag_Enter(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point,
		uint32_t modifiers, bool* highlight) = 0;
	virtual int32_t Drag_Over(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point,
		uint32_t modifiers, bool* highlight) = 0;
	virtual int32_t Drag_Leave(int32_t viewID, zRecord* drag, const zPoint& point, uint32_t modifiers) = 0;
	virtual int32_t Drag_Drop(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point,
		uint32_t modifiers, int32_t viewInfo) = 0;
};

// What a view asks of whoever lets things be dragged out of it. Main
// thread.
class eDragSource {
public:
	virtual ~eDragSource() = default;

	// 0 with the drag records filled and, optionally, a picture and its
	// offset from the point; -1 when there is nothing to drag.
	virtual int32_t Drag_Begin(int32_t viewID, const zPoint& point, zPoint* offset, zRecord* dragRecords,
		clPicture** picture) = 0;
	virtual int32_t Drag_End(int32_t viewID, zRecord* drag, clPicture* picture, int32_t action) = 0;
};
