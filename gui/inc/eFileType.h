#pragma once
#include <string>
#include <vector>

// The desktop's idea of what a file is: its MIME type and every type that
// type is a kind of (a shell script is also "application/x-executable"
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
	// Fills types with the file's type first, then its ancestors and
	// aliases; false (and types empty) without a judge, or for contents
	// that cannot be read.
	using Judge = bool (*)(const char* path, Basis basis, std::vector<std::string>* types);

	static void SetJudge(Judge judge);  // null takes it away
	static bool MimeTypes(const char* path, Basis basis, std::vector<std::string>* types);
};
