#pragma once
#include <string>
#include <vector>

// The desktop's idea of what a file is: its MIME type and every type that
// type is a kind of (a shell script is also "application/x-executable"
// and "text/plain"), judged from the file's contents and name. The
// platform layer provides the judge at start-up; without one there is no
// answer. The judge is set on the main thread before any call; the calls
// may come from any thread.
class eFileType {
public:
	// Fills types with the file's type first, then its ancestors; false
	// (and types empty) without a judge or for a file that cannot be read.
	using Judge = bool (*)(const char* path, std::vector<std::string>* types);

	static void SetJudge(Judge judge);  // null takes it away
	static bool MimeTypes(const char* path, std::vector<std::string>* types);
};
