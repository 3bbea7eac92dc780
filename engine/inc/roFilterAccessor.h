#pragma once
#include <cstdint>

#include "zString.h"

class zRecord;

// Reads and writes a filter description: a record tagged "filter" with
// the filter's 'name' and 'type' texts, whose children are its parameters
// ("parameter": a 'name', a 'type' of 'flot', 'imag' or 'vect', and the
// value). Changes are plain record changes, without undo; getters never
// change the record. No lock: the owner of the record answers for it.
class roFilterAccessor {
public:
	static constexpr uint32_t kTypeFloat = 'flot';
	static constexpr uint32_t kTypeImage = 'imag';
	static constexpr uint32_t kTypeVector = 'vect';

	explicit roFilterAccessor(zRecord* filter);  // not owned; may be null

	// "" for a missing field; nothing without a record.
	void GetNameAndType(zString* name, zString* type) const;
	void SetNameAndType(const char* name, const char* type);

	int32_t ParameterCount() const;
	uint32_t GetParameterType(int32_t index) const;  // 0 without such a parameter
	// The index of the first parameter so named, or -1; -22 without
	// record, name or out.
	int32_t FindParameter(const char* name, int32_t* outIndex) const;

	// The parameter at the index: its name ("" when missing) and value (0
	// when missing). -22 without record or outs; -2031/-2033/-2035
	// without that parameter, -2032/-2034/-2036 when it has another type;
	// the outs are untouched then.
	int32_t GetFloatParameter(int32_t index, zString* name, float* value) const;
	int32_t GetImageParameter(int32_t index, zString* name, int32_t* value) const;
	int32_t GetVectorParameter(int32_t index, zString* name, float* x, float* y, float* z, float* w) const;

	// The first parameter so named, or a new one appended; nothing without
	// a record or name.
	void SetFloatParameter(const char* name, float value);
	void SetImageParameter(const char* name, int32_t value);
	void SetVectorParameter(const char* name, float x, float y, float z, float w);

	// The first filter of the list whose 'type' text is exactly type;
	// -2037 (out null) when none, -22 without list, type or out.
	static int32_t find_child_by_type(const zRecord* list, const char* type, zRecord** out);

private:
	const zRecord* parameter_at(int32_t index) const;
	zRecord* parameter_named(const char* name, uint32_t type);

	zRecord* fRecord;  // not owned
};
