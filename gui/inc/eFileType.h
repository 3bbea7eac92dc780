#pragma once
#include <string>
#include <vector>

// The desktop's idea of what a file is: its MIME types, each with every
// type it is a kind of (a shell script is also "application/x-executable"
// and "text/plain"), judged from the file's name alone or from its
// contents alone. The platform layer provides the judge at start-up;
// without one there is no answer. The judge is set on the main thread
// before any call; the calls may come from any thread.
class eFileType {
public:
	enum class Basis {
		kName,      // the name's extension; the file need not exist
		kContents,  // the bytes of the file at the path, whatever its name
	};
	// One type the file may be: the type's name first, then its ancestors
	// and its aliases.
	using Kinds = std::vector<std::string>;
	// Fills meanings with what the file may be: by contents exactly one;
	// by name every type the name's extension stands for (".ts" is a
	// translation and a transport stream), the likeliest first, or the
	// catch-all type when none does. False (and meanings empty) without a
	// judge, or for contents that cannot be read.
	using Judge = bool (*)(const char* path, Basis basis, std::vector<Kinds>* meanings);

	static void SetJudge(Judge judge);  // null takes it away
	static bool Meanings(const char* path, Basis basis, std::vector<Kinds>* meanings);
};
