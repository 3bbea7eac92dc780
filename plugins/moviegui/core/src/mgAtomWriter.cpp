/*
 * Builds movie atoms at the end of a growing byte vector. An atom begins with a zero size that is
 * filled in after its contents are appended, so nothing has to be measured beforehand.
 */
#include "mgAtomWriter.h"

#include <cstring>

#include "moOutputAccessor.h"

namespace {

constexpr uint16_t kLanguageEnglish = 0;

}  // namespace

void mgPut32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

void mgPut16(std::vector<uint8_t>& out, uint16_t value)
{
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}

size_t mgBeginAtom(std::vector<uint8_t>& out, uint32_t type)
{
	// An offset and not a pointer, because appending may move the vector's storage.
	const size_t start = out.size();
	mgPut32(out, 0);
	mgPut32(out, type);
	return start;
}

bool mgFinishAtom(std::vector<uint8_t>& out, size_t start)
{
	// The size runs to the end of the vector, header included, so finish an atom before appending
	// its next sibling.
	const size_t size = out.size() - start;
	if (size > UINT32_MAX)
		return false;
	for (int i = 0; i < 4; i++)
		out[start + size_t(i)] = uint8_t(size >> (24 - 8 * i));
	return true;
}

bool mgPutAnnotations(std::vector<uint8_t>& out, const zRecord& record)
{
	const moOutputAnnotations annotations(record);
	const struct {
		uint32_t type;
		const char* text;
	} kItems[] = {
		{ 0xA96E616D, annotations.Title() },      // ©nam
		{ 0xA9617574, annotations.Author() },     // ©aut
		{ 0xA9637079, annotations.Copyright() },  // ©cpy
		{ 0xA9696E66, annotations.Info() },       // ©inf
	};
	for (const auto& item : kItems) {
		if (item.text == nullptr || item.text[0] == '\0')
			continue;
		// The length field has 16 bits. A text of 2 bytes makes an atom of 8 + 2 + 2 + 2 = 14. On
		// false, items already appended stay in out.
		const size_t length = std::strlen(item.text);
		if (length > UINT16_MAX)
			return false;
		const size_t atom = mgBeginAtom(out, item.type);
		mgPut16(out, uint16_t(length));
		mgPut16(out, kLanguageEnglish);
		out.insert(out.end(), item.text, item.text + length);
		mgFinishAtom(out, atom);
	}
	return true;
}

