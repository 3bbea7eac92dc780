#pragma once
#include <atomic>
#include <cstdint>

#include "zColor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zStringID.h"

// One typed value of a record: a variable ID and a value of one of
// sixteen types. Every getter reads every stored type, converting where a
// conversion applies and answering the caller's default where none does;
// text is read and written in fixed formats. Setters report whether the
// ID, the type or the value changed. Texts of up to 10 characters and
// every other value live inside the object.
//
// A variable has no lock: the record or table holding it is locked by its
// users. Several threads may read one variable at once, AsCString without
// a buffer included.
class zVariable {
public:
	enum zVariableType : uint8_t {
		kTypeNone = 0,
		kTypeBool = 1,
		kTypeInt8 = 2,
		kTypeUInt8 = 3,
		kTypeInt16 = 4,
		kTypeUInt16 = 5,
		kTypeInt32 = 6,
		kTypeUInt32 = 7,
		kTypeInt64 = 8,
		kTypeUInt64 = 9,
		kTypeFloat = 10,
		kTypeDouble = 11,
		kTypeText = 12,
		kTypeRect = 13,
		kTypePoint = 14,
		kTypeColor = 15,
		kTypeFloatPoint = 16,
	};
	static constexpr int32_t kInlineTextLength = 10;
	using TextBuffer = char[64];  // room for every formatted value

	// Boot starts the text-form cache before any variable is read as text
	// and stops it after the last; main thread only.
	static void Startup();
	static void Shutdown();

	zVariable() = default;
	explicit zVariable(zVarID id) : fVarID(id) {}
	zVariable(const zVariable& source);  // an unregistered copy
	~zVariable();

	zVarID VarID() const { return fVarID; }
	zVariableType Type() const { return zVariableType(fType & kTypeMask); }
	// A member object of a record subclass, attached by the record.
	bool IsRegistered() const { return (fType & kRegisteredMark) != 0; }

	// Each sets the ID and the value; true when the ID, the type or the
	// value differs from before (a NaN always differs).
	bool SetBool(zVarID id, bool value);
	bool SetInt8(zVarID id, int8_t value);
	bool SetUInt8(zVarID id, uint8_t value);
	bool SetInt16(zVarID id, int16_t value);
	bool SetUInt16(zVarID id, uint16_t value);
	bool SetInt32(zVarID id, int32_t value);
	bool SetUInt32(zVarID id, uint32_t value);
	bool SetInt64(zVarID id, int64_t value);
	bool SetUInt64(zVarID id, uint64_t value);
	bool SetFloat(zVarID id, float value);
	bool SetDouble(zVarID id, double value);
	bool SetRect(zVarID id, const zRect& value);
	bool SetPoint(zVarID id, const zPoint& value);
	bool SetColor(zVarID id, const zColor& value);
	bool SetFloatPoint(zVarID id, const zFloatPoint& value);
	// length -1 runs to the NUL; a NUL earlier than length ends the text;
	// a null text is the empty text. The text may be this variable's own.
	bool SetText(zVarID id, const char* text, int32_t length);
	bool SetCString(zVarID id, const char* text);
	// The code as four characters, top byte first; the empty text when a
	// byte is not printable ASCII.
	bool Set4CCCC(zVarID id, uint32_t code);
	// Guesses the type from text, as XML attribute values are read:
	// "12" int32, "-1.5" float, "1,2" point, "1.5,2" float point,
	// "255,0,0" colour, "0,0,640,480" rect, "#FF8000" and "#FF800080"
	// colours; anything else, and a number beyond its type, stays text.
	bool SetAuto(zVarID id, const char* text);

	// Frees any text, sets the type code (the registered mark stays) and
	// the ID, and clears the value on a type change; true when the type or
	// the ID differed.
	bool SetTypeAndVarID(uint8_t type, zVarID id);
	// Stores text without changing type or ID and without comparing
	// (length as SetText).
	void SetStringPtr(const char* text, int32_t length);

	bool AsBool(bool def) const;
	int8_t AsInt8(int8_t def) const;
	uint8_t AsUInt8(uint8_t def) const;
	int16_t AsInt16(int16_t def) const;
	uint16_t AsUInt16(uint16_t def) const;
	int32_t AsInt32(int32_t def) const { return Type() == kTypeInt32 ? fValue.i32 : AsInt32_full(def); }
	uint32_t AsUInt32(uint32_t def) const { return Type() == kTypeUInt32 ? fValue.u32 : AsUInt32_full(def); }
	int64_t AsInt64(int64_t def) const { return Type() == kTypeInt64 ? fValue.i64 : AsInt64_full(def); }
	uint64_t AsUInt64(uint64_t def) const { return Type() == kTypeUInt64 ? fValue.u64 : AsUInt64_full(def); }
	float AsFloat(float def) const { return Type() == kTypeFloat ? fValue.f : AsFloat_full(def); }
	double AsDouble(double def) const;
	// Text: its own characters. Other values: formatted into the buffer,
	// which is returned, or without a buffer into a cache inside the
	// variable, valid until the variable is next changed, assigned or
	// destroyed. No value: def.
	const char* AsCString(const char* def, TextBuffer* buffer) const;
	uint32_t As4CCCC(uint32_t def) const;
	zRect AsRect(const zRect& def) const;
	zPoint AsPoint(const zPoint& def) const;
	zColor AsColor(const zColor& def) const;
	zFloatPoint AsFloatPoint(const zFloatPoint& def) const;

	int32_t AsInt32_full(int32_t def) const;
	uint32_t AsUInt32_full(uint32_t def) const;
	int64_t AsInt64_full(int64_t def) const;
	uint64_t AsUInt64_full(uint64_t def) const;
	float AsFloat_full(float def) const;

	// Orders this value against the other read in this value's type:
	// negative, 0 or positive. Unordered floats compare equal.
	int32_t Compare(const zVariable& other) const;
	// Converts in place, keeping the ID.
	void Convert(zVariableType type);
	// Copies ID, type and value; this variable's registered mark stays.
	zVariable& operator=(const zVariable& source);
	// Becomes the source converted to the type, under the source's ID.
	void full_copy(zVariableType type, const zVariable& source);

private:
	friend class zRecord;  // sets the registered mark

	static constexpr uint8_t kTypeMask = 0x7F;
	static constexpr uint8_t kRegisteredMark = 0x80;

	union Value {
		Value() : raw{0, 0} {}
		uint64_t raw[2];
		uint8_t u8;  // also bool, 0 or 1
		int8_t i8;
		int16_t i16;
		uint16_t u16;
		int32_t i32;
		uint32_t u32;
		int64_t i64;
		uint64_t u64;
		float f;
		double d;
		zRect rect;
		zPoint point;
		zColor color;
		zFloatPoint fpoint;
	};

	template <class T>
	bool set_value(uint8_t type, zVarID id, T Value::*member, const T& value);
	void mark_registered() { fType |= kRegisteredMark; }
	void discard_text();
	void store_text(const char* text, size_t n);
	const char* text_chars() const;
	bool integer_value(int64_t* out) const;  // integer types and bool, widened by their sign
	void format(TextBuffer& out) const;
	const char* cached_text() const;

	zVarID fVarID = 0;
	uint8_t fType = kTypeNone;  // bits 0-6 the type, bit 7 the registered mark
	// Text of up to 10 characters, or a non-text value's short cached form.
	mutable char fText[kInlineTextLength + 1] = {};
	// Set once a non-text value's form is cached; read without the cache
	// lock, written under it.
	mutable std::atomic<bool> fTextCached{false};
	// Owned: a longer text, or a non-text value's longer cached form.
	mutable char* fTextPtr = nullptr;
	Value fValue;
};
