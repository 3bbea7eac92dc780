/*
 * Splits a command line, given as argv or as one string, into numbered texts in a zRecord and
 * looks options up there. Both Parse forms empty the record and pass their pieces through add_arg,
 * which numbers them from 1 without gaps. The lookups depend on that numbering, walking positions
 * 1 to VariableCount().
 */
#include "zCmdLine.h"

#include <cstring>

#include "zRecord.h"

void zCmdLine::make_empty(zRecord* record)
{
	while (record->VariableCount() > 0)
		record->RemoveID(record->VariableID(0));
}

bool zCmdLine::ignore_argument(const char* text, int32_t length)
{
	// Matches the process serial number argument macOS may add at launch. Length is tested first
	// because a piece of a longer line isn't terminated at its own end.
	return length >= 5 && std::strncmp(text, "-psn_", 5) == 0;
}

bool zCmdLine::is_only_whitespace(const char* text, int32_t length)
{
	for (int32_t i = 0; i < length; i++) {
		// strchr also finds the terminator, so a zero character needs its own test to count as
		// non-blank.
		if (std::strchr(" \t\r\n", text[i]) == nullptr || text[i] == 0)
			return false;
	}
	return true;
}

void zCmdLine::add_arg(zRecord* record, const char* text, int32_t length, bool* skipFirst)
{
	if (ignore_argument(text, length) || is_only_whitespace(text, length))
		return;
	// Ignored and blank pieces have already returned, so they don't use up the skip; the first
	// real argument does.
	if (*skipFirst) {
		*skipFirst = false;
		return;
	}
	record->SetText(static_cast<zVarID>(record->VariableCount() + 1), text, length);
}

void zCmdLine::Parse(zRecord* record, int32_t argc, const char* const* argv, bool skipFirst)
{
	if (record == nullptr)
		return;
	make_empty(record);
	for (int32_t i = 0; argv != nullptr && i < argc; i++) {
		if (argv[i] != nullptr)
			add_arg(record, argv[i], static_cast<int32_t>(std::strlen(argv[i])), &skipFirst);
	}
}

void zCmdLine::Parse(zRecord* record, const char* line, bool skipFirst)
{
	if (record == nullptr)
		return;
	make_empty(record);
	if (line == nullptr)
		return;
	const int32_t length = static_cast<int32_t>(std::strlen(line));
	int32_t start = 0;
	bool inDouble = false;
	bool inSingle = false;
	for (int32_t i = 0; i < length; i++) {
		const char c = line[i];
		// Blanks inside double quotes don't split. The line -f "a b" c yields -f, then a b, then
		// c; the empty piece between the closing quote and the next blank is dropped by add_arg as
		// whitespace.
		if ((c == ' ' || c == '\t' || c == '\n') && !inDouble) {
			add_arg(record, line + start, i - start, &skipFirst);
			start = i + 1;
		} else if (c == '"') {
			if (inDouble)
				add_arg(record, line + start, i - start, &skipFirst);
			inDouble = !inDouble;
			start = i + 1;
		} else if (c == '\'') {
			if (inSingle)
				add_arg(record, line + start, i - start, &skipFirst);
			inSingle = !inSingle;
			start = i + 1;
		}
	}
	// The last argument has no blank after it to trigger add_arg in the loop.
	if (start < length)
		add_arg(record, line + start, length - start, &skipFirst);
}

const char* zCmdLine::get_arg1(const zRecord* record, int32_t position)
{
	if (record == nullptr || position < 1)
		return nullptr;
	return record->AsCString(static_cast<zVarID>(position), nullptr);
}

// Returns the position after the first match, where the option's value belongs: for -w 640 the
// name is at 1 and the result is 2. A name in last place gives count + 1, a position Parse didn't
// fill; no match gives -1.
int32_t zCmdLine::find_arg(const zRecord* record, const char* name)
{
	if (record == nullptr || name == nullptr)
		return -1;
	const int32_t count = record->VariableCount();
	for (int32_t position = 1; position <= count; position++) {
		const char* argument = get_arg1(record, position);
		if (argument != nullptr && std::strcmp(argument, name) == 0)
			return position + 1;
	}
	return -1;
}

bool zCmdLine::SwitchExists(const zRecord* record, char letter, bool)
{
	if (record == nullptr)
		return false;
	const int32_t count = record->VariableCount();
	for (int32_t position = 1; position <= count; position++) {
		const char* argument = get_arg1(record, position);
		// Letters may be grouped, so -xv holds both x and v. Zero is excluded because strchr would
		// find the terminator.
		if (argument == nullptr || argument[0] != '-' || std::strchr(argument + 1, letter) == nullptr || letter == 0)
			continue;
		// A letter counts as a switch when no value follows: in -v -o out, v is found but o isn't.
		// The search then goes on to later arguments.
		const char* next = get_arg1(record, position + 1);
		if (next == nullptr || next[0] == '-')
			return true;
	}
	return false;
}

const char* zCmdLine::Arg_AsCString(const zRecord* record, const char* name, const char* def)
{
	// The -1 for a missing name is turned into null by get_arg1, which leads to the default.
	const char* value = get_arg1(record, find_arg(record, name));
	return value != nullptr ? value : def;
}

int32_t zCmdLine::Arg_AsInt32(const zRecord* record, const char* name, int32_t def)
{
	const int32_t position = find_arg(record, name);
	return position > 0 ? record->AsInt32(static_cast<zVarID>(position), def) : def;
}

const char* zCmdLine::Arg_IdxAsCString(const zRecord* record, int32_t index, const char* def)
{
	// Callers count from 0, the record from 1.
	const char* value = index >= 0 ? get_arg1(record, index + 1) : nullptr;
	return value != nullptr ? value : def;
}
