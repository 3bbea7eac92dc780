#pragma once
#include <cstdint>

class zRecord;

// A program's arguments kept in a record: each kept argument is a text
// variable whose ID is its position, 1 for the first. Arguments that begin
// "-psn_" (the process serial number a Mac desktop adds) and empty or blank
// arguments are dropped. All static; the record belongs to the caller.
class zCmdLine {
public:
	// Empties the record and adds the arguments in order; with skipFirst
	// the first argument kept otherwise (the program's path) is dropped.
	static void Parse(zRecord* record, int32_t argc, const char* const* argv, bool skipFirst);
	// The same for one line split into words: blanks, tabs and line feeds
	// separate them outside double quotes; a pair of double or single
	// quotes makes a word of its own, dropping what was gathered before it.
	static void Parse(zRecord* record, const char* line, bool skipFirst);

	// True when an argument begins with "-", holds the letter after it and
	// is last or followed by another "-" argument (a switch followed by a
	// plain argument is an option with a value). The flag has no effect.
	static bool SwitchExists(const zRecord* record, char letter, bool flag = false);
	// The argument after the first one equal to name, else def.
	static const char* Arg_AsCString(const zRecord* record, const char* name, const char* def);
	static int32_t Arg_AsInt32(const zRecord* record, const char* name, int32_t def);
	// The argument at the 0-based index, else def.
	static const char* Arg_IdxAsCString(const zRecord* record, int32_t index, const char* def);

	// The position after the first argument equal to name, -1 when none.
	static int32_t find_arg(const zRecord* record, const char* name);
	static const char* get_arg1(const zRecord* record, int32_t position);  // null when missing
	static void make_empty(zRecord* record);

private:
	static void add_arg(zRecord* record, const char* text, int32_t length, bool* skipFirst);
	static bool ignore_argument(const char* text, int32_t length);
	static bool is_only_whitespace(const char* text, int32_t length);
};
