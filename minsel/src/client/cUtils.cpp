/*
 * Keeps message headers in a zRecord, one "name:value" text per header under consecutive field
 * IDs, and takes header blocks and header values apart. HeaderParse cuts a received block into
 * lines and appends each header through store_header, as HeaderAdd does after its checks. Readers
 * walk the indices from 0 until one is absent, so a gap would hide the headers behind it. The
 * HeaderEntry functions return pointers into the caller's text, which must outlive them.
 */
#include "cUtils.h"

#include <cstring>
#include <string>

#include "zRecord.h"
#include "zString.h"

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool holds_any(const char* text, const char* set)
{
	return std::strpbrk(text, set) != nullptr;
}

// The stored "name:value" text of header index, null past the end.
const char* stored_header(const zRecord& record, int32_t index)
{
	const zVariable* v = record.Find(cUtils::kHeaderIDBase | zVarID(index));
	return v != nullptr ? v->AsCString("", nullptr) : nullptr;
}

}  // namespace

// A line ends at CR LF; a lone CR or LF stays part of it. For "Host: a\r\nB" lineLength is 7 and
// the result 9, while without a line end both are the whole length. The colon reported is the
// first one of the line.
int32_t cUtils::HeaderParse_ToNextLine(const char* text, int32_t length, int32_t* lineLength,
	const char** colon)
{
	*lineLength = length;
	*colon = nullptr;
	for (int32_t i = 0; i < length; i++) {
		if (text[i] == ':' && *colon == nullptr)
			*colon = text + i;
		if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
			*lineLength = i;
			return i + 2;
		}
	}
	return length;
}

int32_t cUtils::HeaderParse(const char* block, int32_t length, zRecord& out)
{
	if (block == nullptr || length <= 0)
		return 0;
	int32_t pos = 0;
	int32_t start = -1;  // the header being gathered
	const char* colon = nullptr;
	bool endsWithLine = false;

	// Stores the header gathered from start up to pos, so it has to run before pos moves over the
	// next line. A header with no colon on its first line, or with too long a name, is dropped and
	// still counts as success; false means that the record is full.
	auto flush = [&]() -> bool {
		if (start < 0 || colon == nullptr)
			return true;
		int32_t nameLength = int32_t(colon - (block + start));
		if (nameLength > kMaxHeaderNameBytes)
			return true;
		const char* value = colon + 1;
		const char* end = block + pos - (endsWithLine ? 2 : 0);
		while (value < end && (*value == ' ' || *value == '\t'))
			value++;
		int32_t valueLength = end > value ? int32_t(end - value) : 0;
		return store_header(out, block + start, nameLength, value, valueLength) == 0;
	};

	while (pos < length) {
		int32_t lineLength = 0;
		const char* lineColon = nullptr;
		int32_t step = HeaderParse_ToNextLine(block + pos, length - pos, &lineLength, &lineColon);
		// The empty line ends the block; pos stays in front of it, so the result does not count
		// its CR LF.
		if (lineLength == 0)
			break;
		// A folded line leaves start and colon alone, so its bytes and the CR LF before them
		// become part of the stored value.
		bool continuation = (block[pos] == ' ' || block[pos] == '\t') && start >= 0;
		if (!continuation) {
			if (!flush())
				return -1;
			start = pos;
			colon = lineColon;
		}
		pos += step;
		endsWithLine = step > lineLength;
		if (pos > kMaxHeaderBlockBytes)
			return -1;
	}
	return flush() ? pos : -1;
}

// Reads one entry and returns the bytes used, semicolon included, so the caller moves on even over
// an empty entry. " type=a; b" gives the name "type", the value "a" and 8. An entry without "="
// has a null name and its first word as the value.
int32_t cUtils::HeaderEntry_ParseToNextEntry(const char* text, int32_t length, const char** name,
	int32_t* nameLength, const char** value, int32_t* valueLength)
{
	*name = nullptr;
	*nameLength = 0;
	*value = nullptr;
	*valueLength = 0;
	int32_t end = 0;
	while (end < length && text[end] != ';')
		end++;
	int32_t taken = end < length ? end + 1 : end;

	int32_t i = 0;
	while (i < end && is_blank(text[i]))
		i++;
	const char* equals = static_cast<const char*>(std::memchr(text + i, '=', size_t(end - i)));
	if (equals != nullptr) {
		int32_t nameStart = i;
		while (i < end && text[i] != '=' && !is_blank(text[i]))
			i++;
		*name = text + nameStart;
		*nameLength = i - nameStart;
		i = int32_t(equals - text) + 1;
		while (i < end && is_blank(text[i]))
			i++;
	}
	int32_t valueStart = i;
	while (i < end && !is_blank(text[i]))
		i++;
	*value = text + valueStart;
	*valueLength = i - valueStart;
	return taken;
}

int32_t cUtils::HeaderEntry_FindByName(const char* headerValue, const char* name,
	const char** entryValue, int32_t* entryValueLength)
{
	*entryValue = nullptr;
	*entryValueLength = 0;
	if (headerValue == nullptr || name == nullptr)
		return -1;
	size_t wanted = std::strlen(name);
	int32_t length = int32_t(std::strlen(headerValue));
	for (int32_t pos = 0; pos < length;) {
		const char* entryName = nullptr;
		const char* value = nullptr;
		int32_t nameLength = 0;
		int32_t valueLength = 0;
		pos += HeaderEntry_ParseToNextEntry(headerValue + pos, length - pos, &entryName,
			&nameLength, &value, &valueLength);
		if (entryName != nullptr && size_t(nameLength) == wanted
			&& zString::strncasecmp(entryName, name, wanted) == 0) {
			*entryValue = value;
			*entryValueLength = valueLength;
			return 0;
		}
	}
	return -1;
}

const char* cUtils::XOP_MakeContentIDHeaderString(zString& out, const char* id)
{
	out = "<";
	out += id;
	out += ">";
	return out.String();
}

const char* cUtils::XOP_MakeReference(zString& out, const char* id)
{
	out = "cid:";
	out += id;
	return out.String();
}

int32_t cUtils::store_header(zRecord& record, const char* name, int32_t nameLength,
	const char* value, int32_t valueLength)
{
	// Indices in use start at 0 without a gap, so the count is also the next free index.
	int32_t count = HeaderCount(record);
	if (count >= kMaxHeaders)
		return -1;
	std::string text(name, size_t(nameLength));
	text += ':';
	text.append(value, size_t(valueLength));
	record.SetText(kHeaderIDBase | zVarID(count), text.data(), int32_t(text.size()));
	return 0;
}

int32_t cUtils::HeaderAdd(zRecord& record, const char* name, const char* value)
{
	// HeaderAt splits at the first colon, so a colon inside the name would cut it short.
	if (name == nullptr || *name == '\0' || holds_any(name, ":\r\n"))
		return -1;
	if (value == nullptr)
		value = "";
	if (holds_any(value, "\r\n"))
		return -1;
	return store_header(record, name, int32_t(std::strlen(name)), value, int32_t(std::strlen(value)));
}

int32_t cUtils::HeaderCount(const zRecord& record)
{
	int32_t count = 0;
	while (stored_header(record, count) != nullptr)
		count++;
	return count;
}

int32_t cUtils::HeaderAt(const zRecord& record, int32_t index, zString& name, zString& value)
{
	const char* text = index >= 0 ? stored_header(record, index) : nullptr;
	const char* colon = text != nullptr ? std::strchr(text, ':') : nullptr;
	if (colon == nullptr) {
		name = "";
		value = "";
		return -1;
	}
	name.SetString(text, int32_t(colon - text));
	value = colon + 1;
	return 0;
}

const char* cUtils::HeaderFind(const zRecord& record, const char* name, bool ignoreCase)
{
	if (name == nullptr)
		return nullptr;
	size_t length = std::strlen(name);
	for (int32_t i = 0;; i++) {
		const char* text = stored_header(record, i);
		if (text == nullptr)
			return nullptr;
		bool same = ignoreCase ? zString::strncasecmp(text, name, length) == 0
		                       : std::strncmp(text, name, length) == 0;
		// The name must end where the stored one does: "Content" matches the start of
		// "Content-Type:x", but the next character is "-" and not the colon.
		if (same && text[length] == ':')
			return text + length + 1;
	}
}

// Replaces the first header whose name matches in exact case, at its old index, and appends a new
// one when none does.
int32_t cUtils::HeaderSet(zRecord& record, const char* name, const char* value)
{
	if (name == nullptr || value == nullptr || holds_any(value, "\r\n"))
		return -1;
	size_t length = std::strlen(name);
	for (int32_t i = 0;; i++) {
		const char* text = stored_header(record, i);
		if (text == nullptr)
			return HeaderAdd(record, name, value);
		if (std::strncmp(text, name, length) == 0 && text[length] == ':') {
			std::string replaced(name);
			replaced += ':';
			replaced += value;
			record.SetText(kHeaderIDBase | zVarID(i), replaced.data(), int32_t(replaced.size()));
			return 0;
		}
	}
}
