/*
 * Stores and reads descriptions of sliders, popups and position controls as child records of
 * fDescription, each with a "type" number that says which kind it is. The getters go by index
 * through widget_of_kind, so a wrong index or kind gives -1 and leaves the outputs alone. The
 * setters go by type and name through set_common, which updates the first match or appends a new
 * child.
 */
#include "zGUIAccessor.h"

#include <cstring>
#include <new>

#include "zRecord.h"
#include "zString.h"

namespace {

void read_text(const zRecord& widget, const char* key, zString* out)
{
	// A null output is skipped, so callers can ask for just the values they want.
	if (out != nullptr)
		*out = widget.AsCString(key, "");
}

void read_float(const zRecord& widget, const char* key, float* out)
{
	if (out != nullptr)
		*out = widget.AsFloat(key, 0);
}

}  // namespace

int32_t zGUIAccessor::WidgetCount() const
{
	return fDescription != nullptr ? fDescription->ChildCount() : 0;
}

uint32_t zGUIAccessor::WidgetType(int32_t index) const
{
	if (fDescription == nullptr || index < 0)
		return 0;
	const zRecord* widget = fDescription->Child(uint32_t(index));
	return widget != nullptr ? uint32_t(widget->AsInt32("type", 0)) : 0;
}

zRecord* zGUIAccessor::widget_of_kind(int32_t index, uint32_t type) const
{
	// WidgetType gives 0 when there is no widget, so type 0 is refused as well; otherwise a bad
	// index would match it. Past this check fDescription is known not to be null.
	if (WidgetType(index) != type || type == 0)
		return nullptr;
	return fDescription->Child(uint32_t(index));
}

int32_t zGUIAccessor::GetSliderInfo(int32_t index, zString* name, zString* title, float* min, float* max,
	float* value) const
{
	const zRecord* widget = widget_of_kind(index, kWidgetSlider);
	if (widget == nullptr)
		return -1;
	read_text(*widget, "name", name);
	read_text(*widget, "title", title);
	read_float(*widget, "min", min);
	read_float(*widget, "max", max);
	read_float(*widget, "value", value);
	return 0;
}

int32_t zGUIAccessor::GetPopupInfo(int32_t index, zString* name, zString* title, int32_t* value) const
{
	const zRecord* widget = widget_of_kind(index, kWidgetPopup);
	if (widget == nullptr)
		return -1;
	read_text(*widget, "name", name);
	read_text(*widget, "title", title);
	if (value != nullptr)
		*value = widget->AsInt32("value", 0);
	return 0;
}

int32_t zGUIAccessor::GetPositionInfo(int32_t index, zString* name, zString* title, zString* userInfo,
	float* v0, float* v1, float* v2, float* v3) const
{
	const zRecord* widget = widget_of_kind(index, kWidgetPosition);
	if (widget == nullptr)
		return -1;
	read_text(*widget, "name", name);
	read_text(*widget, "title", title);
	read_text(*widget, "user_info", userInfo);
	read_float(*widget, "vector[0]", v0);
	read_float(*widget, "vector[1]", v1);
	read_float(*widget, "vector[2]", v2);
	read_float(*widget, "vector[3]", v3);
	return 0;
}

// Needs a non-null fDescription, which set_common checks first. Type and name must both match, so
// a slider and a popup may share a name. A null name is looked up as "", but a child with no name
// at all is passed over.
zRecord* zGUIAccessor::find_or_create(const char* name, uint32_t type)
{
	const char* wanted = name != nullptr ? name : "";
	for (int32_t i = 0; i < fDescription->ChildCount(); i++) {
		zRecord* widget = fDescription->Child(uint32_t(i));
		if (uint32_t(widget->AsInt32("type", 0)) != type)
			continue;
		zVariable::TextBuffer buffer;
		const char* theirs = widget->AsCString("name", nullptr, &buffer);
		if (theirs != nullptr && std::strcmp(theirs, wanted) == 0)
			return widget;
	}
	zRecord* widget = new (std::nothrow) zRecord;
	if (widget == nullptr)
		return nullptr;
	const int32_t before = fDescription->ChildCount();
	fDescription->AddChild(widget, zRecord::kAppend);  // deletes the widget when it cannot add it
	// The count tells whether the child was added. If it did not grow, the widget is already
	// deleted and its pointer must not leave this method.
	return fDescription->ChildCount() > before ? widget : nullptr;
}

zRecord* zGUIAccessor::set_common(const char* name, const char* title, uint32_t type)
{
	if (fDescription == nullptr)
		return nullptr;
	zRecord* widget = find_or_create(name, type);
	if (widget == nullptr)
		return nullptr;
	// Written for found widgets too: a new one has no type or name yet, and an old one gets its
	// title brought up to date.
	widget->SetInt32("type", int32_t(type));
	widget->SetCString("name", name);
	widget->SetCString("title", title);
	return widget;
}

int32_t zGUIAccessor::SetSlider(const char* name, const char* title, float min, float max, float value)
{
	zRecord* widget = set_common(name, title, kWidgetSlider);
	if (widget == nullptr)
		return -1;
	widget->SetFloat("min", min);
	widget->SetFloat("max", max);
	widget->SetFloat("value", value);
	return 0;
}

int32_t zGUIAccessor::SetPopup(const char* name, const char* title, int32_t value)
{
	zRecord* widget = set_common(name, title, kWidgetPopup);
	if (widget == nullptr)
		return -1;
	widget->SetInt32("value", value);
	return 0;
}

int32_t zGUIAccessor::SetPosition(const char* name, const char* title, const char* userInfo, float v0,
	float v1, float v2, float v3)
{
	zRecord* widget = set_common(name, title, kWidgetPosition);
	if (widget == nullptr)
		return -1;
	widget->SetCString("user_info", userInfo);
	// The components are four separate keys, spelled just as GetPositionInfo reads them; a change
	// here must be made there too.
	widget->SetFloat("vector[0]", v0);
	widget->SetFloat("vector[1]", v1);
	widget->SetFloat("vector[2]", v2);
	widget->SetFloat("vector[3]", v3);
	return 0;
}
