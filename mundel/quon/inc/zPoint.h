#pragma once
#include <cstdint>

// An integer point: a pixel position in a picture, a window or a frame.
// A plain value, copied field by field.
struct zPoint {
	int32_t x = 0;
	int32_t y = 0;

	zPoint() = default;
	zPoint(int32_t px, int32_t py) : x(px), y(py) {}

	zPoint& Set(int32_t px, int32_t py)
	{
		x = px;
		y = py;
		return *this;
	}

	bool operator==(const zPoint&) const = default;
};

// A point of two floats, for positions between pixels.
struct zFloatPoint {
	float x = 0;
	float y = 0;

	zFloatPoint() = default;
	zFloatPoint(float px, float py) : x(px), y(py) {}

	zFloatPoint& Set(float px, float py)
	{
		x = px;
		y = py;
		return *this;
	}

	bool operator==(const zFloatPoint&) const = default;
};
