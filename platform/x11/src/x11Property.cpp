#include "x11Property.h"

namespace {

// Reads up to maxLongs 32-bit units; false when the property is missing or
// the request failed. The caller checks type and format, and frees the data
// (which may be null for an empty value).
bool read_property(Display* display, Window window, Atom property, long maxLongs, Atom* outType,
	int* outFormat, unsigned long* outCount, unsigned char** outData)
{
	unsigned long bytesAfter = 0;
	*outType = None;
	*outCount = 0;
	*outData = nullptr;
	int status = XGetWindowProperty(display, window, property, 0, maxLongs, False, AnyPropertyType,
		outType, outFormat, outCount, &bytesAfter, outData);
	if (status != Success) {
		*outData = nullptr;
		return false;
	}
	if (*outData == nullptr)
		*outCount = 0;
	return *outType != None;
}

void free_data(unsigned char* data)
{
	if (data != nullptr)
		XFree(data);
}

}  // namespace

bool x11ReadLongs(Display* display, Window window, Atom property, Atom type, long maxItems,
	std::vector<unsigned long>* outItems)
{
	outItems->clear();
	Atom actualType = None;
	int format = 0;
	unsigned long count = 0;
	unsigned char* data = nullptr;
	if (!read_property(display, window, property, maxItems, &actualType, &format, &count, &data))
		return false;
	bool fits = actualType == type && format == 32;
	if (fits && count > 0) {
		// Xlib hands format-32 items over as C longs, whatever their width.
		const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
		outItems->assign(items, items + count);
	}
	free_data(data);
	return fits;
}

bool x11ReadBytes(Display* display, Window window, Atom property, long maxBytes, std::string* outBytes,
	Atom* outType)
{
	outBytes->clear();
	*outType = None;
	Atom actualType = None;
	int format = 0;
	unsigned long count = 0;
	unsigned char* data = nullptr;
	if (!read_property(display, window, property, (maxBytes + 3) / 4, &actualType, &format, &count, &data))
		return false;
	bool fits = format == 8;
	if (fits) {
		if (count > 0)
			outBytes->assign(reinterpret_cast<const char*>(data), count);
		*outType = actualType;
	}
	free_data(data);
	return fits;
}
