#pragma once
#include <vector>

#include "eFileType.h"

// The Qt layer's judge of file types (QMimeDatabase over the shared MIME
// database): Install gives it to eFileType. Any thread.
class eFileType_qt {
public:
	static void Install();
	static bool Meanings(const char* path, eFileType::Basis basis, std::vector<eFileType::Kinds>* meanings);
};
