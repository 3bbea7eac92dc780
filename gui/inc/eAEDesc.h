#pragma once
#include <cstdint>
#include <vector>

#include "zString.h"

// An Apple-event descriptor: a four-character type code and the value's
// bytes, or, for the containers 'list' (items in order), 'reco' and
// 'obj ' (items under four-character keys), the items themselves. The
// descriptor owns everything it holds; copies are deep. A new descriptor
// is 'null' and holds nothing.
//
// Every operation answers 0 or an Apple-event code: -1700 coercion
// failed, -1701 no such item or key, -10001 wrong data size, -43 no such
// file. Not thread-safe: one descriptor belongs to one thread at a time.
class eAEDesc {
public:
	// Descriptor types.
	static constexpr uint32_t kNull = 'null';
	static constexpr uint32_t kList = 'list';
	static constexpr uint32_t kRecord = 'reco';
	static constexpr uint32_t kObjectSpecifier = 'obj ';
	static constexpr uint32_t kText = 'TEXT';
	static constexpr uint32_t kUTF8 = 'utf8';
	static constexpr uint32_t kLong = 'long';
	static constexpr uint32_t kShort = 'shor';
	static constexpr uint32_t kBoolean = 'bool';
	static constexpr uint32_t kEnumerated = 'enum';
	static constexpr uint32_t kTypeCode = 'type';
	static constexpr uint32_t kProperty = 'prop';
	static constexpr uint32_t kFileURL = 'furl';
	static constexpr uint32_t kAbsoluteOrdinal = 'abso';
	static constexpr uint32_t kWildCard = '****';
	// Object-specifier keys.
	static constexpr uint32_t kKeyDesiredClass = 'want';
	static constexpr uint32_t kKeyForm = 'form';
	static constexpr uint32_t kKeyData = 'seld';
	static constexpr uint32_t kKeyContainer = 'from';
	// Result codes.
	static constexpr int32_t kErrCoercion = -1700;
	static constexpr int32_t kErrNotFound = -1701;
	static constexpr int32_t kErrWrongSize = -10001;
	static constexpr int32_t kErrNoFile = -43;
	static constexpr int32_t kErrParameter = -50;

	eAEDesc() = default;
	eAEDesc(const eAEDesc& other) = default;
	eAEDesc(eAEDesc&& other) noexcept;
	eAEDesc& operator=(const eAEDesc& other) = default;
	eAEDesc& operator=(eAEDesc&& other) noexcept;
	~eAEDesc() = default;

	uint32_t DescriptorType() const { return fType; }
	bool IsNull() const { return fType == kNull; }
	bool IsList() const { return fType == kList; }
	// 'reco' and 'obj ' keep their items under keys.
	bool IsRecord() const { return fType == kRecord || fType == kObjectSpecifier; }
	const std::vector<uint8_t>& Data() const { return fData; }
	void Dispose();  // back to 'null', holding nothing

	int32_t Copy(const eAEDesc& other);
	// Into a new descriptor in result; result is 'null' on failure.
	int32_t Coerce(uint32_t type, eAEDesc& result) const;
	// A scalar of that type holding length bytes; -50 for a negative
	// length, or a null data with a non-zero length, or a container type.
	int32_t CreateDesc(uint32_t type, const void* data, int32_t length);
	void SetInt32(int32_t value);
	void SetBoolean(bool value);
	void SetTypeCode(uint32_t type, uint32_t code);  // 4 bytes of a code, e.g. 'type' or 'enum'
	void CreateString(const zString& text);
	// length bytes of text, or the whole C string (without its zero) when
	// the length is negative.
	void CreateString(const char* text, int32_t length);

	// Size gets the data size (0 without data). With a buffer and a
	// non-zero length: -1703 when the data is shorter than the length
	// (nothing copied), else length bytes are copied. 0 when the size
	// equals the length, else -10001.
	static int32_t GetRawData(const eAEDesc& desc, void* buffer, int32_t length, int32_t* size);
	int32_t GetRawData(void* buffer, int32_t length, int32_t* size) const;
	static int32_t CoerceRawData(const eAEDesc& desc, uint32_t type, void* buffer, int32_t length, int32_t* size);
	static int32_t GetInt32(const eAEDesc& desc, int32_t* out);
	int32_t GetInt32(int32_t* out) const { return GetInt32(*this, out); }
	static int32_t GetBoolean(const eAEDesc& desc, bool* out);  // out untouched on failure
	int32_t GetBoolean(bool* out) const { return GetBoolean(*this, out); }
	static int32_t GetProperty(const eAEDesc& desc, uint32_t* out);
	int32_t GetProperty(uint32_t* out) const { return GetProperty(*this, out); }
	static int32_t GetString(const eAEDesc& desc, zString* out);
	int32_t GetString(zString* out) const { return GetString(*this, out); }
	// The file a descriptor names: an existing absolute path, given as
	// text or as a "file://" URL. A missing file, a relative path or a
	// colon-separated volume path answers -43.
	static int32_t GetFSRef(const eAEDesc& desc, zString* path);
	int32_t GetFSRef(zString* path) const { return GetFSRef(*this, path); }

	// Containers. CreateList and CreateRecord drop what was held.
	void CreateList();
	void CreateRecord(uint32_t type = kRecord);
	int32_t Count() const { return int32_t(fItems.size()); }
	// Appends at index 0 (or past the end), else replaces the 1-based
	// item; -1703 unless this is a list.
	int32_t PutDesc(int32_t index, const eAEDesc& item);
	// The 1-based item and its key (0 in a list); -1701 past the end.
	int32_t GetNthDesc(int32_t index, uint32_t* key, eAEDesc& out) const;
	const eAEDesc* ItemAt(int32_t index) const;  // 0-based; null past the end
	uint32_t KeyAt(int32_t index) const;         // 0-based; 0 past the end
	// Keyed items of a 'reco' or 'obj ' (-1703 otherwise); a key put
	// twice keeps the last.
	int32_t PutKeyDesc(uint32_t key, const eAEDesc& item);
	int32_t GetKeyDesc(uint32_t key, eAEDesc& out) const;  // -1701 when absent
	const eAEDesc* FindKey(uint32_t key) const;
	// Containers inside containers, counting this one: 0 for a scalar.
	int32_t Depth() const;

	// An object specifier: the desired class, key form, key data and
	// container ('null' for the application).
	static eAEDesc ObjectSpecifier(uint32_t desiredClass, uint32_t form, const eAEDesc& keyData,
		const eAEDesc& container);

private:
	uint32_t fType = kNull;
	std::vector<uint8_t> fData;    // scalars
	std::vector<uint32_t> fKeys;   // one per item; 0 in a list
	std::vector<eAEDesc> fItems;   // containers
};
