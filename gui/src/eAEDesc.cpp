/*
 * Implements a typed value that is either a block of raw bytes, a list, or a record of keyed
 * items. Scalars live in fData; lists and records use fKeys and fItems, two vectors that must stay
 * the same length. The typed getters pass through CoerceRawData or Coerce, which convert into a
 * temporary descriptor, and then copy the bytes out with GetRawData. Setters for scalars end in
 * CreateDesc, which drops the old content first.
 */
#include "eAEDesc.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int32_t kErrWrongType = -1703;

bool is_text(uint32_t type)
{
	return type == eAEDesc::kText || type == eAEDesc::kUTF8;
}

std::string text_of(const eAEDesc& desc)
{
	const std::vector<uint8_t>& data = desc.Data();
	return std::string(data.begin(), data.end());
}

// A whole decimal number, blanks around it allowed.
bool parse_integer(const std::string& text, int64_t* out)
{
	size_t begin = text.find_first_not_of(" \t");
	size_t end = text.find_last_not_of(" \t");
	// Text that is empty or all blanks has no number in it; end is npos here as well.
	if (begin == std::string::npos)
		return false;
	const char* first = text.data() + begin;
	const char* last = text.data() + end + 1;
	// std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
	if (*first == '+')
		first++;
	auto [stop, error] = std::from_chars(first, last, *out);
	// Parsing must reach the end of the trimmed text: " 12 " gives 12, while "12a" and "1.5" fail.
	// A number too large for 64 bits sets error.
	return error == std::errc() && stop == last;
}

// Case is ignored for A to Z, but blanks are not trimmed, so "TRUE" is accepted and " true" is
// not.
bool parse_boolean(const std::string& text, bool* out)
{
	std::string lower;
	for (char c : text)
		lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
	if (lower == "true" || lower == "1") {
		*out = true;
		return true;
	}
	if (lower == "false" || lower == "0") {
		*out = false;
		return true;
	}
	return false;
}

// Does not check the size itself. Callers must first know that the data holds two bytes for kShort
// or four otherwise, as the integer flag in coerce_scalar does.
int64_t integer_of(const eAEDesc& desc)
{
	const std::vector<uint8_t>& data = desc.Data();
	if (desc.DescriptorType() == eAEDesc::kShort) {
		int16_t value;
		std::memcpy(&value, data.data(), sizeof value);
		return value;
	}
	int32_t value;
	std::memcpy(&value, data.data(), sizeof value);
	return value;
}

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// "file:///a%20b" or "file://localhost/a%20b" -> "/a b"; false for any
// other URL, a bad escape or an escaped zero byte.
bool path_from_file_url(const std::string& url, std::string* out)
{
	std::string rest;
	if (url.rfind("file:///", 0) == 0)
		rest = url.substr(7);
	else if (url.rfind("file://localhost/", 0) == 0)
		rest = url.substr(16);
	else
		return false;
	out->clear();
	for (size_t i = 0; i < rest.size(); i++) {
		if (rest[i] != '%') {
			*out += rest[i];
			continue;
		}
		// Both hex digits must be present. In "/a%2" the size is 4 and i is 2, so 4 >= 4 refuses
		// it; "/a%20" has size 5 and passes.
		if (i + 2 >= rest.size())
			return false;
		const int high = hex_digit(rest[i + 1]);
		const int low = hex_digit(rest[i + 2]);
		// An escaped zero would end the path early wherever it is read as a C string.
		if (high < 0 || low < 0 || (high == 0 && low == 0))
			return false;
		*out += char(high * 16 + low);
		// Skips the two digits; the loop's own step passes the percent sign.
		i += 2;
	}
	return true;
}

// Converts one scalar to another type. Coerce has already dealt with equal types, lists and
// records, so those cases do not appear here. Each refusal returns before result is written.
int32_t coerce_scalar(const eAEDesc& from, uint32_t type, eAEDesc& result)
{
	const uint32_t source = from.DescriptorType();
	const size_t size = from.Data().size();
	// Type and size are tested together, because CreateDesc accepts data of any length under a
	// scalar type.
	const bool integer = (source == eAEDesc::kLong && size == 4) || (source == eAEDesc::kShort && size == 2);
	const bool boolean = source == eAEDesc::kBoolean && size == 1;

	if (is_text(type)) {
		if (is_text(source)) {
			const std::string text = text_of(from);
			result.CreateString(text.data(), int32_t(text.size()));
		} else if (integer) {
			const std::string text = std::to_string(integer_of(from));
			result.CreateString(text.data(), int32_t(text.size()));
		} else if (boolean) {
			result.CreateString(from.Data()[0] != 0 ? "true" : "false", -1);
		} else if ((source == eAEDesc::kTypeCode || source == eAEDesc::kEnumerated || source == eAEDesc::kProperty) &&
			size == 4) {
			uint32_t code;
			std::memcpy(&code, from.Data().data(), sizeof code);
			// Shifting the value gives the letters in reading order whatever the machine's byte
			// order: 0x6E616D65 becomes "name".
			const char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
			result.CreateString(chars, 4);
		} else if (source == eAEDesc::kFileURL) {
			std::string path;
			if (!path_from_file_url(text_of(from), &path))
				return eAEDesc::kErrCoercion;
			result.CreateString(path.data(), int32_t(path.size()));
		} else {
			return eAEDesc::kErrCoercion;
		}
		// CreateString labels its result kUTF8, so a request for kText needs the same bytes under
		// the other type. The copy is needed because CreateDesc clears its own data before it
		// reads the source.
		if (type == eAEDesc::kText) {
			eAEDesc copy = result;
			result.CreateDesc(eAEDesc::kText, copy.Data().data(), int32_t(copy.Data().size()));
		}
		return 0;
	}
	if (type == eAEDesc::kLong || type == eAEDesc::kShort) {
		// A 64-bit value lets the range checks below see the true number: 40000 is refused as a
		// short but fits a long, and nothing wraps.
		int64_t value = 0;
		if (integer)
			value = integer_of(from);
		else if (!is_text(source) || !parse_integer(text_of(from), &value))
			return eAEDesc::kErrCoercion;
		if (type == eAEDesc::kShort) {
			if (value < INT16_MIN || value > INT16_MAX)
				return eAEDesc::kErrCoercion;
			const int16_t narrow = int16_t(value);
			return result.CreateDesc(eAEDesc::kShort, &narrow, sizeof narrow);
		}
		if (value < INT32_MIN || value > INT32_MAX)
			return eAEDesc::kErrCoercion;
		result.SetInt32(int32_t(value));
		return 0;
	}
	if (type == eAEDesc::kBoolean) {
		// Text is the one source converted here; an integer 1 is refused. A descriptor that is
		// already boolean was copied in Coerce.
		bool value = false;
		if (!is_text(source) || !parse_boolean(text_of(from), &value))
			return eAEDesc::kErrCoercion;
		result.SetBoolean(value);
		return 0;
	}
	// The four code bytes stay the same and just the type label changes.
	if (type == eAEDesc::kProperty && (source == eAEDesc::kEnumerated || source == eAEDesc::kTypeCode) && size == 4)
		return result.CreateDesc(eAEDesc::kProperty, from.Data().data(), 4);
	return eAEDesc::kErrCoercion;
}

}  // namespace

eAEDesc::eAEDesc(eAEDesc&& other) noexcept
	: fType(other.fType), fData(std::move(other.fData)), fKeys(std::move(other.fKeys)),
	  fItems(std::move(other.fItems))
{
	// Moving the vectors does not reset the type, so the source is disposed of to become a proper
	// null descriptor.
	other.Dispose();
}

eAEDesc& eAEDesc::operator=(eAEDesc&& other) noexcept
{
	// Without this test a self-move would end in Dispose and lose the content.
	if (this == &other)
		return *this;
	fType = other.fType;
	fData = std::move(other.fData);
	fKeys = std::move(other.fKeys);
	fItems = std::move(other.fItems);
	other.Dispose();
	return *this;
}

void eAEDesc::Dispose()
{
	fType = kNull;
	fData.clear();
	fKeys.clear();
	fItems.clear();
}

int32_t eAEDesc::Copy(const eAEDesc& other)
{
	if (this != &other)
		*this = other;
	return 0;
}

// Converts into a local and moves it to result at the end, so result may be this same descriptor.
// On failure result is emptied.
int32_t eAEDesc::Coerce(uint32_t type, eAEDesc& result) const
{
	eAEDesc coerced;
	if (type == fType || type == kWildCard) {
		coerced = *this;
	} else if (fType == kList || IsRecord() || type == kList || type == kRecord || type == kObjectSpecifier) {
		// Lists, records and object specifiers are copied under their own type or the wild card,
		// but never converted.
		result.Dispose();
		return kErrCoercion;
	} else if (int32_t err = coerce_scalar(*this, type, coerced); err != 0) {
		result.Dispose();
		return err;
	}
	result = std::move(coerced);
	return 0;
}

// Lists, records and object specifiers are refused here, as they are built with CreateList and
// CreateRecord. A refused call leaves the old content alone. Since Dispose runs before the bytes
// are copied, data must not point into this descriptor.
int32_t eAEDesc::CreateDesc(uint32_t type, const void* data, int32_t length)
{
	if (length < 0 || (data == nullptr && length != 0) || type == kList || type == kRecord ||
		type == kObjectSpecifier)
		return kErrParameter;
	Dispose();
	fType = type;
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	fData.assign(bytes, bytes + length);
	return 0;
}

void eAEDesc::SetInt32(int32_t value)
{
	CreateDesc(kLong, &value, sizeof value);
}

void eAEDesc::SetBoolean(bool value)
{
	const uint8_t byte = value ? 1 : 0;
	CreateDesc(kBoolean, &byte, 1);
}

void eAEDesc::SetTypeCode(uint32_t type, uint32_t code)
{
	CreateDesc(type, &code, sizeof code);
}

void eAEDesc::CreateString(const zString& text)
{
	CreateDesc(kUTF8, text.String(), text.Length());
}

// A negative length means a C string to be measured; an explicit length may include zero bytes.
// Null text gives an empty string.
void eAEDesc::CreateString(const char* text, int32_t length)
{
	if (text == nullptr)
		length = 0;
	else if (length < 0)
		length = int32_t(std::strlen(text));
	CreateDesc(kUTF8, text, length);
}

// Copies when the data is at least as long as the buffer. For a buffer of 4, data of 4 bytes
// returns 0, data of 8 fills the buffer but returns kErrWrongSize, and data of 2 copies nothing
// and returns kErrWrongType. The real size is reported in each case.
int32_t eAEDesc::GetRawData(const eAEDesc& desc, void* buffer, int32_t length, int32_t* size)
{
	const int32_t have = int32_t(desc.fData.size());
	if (size != nullptr)
		*size = have;
	// Without a buffer this is a size query, so callers that want the size alone can ignore the
	// result, as GetString does.
	if (buffer == nullptr || length <= 0)
		return have == length ? 0 : kErrWrongSize;
	// Too short for what the caller reads it as: a 'type' without its
	// code, say, is a descriptor of the wrong kind.
	if (have < length)
		return kErrWrongType;
	std::memcpy(buffer, desc.fData.data(), size_t(length));
	return have == length ? 0 : kErrWrongSize;
}

int32_t eAEDesc::GetRawData(void* buffer, int32_t length, int32_t* size) const
{
	return GetRawData(*this, buffer, length, size);
}

int32_t eAEDesc::CoerceRawData(const eAEDesc& desc, uint32_t type, void* buffer, int32_t length, int32_t* size)
{
	eAEDesc coerced;
	if (int32_t err = desc.Coerce(type, coerced); err != 0)
		return err;
	return GetRawData(coerced, buffer, length, size);
}

int32_t eAEDesc::GetInt32(const eAEDesc& desc, int32_t* out)
{
	int32_t size = 0;
	return CoerceRawData(desc, kLong, out, sizeof *out, &size);
}

int32_t eAEDesc::GetBoolean(const eAEDesc& desc, bool* out)
{
	// Read as a byte first, so that a value such as 2 becomes a valid true. With a null out the
	// call just tests whether the value converts.
	uint8_t byte = 0;
	int32_t size = 0;
	const int32_t err = CoerceRawData(desc, kBoolean, &byte, 1, &size);
	if (err == 0 && out != nullptr)
		*out = byte != 0;
	return err;
}

int32_t eAEDesc::GetProperty(const eAEDesc& desc, uint32_t* out)
{
	int32_t size = 0;
	return CoerceRawData(desc, kProperty, out, sizeof *out, &size);
}

int32_t eAEDesc::GetString(const eAEDesc& desc, zString* out)
{
	eAEDesc coerced;
	if (desc.Coerce(kUTF8, coerced) != 0)
		if (int32_t err = desc.Coerce(kText, coerced); err != 0)
			return err;
	// Two passes: the first asks for the size, the second fills the space made for it. An empty
	// string has length 0 and still returns 0.
	int32_t size = 0;
	GetRawData(coerced, nullptr, 0, &size);
	char* chars = out->Preallocate(size);
	return GetRawData(coerced, chars, size, &size);
}

int32_t eAEDesc::GetFSRef(const eAEDesc& desc, zString* path)
{
	zString text;
	if (int32_t err = GetString(desc, &text); err != 0)
		return err;
	struct stat info;
	// The path must be absolute, free of zero bytes and name something that exists. Text of "/a",
	// a zero byte and "b" has length 4 but strlen 2, so it is refused before stat sees a shortened
	// path.
	if (text[0] != '/' || std::strlen(text.String()) != size_t(text.Length()) || stat(text.String(), &info) != 0)
		return kErrNoFile;
	*path = text;
	return 0;
}

void eAEDesc::CreateList()
{
	Dispose();
	fType = kList;
}

void eAEDesc::CreateRecord(uint32_t type)
{
	Dispose();
	// A type other than kObjectSpecifier gives a plain record.
	fType = type == kObjectSpecifier ? kObjectSpecifier : kRecord;
}

// Positions count from 1. An index of 0, below 0 or past the end appends, so index 5 in a list of
// two makes item 3.
int32_t eAEDesc::PutDesc(int32_t index, const eAEDesc& item)
{
	if (fType != kList)
		return kErrWrongType;
	if (index <= 0 || index > Count()) {
		// List items have no key, but a 0 is stored to keep fKeys in step with fItems.
		fKeys.push_back(0);
		fItems.push_back(item);
	} else {
		fItems[size_t(index - 1)] = item;
	}
	return 0;
}

// Counts from 1, unlike ItemAt and KeyAt, which count from 0.
int32_t eAEDesc::GetNthDesc(int32_t index, uint32_t* key, eAEDesc& out) const
{
	if (index < 1 || index > Count())
		return kErrNotFound;
	if (key != nullptr)
		*key = fKeys[size_t(index - 1)];
	out = fItems[size_t(index - 1)];
	return 0;
}

// The pointer leads into fItems, so it must not be kept across a change to this descriptor.
const eAEDesc* eAEDesc::ItemAt(int32_t index) const
{
	return index >= 0 && index < Count() ? &fItems[size_t(index)] : nullptr;
}

uint32_t eAEDesc::KeyAt(int32_t index) const
{
	return index >= 0 && index < Count() ? fKeys[size_t(index)] : 0;
}

// Keeps keys unique: a known key has its item replaced in place, a new one goes to the end.
int32_t eAEDesc::PutKeyDesc(uint32_t key, const eAEDesc& item)
{
	if (!IsRecord())
		return kErrWrongType;
	for (size_t i = 0; i < fKeys.size(); i++)
		if (fKeys[i] == key) {
			fItems[i] = item;
			return 0;
		}
	fKeys.push_back(key);
	fItems.push_back(item);
	return 0;
}

int32_t eAEDesc::GetKeyDesc(uint32_t key, eAEDesc& out) const
{
	const eAEDesc* item = FindKey(key);
	if (item == nullptr)
		return kErrNotFound;
	out = *item;
	return 0;
}

// Null means either that the key is absent or that this is not a record. The pointer lasts until
// the items change.
const eAEDesc* eAEDesc::FindKey(uint32_t key) const
{
	if (!IsRecord())
		return nullptr;
	for (size_t i = 0; i < fKeys.size(); i++)
		if (fKeys[i] == key)
			return &fItems[i];
	return nullptr;
}

// A scalar counts 0, an empty list 1, and a list that holds a list of numbers 2.
int32_t eAEDesc::Depth() const
{
	if (fType != kList && !IsRecord())
		return 0;
	int32_t deepest = 0;
	for (const eAEDesc& item : fItems)
		deepest = std::max(deepest, item.Depth());
	return deepest + 1;
}

// Builds the four-key record that the resolver reads. PutKeyDesc stores a copy, so one item can be
// refilled for the next key.
eAEDesc eAEDesc::ObjectSpecifier(uint32_t desiredClass, uint32_t form, const eAEDesc& keyData,
	const eAEDesc& container)
{
	eAEDesc spec;
	spec.CreateRecord(kObjectSpecifier);
	eAEDesc item;
	item.SetTypeCode(kTypeCode, desiredClass);
	spec.PutKeyDesc(kKeyDesiredClass, item);
	item.SetTypeCode(kEnumerated, form);
	spec.PutKeyDesc(kKeyForm, item);
	spec.PutKeyDesc(kKeyData, keyData);
	spec.PutKeyDesc(kKeyContainer, container);
	return spec;
}
