#pragma once
#include <string>
#include <vector>

#include "eFileType.h"

// The Qt layer's judge of file types (QMimeDatabase over the shared MIME
// database): Install gives it to eFileType. Any thread.
class eFileType_qt {
public:
	static void Install();
	static bool MimeTypes(const char* path, eFileType::Basis basis, std::vector<std::string>* types);
};
