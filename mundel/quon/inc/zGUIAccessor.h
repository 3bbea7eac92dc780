#pragma once
#include <cstdint>

class zRecord;
class zString;

// Widget kinds of a parameter description ("type" of a widget record).
constexpr uint32_t kWidgetSlider = 'slid';
constexpr uint32_t kWidgetPopup = 'popu';
constexpr uint32_t kWidgetPosition = 'posn';

// Reads and writes the parameter widgets an effect or source describes:
// each child of the description record is one widget, in display order,
// identified by its "type" and "name". Locking is the description's
// owner's business.
class zGUIAccessor {
public:
	explicit zGUIAccessor(zRecord* description) : fDescription(description) {}  // not owned; may be null

	int32_t WidgetCount() const;
	uint32_t WidgetType(int32_t index) const;  // 0 without such a widget

	// 0 with the outputs filled (absent texts empty, absent numbers 0) when
	// the widget at the index has the kind; -1 with the outputs untouched
	// otherwise. Any output may be null.
	int32_t GetSliderInfo(int32_t index, zString* name, zString* title, float* min, float* max,
		float* value) const;
	int32_t GetPopupInfo(int32_t index, zString* name, zString* title, int32_t* value) const;
	int32_t GetPositionInfo(int32_t index, zString* name, zString* title, zString* userInfo,
		float* v0, float* v1, float* v2, float* v3) const;

	// Update the widget of that kind and name, or append one: 0, or -1
	// without a description.
	int32_t SetSlider(const char* name, const char* title, float min, float max, float value);
	int32_t SetPopup(const char* name, const char* title, int32_t value);
	int32_t SetPosition(const char* name, const char* title, const char* userInfo, float v0, float v1,
		float v2, float v3);

private:
	// The first widget of the kind whose name equals byte-wise; else a new
	// empty one appended (null when out of memory).
	zRecord* find_or_create(const char* name, uint32_t type);
	// The widget at the index when it has the kind, else null.
	zRecord* widget_of_kind(int32_t index, uint32_t type) const;
	zRecord* set_common(const char* name, const char* title, uint32_t type);

	zRecord* fDescription;
};
