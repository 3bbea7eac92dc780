/*
 * Holds one typed value (number, boolean, rectangle, point, colour or text) and converts it to the
 * other forms on request. Setters record type, id and value and report whether anything changed;
 * the As methods convert from the current type and fall back to def where they have no conversion.
 * fText and fTextPtr serve two purposes: they are the value itself for kTypeText, and a text form
 * made on demand for other types, which has to be discarded when the value changes. Startup
 * creates the lock taken when that form is written. SetAuto chooses a type from the look of a
 * text.
 */
#include "zVariable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "zCritical.h"
#include "zString.h"
#include "zVariableText.h"

using namespace zVariableText;

namespace {

// Guards the writing of every variable's cached text form.
zCritical* gAsCString_Critical = nullptr;

size_t variable_text_length(const char* text, int32_t length)
{
	if (text == nullptr)
		return 0;
	// A negative length means the text ends at its zero; otherwise length is an upper limit and an
	// earlier zero still ends it.
	if (length < 0)
		return std::strlen(text);
	return strnlen(text, size_t(length));
}

// Uses only "<", so values that have no order, such as a NaN against a number, come out as 0.
template <class T>
int32_t variable_order(T a, T b)
{
	return a < b ? -1 : b < a ? 1 : 0;
}

bool read_int(const char* text, int64_t min, int64_t max, int64_t* out)
{
	return ReadSigned(&text, min, max, out, nullptr);
}

bool read_uint(const char* text, uint64_t max, uint64_t* out)
{
	return ReadUnsigned(&text, max, out, nullptr);
}

}  // namespace

void zVariable::Startup()
{
	if (gAsCString_Critical == nullptr)
		gAsCString_Critical = zCritical::Factory(1);
}

void zVariable::Shutdown()
{
	delete gAsCString_Critical;
	gAsCString_Critical = nullptr;
}

zVariable::zVariable(const zVariable& source)
{
	*this = source;
}

zVariable::~zVariable()
{
	std::free(fTextPtr);
}

// Takes no lock and frees the heap text, so pointers handed out by AsCString may die here and no
// other thread may be reading the variable.
void zVariable::discard_text()
{
	if (fTextPtr != nullptr) {
		std::free(fTextPtr);
		fTextPtr = nullptr;
	}
	fText[0] = 0;
	fTextCached.store(false, std::memory_order_relaxed);
}

const char* zVariable::text_chars() const
{
	// The inline text wins when it is not empty. An empty fText means either a heap text or the
	// empty text.
	if (fText[0] != 0)
		return fText;
	return fTextPtr != nullptr ? fTextPtr : "";
}

bool zVariable::SetTypeAndVarID(uint8_t type, zVarID id)
{
	type &= kTypeMask;
	const bool typeChanged = Type() != type;
	const bool changed = typeChanged || fVarID != id;
	discard_text();
	// The registered mark shares this byte with the type and has to survive the change.
	fType = uint8_t((fType & kRegisteredMark) | type);
	fVarID = id;
	// Done only for a new type; with the same type the old value stays until the setter overwrites
	// it.
	if (typeChanged)
		fValue = Value();
	return changed;
}

template <class T>
bool zVariable::set_value(uint8_t type, zVarID id, T Value::*member, const T& value)
{
	// Worked out before SetTypeAndVarID, which may clear the value. The type is tested first, so
	// the member is compared only when it is the one in use.
	const bool same = Type() == type && fVarID == id && fValue.*member == value;
	SetTypeAndVarID(type, id);
	fValue.*member = value;
	return !same;
}

bool zVariable::SetBool(zVarID id, bool value)
{
	return set_value(kTypeBool, id, &Value::u8, uint8_t(value ? 1 : 0));
}

bool zVariable::SetInt8(zVarID id, int8_t value)
{
	return set_value(kTypeInt8, id, &Value::i8, value);
}

bool zVariable::SetUInt8(zVarID id, uint8_t value)
{
	return set_value(kTypeUInt8, id, &Value::u8, value);
}

bool zVariable::SetInt16(zVarID id, int16_t value)
{
	return set_value(kTypeInt16, id, &Value::i16, value);
}

bool zVariable::SetUInt16(zVarID id, uint16_t value)
{
	return set_value(kTypeUInt16, id, &Value::u16, value);
}

bool zVariable::SetInt32(zVarID id, int32_t value)
{
	return set_value(kTypeInt32, id, &Value::i32, value);
}

bool zVariable::SetUInt32(zVarID id, uint32_t value)
{
	return set_value(kTypeUInt32, id, &Value::u32, value);
}

bool zVariable::SetInt64(zVarID id, int64_t value)
{
	return set_value(kTypeInt64, id, &Value::i64, value);
}

bool zVariable::SetUInt64(zVarID id, uint64_t value)
{
	return set_value(kTypeUInt64, id, &Value::u64, value);
}

bool zVariable::SetFloat(zVarID id, float value)
{
	return set_value(kTypeFloat, id, &Value::f, value);
}

bool zVariable::SetDouble(zVarID id, double value)
{
	return set_value(kTypeDouble, id, &Value::d, value);
}

bool zVariable::SetRect(zVarID id, const zRect& value)
{
	return set_value(kTypeRect, id, &Value::rect, value);
}

bool zVariable::SetPoint(zVarID id, const zPoint& value)
{
	return set_value(kTypePoint, id, &Value::point, value);
}

bool zVariable::SetColor(zVarID id, const zColor& value)
{
	return set_value(kTypeColor, id, &Value::color, value);
}

bool zVariable::SetFloatPoint(zVarID id, const zFloatPoint& value)
{
	return set_value(kTypeFloatPoint, id, &Value::fpoint, value);
}

bool zVariable::SetText(zVarID id, const char* text, int32_t length)
{
	const size_t n = variable_text_length(text, length);
	if (text == nullptr)
		text = "";
	if (Type() == kTypeText) {
		const bool idChanged = fVarID != id;
		fVarID = id;
		const char* stored = text_chars();
		// An equal text is left where it is, so pointers to it stay valid, and only a new id
		// counts as a change.
		if (std::strlen(stored) == n && std::memcmp(stored, text, n) == 0)
			return idChanged;
		store_text(text, n);
		return true;
	}
	// The text may be this variable's own cached form: the old storage
	// goes only once the text is copied.
	char* previous = std::exchange(fTextPtr, nullptr);
	store_text(text, n);
	if (previous != nullptr)
		std::free(previous);
	fTextCached.store(false, std::memory_order_relaxed);
	fType = uint8_t((fType & kRegisteredMark) | kTypeText);
	fVarID = id;
	fValue = Value();
	return true;
}

bool zVariable::SetCString(zVarID id, const char* text)
{
	return SetText(id, text, -1);
}

bool zVariable::Set4CCCC(zVarID id, uint32_t code)
{
	char text[5];
	// A nonzero result is taken as failure and stores the empty text.
	if (zString::Set4CCCC(text, code) != 0)
		text[0] = 0;
	return SetText(id, text, -1);
}

// Replaces only the characters; type and id stay. The variable has to be made kTypeText first, as
// full_copy does. Null gives the empty text.
void zVariable::SetStringPtr(const char* text, int32_t length)
{
	store_text(text != nullptr ? text : "", variable_text_length(text, length));
}

// Alias-safe: the text may lie in this variable's own storage. n is its
// exact length.
void zVariable::store_text(const char* text, size_t n)
{
	if (n <= size_t(kInlineTextLength)) {
		// Goes through a local copy, because text may lie in fText or in the heap block freed
		// below.
		char copy[kInlineTextLength + 1];
		std::memcpy(copy, text, n);
		copy[n] = 0;
		// The heap text has to go even for an empty new text: with fText[0] at zero, text_chars
		// would otherwise still return the old one.
		if (fTextPtr != nullptr) {
			std::free(fTextPtr);
			fTextPtr = nullptr;
		}
		std::memcpy(fText, copy, n + 1);
		return;
	}
	// Cannot damage the source: a text longer than the inline limit does not fit in fText.
	fText[0] = 0;
	// The block holds at least its present text and a zero, so a shorter text fits without a new
	// allocation. memmove is needed as text may be a part of that same block.
	if (fTextPtr != nullptr && n < std::strlen(fTextPtr)) {
		std::memmove(fTextPtr, text, n);
		fTextPtr[n] = 0;
		return;
	}
	// Allocated and filled before the old block is freed, since text may point into it.
	char* heap = static_cast<char*>(std::malloc(n + 1));
	if (heap != nullptr) {
		std::memcpy(heap, text, n);
		heap[n] = 0;
	}
	std::free(fTextPtr);
	fTextPtr = heap;  // out of memory: the empty text
}

// Widens each integer type and the boolean to 64 bits. For other types it returns false and leaves
// *out alone.
bool zVariable::integer_value(int64_t* out) const
{
	switch (Type()) {
	case kTypeBool:
	case kTypeUInt8:
		*out = fValue.u8;
		return true;
	case kTypeInt8:
		*out = fValue.i8;
		return true;
	case kTypeInt16:
		*out = fValue.i16;
		return true;
	case kTypeUInt16:
		*out = fValue.u16;
		return true;
	case kTypeInt32:
		*out = fValue.i32;
		return true;
	case kTypeUInt32:
		*out = fValue.u32;
		return true;
	case kTypeInt64:
		*out = fValue.i64;
		return true;
	// Values above INT64_MAX turn negative here. A cast back to uint64_t restores them;
	// AsFloat_full and AsDouble handle this type before calling.
	case kTypeUInt64:
		*out = int64_t(fValue.u64);
		return true;
	default:
		return false;
	}
}

bool zVariable::AsBool(bool def) const
{
	int64_t i = 0;
	if (integer_value(&i))
		return i != 0;
	switch (Type()) {
	case kTypeFloat:
		return fValue.f != 0;
	case kTypeDouble:
		return fValue.d != 0;
	case kTypeText:
		break;
	default:
		return def;
	}
	const char* text = text_chars();
	// The first letter alone decides, so "yes" and "T" are true and "no" is false. Other text is
	// read as a number, where zero is false and an unreadable text gives def.
	switch (text[0]) {
	case 'T':
	case 't':
	case 'Y':
	case 'y':
		return true;
	case 'F':
	case 'f':
	case 'N':
	case 'n':
		return false;
	default:
		return read_int(text, INT16_MIN, INT16_MAX, &i) ? i != 0 : def;
	}
}

int8_t zVariable::AsInt8(int8_t def) const
{
	// Keeps the low eight bits of the 16-bit result, without clamping: an Int32 of 300 becomes 44.
	return int8_t(AsInt16(def));
}

uint8_t zVariable::AsUInt8(uint8_t def) const
{
	return uint8_t(AsInt16(int16_t(def)));
}

int16_t zVariable::AsInt16(int16_t def) const
{
	int64_t i = 0;
	if (integer_value(&i))
		return int16_t(i);
	switch (Type()) {
	case kTypeFloat:
		// Truncated to 32 bits first and then cut to the low 16: 70000.0 becomes 70000 - 65536 =
		// 4464.
		return int16_t(TruncToInt32(fValue.f));
	case kTypeDouble:
		return int16_t(TruncToInt32(fValue.d));
	case kTypeText:
		return read_int(text_chars(), INT16_MIN, INT16_MAX, &i) ? int16_t(i) : def;
	default:
		return def;
	}
}

uint16_t zVariable::AsUInt16(uint16_t def) const
{
	// The detour through the signed type loses nothing: 40000 becomes -25536 and is 40000 again
	// after the cast. Text is read apart, with the unsigned limit.
	if (Type() != kTypeText)
		return uint16_t(AsInt16(int16_t(def)));
	uint64_t u = 0;
	return read_uint(text_chars(), UINT16_MAX, &u) ? uint16_t(u) : def;
}

int32_t zVariable::AsInt32_full(int32_t def) const
{
	int64_t i = 0;
	if (integer_value(&i))
		return int32_t(i);
	switch (Type()) {
	case kTypeFloat:
		return TruncToInt32(fValue.f);
	case kTypeDouble:
		return TruncToInt32(fValue.d);
	case kTypeText:
		return read_int(text_chars(), INT32_MIN, INT32_MAX, &i) ? int32_t(i) : def;
	case kTypeColor:
		// A colour converts to its packed form here and in the wider integer getters, whereas
		// AsInt16 has no case for it and returns def.
		return int32_t(fValue.color.RGBA());
	default:
		return def;
	}
}

uint32_t zVariable::AsUInt32_full(uint32_t def) const
{
	int64_t i = 0;
	// Wraps modulo 2^32, so an Int32 of -1 reads as 4294967295.
	if (integer_value(&i))
		return uint32_t(i);
	uint64_t u = 0;
	switch (Type()) {
	case kTypeFloat:
		return TruncToUInt32(fValue.f);
	case kTypeDouble:
		return TruncToUInt32(fValue.d);
	case kTypeText:
		return read_uint(text_chars(), UINT32_MAX, &u) ? uint32_t(u) : def;
	case kTypeColor:
		return fValue.color.RGBA();
	default:
		return def;
	}
}

int64_t zVariable::AsInt64_full(int64_t def) const
{
	int64_t i = 0;
	if (integer_value(&i))
		return i;
	switch (Type()) {
	case kTypeFloat:
		return TruncToInt64(fValue.f);
	case kTypeDouble:
		return TruncToInt64(fValue.d);
	case kTypeText:
		return read_int(text_chars(), INT64_MIN, INT64_MAX, &i) ? i : def;
	case kTypeColor:
		return fValue.color.RGBA();
	default:
		return def;
	}
}

uint64_t zVariable::AsUInt64_full(uint64_t def) const
{
	int64_t i = 0;
	if (integer_value(&i))
		return uint64_t(i);
	uint64_t u = 0;
	switch (Type()) {
	case kTypeFloat:
		return TruncToUInt64(fValue.f);
	case kTypeDouble:
		return TruncToUInt64(fValue.d);
	case kTypeText:
		return read_uint(text_chars(), UINT64_MAX, &u) ? u : def;
	case kTypeColor:
		return fValue.color.RGBA();
	default:
		return def;
	}
}

float zVariable::AsFloat_full(float def) const
{
	int64_t i = 0;
	// Has to come before integer_value, which would turn values from 2^63 upwards negative.
	if (Type() == kTypeUInt64)
		return float(fValue.u64);
	if (integer_value(&i))
		return float(i);
	switch (Type()) {
	case kTypeFloat:
		return fValue.f;
	case kTypeDouble:
		return ToFloat(fValue.d);
	case kTypeText: {
		const char* text = text_chars();
		float f = 0;
		return ReadFloat(&text, &f, nullptr) ? f : def;
	}
	default:
		return def;
	}
}

double zVariable::AsDouble(double def) const
{
	int64_t i = 0;
	if (Type() == kTypeUInt64)
		return double(fValue.u64);
	if (integer_value(&i))
		return double(i);
	switch (Type()) {
	case kTypeFloat:
		return fValue.f;
	case kTypeDouble:
		return fValue.d;
	case kTypeText: {
		const char* text = text_chars();
		double d = 0;
		return ReadDouble(&text, &d, nullptr) ? d : def;
	}
	case kTypeColor:
		return fValue.color.RGBA();
	default:
		return def;
	}
}

zRect zVariable::AsRect(const zRect& def) const
{
	switch (Type()) {
	case kTypeRect:
		return fValue.rect;
	case kTypeColor: {
		const zColor& c = fValue.color;
		// Red, green, blue and alpha map to left, top, right and bottom; AsColor uses the same
		// order the other way round.
		return zRect(c.red, c.green, c.blue, c.alpha);
	}
	case kTypeText: {
		int32_t v[4];
		if (ReadInt32List(text_chars(), v, 4, nullptr) == 4)
			return zRect(v[0], v[1], v[2], v[3]);
		return def;
	}
	default:
		return def;
	}
}

zPoint zVariable::AsPoint(const zPoint& def) const
{
	switch (Type()) {
	case kTypePoint:
		return fValue.point;
	case kTypeFloatPoint:
		return zPoint(TruncToInt32(fValue.fpoint.x), TruncToInt32(fValue.fpoint.y));
	case kTypeText: {
		int32_t v[2];
		return ReadInt32List(text_chars(), v, 2, nullptr) == 2 ? zPoint(v[0], v[1]) : def;
	}
	default:
		return def;
	}
}

zFloatPoint zVariable::AsFloatPoint(const zFloatPoint& def) const
{
	switch (Type()) {
	case kTypeFloatPoint:
		return fValue.fpoint;
	case kTypePoint:
		return zFloatPoint(float(fValue.point.x), float(fValue.point.y));
	case kTypeText: {
		float v[2];
		return ReadFloatList(text_chars(), v, 2, nullptr) == 2 ? zFloatPoint(v[0], v[1]) : def;
	}
	default:
		return def;
	}
}

zColor zVariable::AsColor(const zColor& def) const
{
	int64_t i = 0;
	switch (Type()) {
	case kTypeInt32:
	case kTypeUInt32:
	case kTypeInt64:
	case kTypeUInt64:
		// The result needs no test, as integer_value succeeds for these four types. The low 32
		// bits are then taken as the packed colour.
		integer_value(&i);
		return zColor(uint32_t(i));
	case kTypeDouble: {
		const double d = fValue.d;
		// Written with the negation so that NaN also ends here, together with zero and negative
		// values; casting those below -1, or NaN, to uint32_t is undefined.
		if (!(d > 0))
			return zColor(0u);
		// Limited before the cast, because converting a double beyond the range of uint32_t is
		// undefined.
		return zColor(d >= 4294967295.0 ? UINT32_MAX : uint32_t(d));
	}
	case kTypeText: {
		int32_t v[4];
		const int read = ReadInt32List(text_chars(), v, 4, nullptr);
		// Three numbers mean an opaque colour, matching format, which leaves out an alpha of 255.
		if (read == 3)
			return zColor(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), 255);
		if (read == 4)
			return zColor(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
		return def;
	}
	case kTypeRect: {
		const zRect& r = fValue.rect;
		return zColor(uint8_t(r.left), uint8_t(r.top), uint8_t(r.right), uint8_t(r.bottom));
	}
	case kTypeColor:
		return fValue.color;
	default:
		return def;
	}
}

// Writes the text form of the current type; types without a case, text among them, give an empty
// string.
void zVariable::format(TextBuffer& out) const
{
	constexpr size_t size = sizeof(TextBuffer);
	switch (Type()) {
	case kTypeBool:
		std::snprintf(out, size, "%d", fValue.u8 != 0 ? 1 : 0);
		break;
	case kTypeInt8:
		std::snprintf(out, size, "%d", fValue.i8);
		break;
	case kTypeUInt8:
		std::snprintf(out, size, "%u", fValue.u8);
		break;
	case kTypeInt16:
		std::snprintf(out, size, "%d", fValue.i16);
		break;
	case kTypeUInt16:
		std::snprintf(out, size, "%u", fValue.u16);
		break;
	case kTypeInt32:
		std::snprintf(out, size, "%d", fValue.i32);
		break;
	case kTypeUInt32:
		std::snprintf(out, size, "%u", fValue.u32);
		break;
	case kTypeInt64:
		std::snprintf(out, size, "%lld", static_cast<long long>(fValue.i64));
		break;
	case kTypeUInt64:
		std::snprintf(out, size, "%llu", static_cast<unsigned long long>(fValue.u64));
		break;
	case kTypeFloat:
		FormatFloat(out, size, fValue.f);
		break;
	case kTypeDouble:
		FormatFloat(out, size, fValue.d);
		break;
	case kTypeRect: {
		const zRect& r = fValue.rect;
		std::snprintf(out, size, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
		break;
	}
	case kTypePoint:
		std::snprintf(out, size, "%d,%d", fValue.point.x, fValue.point.y);
		break;
	case kTypeColor: {
		const zColor& c = fValue.color;
		// An opaque red is "255,0,0". With three fields SetAuto reads it back as a colour, while
		// the four-field form comes back as a rectangle.
		if (c.alpha == 255)
			std::snprintf(out, size, "%d,%d,%d", c.red, c.green, c.blue);
		else
			std::snprintf(out, size, "%d,%d,%d,%d", c.red, c.green, c.blue, c.alpha);
		break;
	}
	case kTypeFloatPoint: {
		FormatFloat(out, size, fValue.fpoint.x);
		// The comma replaces the zero that ended the first number, and the second gets the space
		// left after both: size - used - 1.
		const size_t used = std::strlen(out);
		out[used] = ',';
		FormatFloat(out + used + 1, size - used - 1, fValue.fpoint.y);
		break;
	}
	default:
		out[0] = 0;
		break;
	}
}

// Formed once per value: readers sharing a variable never see its text
// rewritten under them, so only the first writer needs the lock.
const char* zVariable::cached_text() const
{
	// Pairs with the release store below: a thread that sees the flag set also sees the finished
	// text, without taking the lock.
	if (!fTextCached.load(std::memory_order_acquire)) {
		TextBuffer form;
		// Formatted before locking, which keeps the lock short. A thread that comes second simply
		// drops its own copy.
		format(form);
		zCriticalLocker lock(gAsCString_Critical);
		// Tested again under the lock, since another thread may have stored the text meanwhile.
		// Writing it twice would lose the first heap block and change text already in use.
		if (!fTextCached.load(std::memory_order_relaxed)) {
			const size_t n = std::strlen(form);
			if (n <= size_t(kInlineTextLength)) {
				std::memcpy(fText, form, n + 1);
			} else {
				fTextPtr = strdup(form);
				// The flag stays unset on this path, so the next call tries again.
				if (fTextPtr == nullptr)
					return "";
			}
			fTextCached.store(true, std::memory_order_release);
		}
	}
	return fText[0] != 0 ? fText : fTextPtr;
}

// With a buffer the form is written there, without lock or cache, and lives as long as the buffer.
// Without one it lives in this variable until the value changes. A kTypeText value returns its own
// characters and ignores the buffer.
const char* zVariable::AsCString(const char* def, TextBuffer* buffer) const
{
	const zVariableType type = Type();
	if (type == kTypeText)
		return text_chars();
	if (type == kTypeNone || type > kTypeFloatPoint)
		return def;
	if (buffer == nullptr)
		return cached_text();
	format(*buffer);
	return *buffer;
}

uint32_t zVariable::As4CCCC(uint32_t def) const
{
	TextBuffer buffer;
	// The null default tells a type that has no text form apart from one whose text is empty. The
	// local buffer avoids filling the cache.
	const char* text = AsCString(nullptr, &buffer);
	if (text == nullptr)
		return def;
	uint32_t code = 0;
	zString::Get4CCCC(&code, text);
	return code;
}

// This variable's type decides: the other side is converted to it, with zero or an empty value
// when that fails. Swapping the sides can therefore change the kind of comparison: text "10"
// against Int32 9 gives -1 by characters, and Int32 9 against text "10" gives -1 by number.
int32_t zVariable::Compare(const zVariable& other) const
{
	switch (Type()) {
	case kTypeNone:
		return other.Type() == kTypeNone ? 0 : 1;
	case kTypeBool:
		return variable_order(fValue.u8 != 0, other.AsBool(false));
	case kTypeInt8:
		return variable_order(fValue.i8, other.AsInt8(0));
	case kTypeUInt8:
		return variable_order(fValue.u8, other.AsUInt8(0));
	case kTypeInt16:
		return variable_order(fValue.i16, other.AsInt16(0));
	case kTypeUInt16:
		return variable_order(fValue.u16, other.AsUInt16(0));
	case kTypeInt32:
		return variable_order(fValue.i32, other.AsInt32(0));
	case kTypeUInt32:
		return variable_order(fValue.u32, other.AsUInt32(0));
	case kTypeInt64:
		return variable_order(fValue.i64, other.AsInt64(0));
	case kTypeUInt64:
		return variable_order(fValue.u64, other.AsUInt64(0));
	case kTypeFloat:
		return variable_order(fValue.f, other.AsFloat(0));
	case kTypeDouble:
		return variable_order(fValue.d, other.AsDouble(0));
	case kTypeText: {
		TextBuffer buffer;
		const char* theirs = other.AsCString(nullptr, &buffer);
		if (theirs == nullptr)
			return 1;
		// strcmp promises only a sign, so its result is reduced to -1, 0 or 1.
		return variable_order(std::strcmp(text_chars(), theirs), 0);
	}
	case kTypeRect: {
		const zRect& a = fValue.rect;
		const zRect b = other.AsRect(zRect());
		if (int32_t c = variable_order(a.left, b.left); c != 0)
			return c;
		if (int32_t c = variable_order(a.right, b.right); c != 0)
			return c;
		if (int32_t c = variable_order(a.top, b.top); c != 0)
			return c;
		return variable_order(a.bottom, b.bottom);
	}
	case kTypePoint: {
		const zPoint b = other.AsPoint(zPoint());
		if (int32_t c = variable_order(fValue.point.x, b.x); c != 0)
			return c;
		return variable_order(fValue.point.y, b.y);
	}
	case kTypeColor: {
		const zColor& a = fValue.color;
		const zColor b = other.AsColor(zColor());
		if (int32_t c = variable_order(a.red, b.red); c != 0)
			return c;
		if (int32_t c = variable_order(a.green, b.green); c != 0)
			return c;
		if (int32_t c = variable_order(a.blue, b.blue); c != 0)
			return c;
		return variable_order(a.alpha, b.alpha);
	}
	case kTypeFloatPoint: {
		const zFloatPoint b = other.AsFloatPoint(zFloatPoint());
		if (int32_t c = variable_order(fValue.fpoint.x, b.x); c != 0)
			return c;
		return variable_order(fValue.fpoint.y, b.y);
	}
	default:
		return 0;
	}
}

zVariable& zVariable::operator=(const zVariable& source)
{
	if (this == &source)
		return *this;
	// Text on either side means storage has to be copied or released, which the setters behind
	// full_copy do.
	if (Type() == kTypeText || source.Type() == kTypeText) {
		full_copy(source.Type(), source);
		return *this;
	}
	// Between other types only id, type and value are copied. The source's cached text is left
	// behind and formed again when asked for, and this variable keeps its own registered mark.
	discard_text();
	fVarID = source.fVarID;
	fType = uint8_t((fType & kRegisteredMark) | source.Type());
	fValue = source.fValue;
	return *this;
}

void zVariable::full_copy(zVariableType type, const zVariable& source)
{
	// The text case below clears this variable before reading the source, so converting in place
	// needs a copy. Making that copy calls full_copy on a different object, so the recursion ends
	// there.
	if (&source == this) {
		const zVariable copy(source);
		full_copy(type, copy);
		return;
	}
	const zVarID id = source.fVarID;
	switch (type) {
	case kTypeBool:
		SetBool(id, source.AsBool(false));
		break;
	case kTypeInt8:
		SetInt8(id, source.AsInt8(0));
		break;
	case kTypeUInt8:
		SetUInt8(id, source.AsUInt8(0));
		break;
	case kTypeInt16:
		SetInt16(id, source.AsInt16(0));
		break;
	case kTypeUInt16:
		SetUInt16(id, source.AsUInt16(0));
		break;
	case kTypeInt32:
		SetInt32(id, source.AsInt32(0));
		break;
	case kTypeUInt32:
		SetUInt32(id, source.AsUInt32(0));
		break;
	case kTypeInt64:
		SetInt64(id, source.AsInt64(0));
		break;
	case kTypeUInt64:
		SetUInt64(id, source.AsUInt64(0));
		break;
	case kTypeFloat:
		SetFloat(id, source.AsFloat(0));
		break;
	case kTypeDouble:
		SetDouble(id, source.AsDouble(0));
		break;
	case kTypeText: {
		TextBuffer buffer;
		// Type and id come first, because SetStringPtr stores only characters. A source with no
		// text form yields null and so the empty text.
		SetTypeAndVarID(kTypeText, id);
		SetStringPtr(source.AsCString(nullptr, &buffer), -1);
		break;
	}
	case kTypeRect:
		SetRect(id, source.AsRect(zRect()));
		break;
	case kTypePoint:
		SetPoint(id, source.AsPoint(zPoint()));
		break;
	case kTypeColor:
		SetColor(id, source.AsColor(zColor()));
		break;
	case kTypeFloatPoint:
		SetFloatPoint(id, source.AsFloatPoint(zFloatPoint()));
		break;
	// Types without a conversion, kTypeNone among them, take over just the type and the id.
	default:
		SetTypeAndVarID(type, id);
		break;
	}
}

void zVariable::Convert(zVariableType type)
{
	if (Type() == type)
		return;
	// The copy keeps the old value readable while this variable is overwritten. A value that does
	// not convert becomes zero or empty: a rectangle turned into an Int32 gives 0.
	const zVariable original(*this);
	full_copy(type, original);
}

namespace {

// "RRGGBB" or "RRGGBBAA" after the "#": every character a hexadecimal digit.
bool read_hex_color(const char* text, size_t length, zColor* out)
{
	if (length != 6 && length != 8)
		return false;
	// Each digit adds four bits, so eight digits fill the value exactly. Six leave room for an
	// alpha byte: "FF8000" reads as 0xFF8000 and becomes 0xFF8000FF.
	uint32_t value = 0;
	for (size_t i = 0; i < length; i++) {
		const char c = text[i];
		uint32_t digit;
		if (c >= '0' && c <= '9')
			digit = uint32_t(c - '0');
		else if (c >= 'A' && c <= 'F')
			digit = uint32_t(c - 'A' + 10);
		else if (c >= 'a' && c <= 'f')
			digit = uint32_t(c - 'a' + 10);
		else
			return false;
		value = value << 4 | digit;
	}
	*out = zColor(length == 6 ? value << 8 | 0xFF : value);
	return true;
}

// What the characters of a would-be number look like: digits, a leading
// "-" per comma-separated field, dots and commas.
struct NumberShape {
	// Once this is false the scan has stopped, and dots and commas count only what came before the
	// offending character.
	bool numeric = true;
	int dots = 0;
	int commas = 0;
};

NumberShape scan_number(const char* text)
{
	NumberShape shape;
	bool signAllowed = true;
	for (const char* p = text; *p != 0; p++) {
		const char c = *p;
		if (c >= '0' && c <= '9') {
			signAllowed = false;
		} else if (c == '-' && signAllowed) {
			signAllowed = false;
		} else if (c == '.') {
			shape.dots++;
		} else if (c == ',') {
			shape.commas++;
			// A new field may have its own sign, so "1,-2" is numeric while "1-2" is not.
			signAllowed = true;
		} else {
			shape.numeric = false;
			break;
		}
	}
	return shape;
}

// Up to four comma-separated whole numbers of at most nine digits each,
// an optional "-" before each: the shapes most attributes take, read in
// one pass with no range to check. False on anything else (a dot, an
// empty field, a longer number), which the full reading then handles.
constexpr int kMaxShortDigits = 9;

bool read_short_ints(const char* text, int32_t* out, int* count)
{
	int fields = 0;
	const char* p = text;
	for (;;) {
		const bool negative = *p == '-';
		if (negative)
			p++;
		int32_t value = 0;
		int digits = 0;
		for (; *p >= '0' && *p <= '9'; p++, digits++) {
			// Stops ahead of a tenth digit. The largest value is then 999999999, which fits
			// int32_t with either sign.
			if (digits == kMaxShortDigits)
				return false;
			value = value * 10 + (*p - '0');
		}
		// No digits covers the empty text, a lone "-" and a trailing comma. The field count is
		// tested before the store, so a fifth number cannot run past out.
		if (digits == 0 || fields == 4)
			return false;
		out[fields++] = negative ? -value : value;
		if (*p == 0)
			break;
		if (*p++ != ',')
			return false;
	}
	*count = fields;
	return true;
}

// "-?digits.digits" of at most seven digits in all: the quotient of two
// floats that hold their values exactly, which one correctly rounded
// division turns into the same float the full reading gives. False on
// anything else.
constexpr int kMaxShortFloatDigits = 7;
constexpr float kPowersOfTen[kMaxShortFloatDigits + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

bool read_short_float(const char* text, float* out)
{
	const char* p = text;
	const bool negative = *p == '-';
	if (negative)
		p++;
	int32_t mantissa = 0;
	int digits = 0;
	int fraction = -1;  // digits after the dot, once it is met
	for (;; p++) {
		if (*p >= '0' && *p <= '9') {
			// Seven digits give at most 9999999, below 2^24 = 16777216, so the mantissa converts
			// to float exactly. Leading zeros count too.
			if (++digits > kMaxShortFloatDigits)
				return false;
			mantissa = mantissa * 10 + (*p - '0');
			if (fraction >= 0)
				fraction++;
		} else if (*p == '.' && fraction < 0 && digits > 0) {
			fraction = 0;
		} else {
			break;
		}
	}
	// Refuses trailing characters, and also "12" and "12.", which have no digits after a dot.
	if (*p != 0 || fraction <= 0)
		return false;
	// For "-12.5" the mantissa is 125 and fraction is 1, so 125 / 10 = 12.5, and the sign is
	// applied last.
	const float value = float(mantissa) / kPowersOfTen[fraction];
	*out = negative ? -value : value;
	return true;
}

}  // namespace

// Tries the cheap readers first, then the hex colour, then the full readers chosen by the count of
// dots and commas. "12" becomes an Int32, "1,2" a point, "1,2,3" a colour, "1,2,3,4" a rectangle,
// "1.5" a float and "1.5,2" a float point. What fits no form, null included, goes to SetCString.
bool zVariable::SetAuto(zVarID id, const char* text)
{
	if (text == nullptr)
		return SetCString(id, text);
	int32_t shortInts[4];
	int shortCount = 0;
	if (read_short_ints(text, shortInts, &shortCount)) {
		// A successful read gives one to four fields, so the default case is exactly four.
		switch (shortCount) {
		case 1:
			return SetInt32(id, shortInts[0]);
		case 2:
			return SetPoint(id, zPoint(shortInts[0], shortInts[1]));
		case 3:
			return SetColor(id, zColor(uint8_t(shortInts[0]), uint8_t(shortInts[1]), uint8_t(shortInts[2]), 255));
		default:
			return SetRect(id, zRect(shortInts[0], shortInts[1], shortInts[2], shortInts[3]));
		}
	}
	if (float shortFloat = 0; read_short_float(text, &shortFloat))
		return SetFloat(id, shortFloat);
	const bool hash = text[0] == '#';
	const char* rest = hash ? text + 1 : text;
	const NumberShape shape = scan_number(rest);
	zColor color;
	// Has to come before the numeric test, which would send "#FF8000" off as text because of its
	// letters.
	if (hash && shape.dots == 0 && shape.commas == 0 && read_hex_color(rest, std::strlen(rest), &color))
		return SetColor(id, color);
	if (!shape.numeric)
		return SetCString(id, text);

	// Numbers beyond their type stay text, so that no digit is lost.
	bool clipped = false;
	int32_t ints[4];
	float floats[2];
	const int dots = shape.dots;
	const int commas = shape.commas;
	if (dots == 0 && commas == 0) {
		// Reached by whole numbers too long for read_short_ints: "2147483647" still fits an Int32,
		// while "3000000000" is out of range and stays text.
		if (ReadInt32List(text, ints, 1, &clipped) == 1 && !clipped)
			return SetInt32(id, ints[0]);
	} else if (dots == 1 && commas == 0) {
		if (ReadFloatList(text, floats, 1, &clipped) == 1 && !clipped)
			return SetFloat(id, floats[0]);
	} else if (dots == 0 && commas == 1) {
		if (ReadInt32List(text, ints, 2, &clipped) == 2 && !clipped)
			return SetPoint(id, zPoint(ints[0], ints[1]));
	} else if ((dots == 1 || dots == 2) && commas == 1) {
		// One dot is enough, so "1.5,2" and "1,2.5" both become float points.
		if (ReadFloatList(text, floats, 2, &clipped) == 2 && !clipped)
			return SetFloatPoint(id, zFloatPoint(floats[0], floats[1]));
	} else if (dots == 0 && commas == 2) {
		if (ReadInt32List(text, ints, 3, &clipped) == 3 && !clipped)
			return SetColor(id, zColor(uint8_t(ints[0]), uint8_t(ints[1]), uint8_t(ints[2]), 255));
	} else if (dots == 0 && commas == 3) {
		if (ReadInt32List(text, ints, 4, &clipped) == 4 && !clipped)
			return SetRect(id, zRect(ints[0], ints[1], ints[2], ints[3]));
	}
	// Also takes shapes that match no branch above, such as "1.2.3" with two dots and no comma, or
	// five fields.
	return SetCString(id, text);
}
