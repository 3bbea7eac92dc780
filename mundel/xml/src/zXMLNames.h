#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zStringID.h"

// Attribute names of variables, the one pair the writer and the reader
// share. A variable whose ID has no registered name is written under a
// generated name, "_var_" and the ID as eight lower-case hexadecimal
// digits, and the reader maps exactly that form back to the ID without
// the registry. The trap is a registered name of that form: a name given
// to another ID would read back as the wrong variable, so the writer uses
// such a name only for the ID it spells.
namespace zXMLNames {

constexpr char kGeneratedPrefix[] = "_var_";
constexpr size_t kGeneratedPrefixLength = sizeof kGeneratedPrefix - 1;
constexpr size_t kGeneratedLength = kGeneratedPrefixLength + 8;
using NameBuffer = char[kGeneratedLength + 1];

// Whether the name has the generated form; its ID goes to id.
inline bool ParseGenerated(const char* name, zVarID* id)
{
	if (name[0] != '_' || std::strncmp(name, kGeneratedPrefix, kGeneratedPrefixLength) != 0)
		return false;
	zVarID value = 0;
	const char* digits = name + kGeneratedPrefixLength;
	for (size_t i = 0; i < 8; i++) {
		const char c = digits[i];
		uint32_t digit;
		if (c >= '0' && c <= '9')
			digit = uint32_t(c - '0');
		else if (c >= 'a' && c <= 'f')
			digit = uint32_t(c - 'a' + 10);
		else
			return false;
		value = (value << 4) | digit;
	}
	if (digits[8] != 0)
		return false;
	*id = value;
	return true;
}

// The attribute name the writer gives the ID: its registered name, or the
// generated form in the buffer.
inline const char* AttributeName(zStringID* registry, zVarID id, NameBuffer* buffer)
{
	const char* name = registry->StringForID(id, nullptr);
	zVarID spelled = 0;
	if (name != nullptr && (!ParseGenerated(name, &spelled) || spelled == id))
		return name;
	std::snprintf(*buffer, sizeof *buffer, "%s%08x", kGeneratedPrefix, static_cast<unsigned>(id));
	return *buffer;
}

// The ID of an attribute name read: the generated form's own ID (0
// included), else the registry's, which registers a new name unless
// knownOnly. False when knownOnly and nobody registered the name.
inline bool IDForAttribute(zStringID* registry, const char* name, bool knownOnly, zVarID* id)
{
	if (ParseGenerated(name, id))
		return true;
	*id = registry->IDForString(name, knownOnly);
	return *id != 0;
}

}  // namespace zXMLNames
