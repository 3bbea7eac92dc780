#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zXML.h"

namespace zXMLTest {

// The tree as zXML writes it with "\n" line ends, no header, no NUL.
inline std::string Write(const zRecord& record, uint32_t options)
{
	zBuffer buffer;
	if (zXML::RecordToBuffer(&buffer, &record, options, false, false) != 0)
		return "(write failed)";
	return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

inline std::string StreamText(zMemoryStream& stream)
{
	zBuffer buffer;
	stream.Seek(0, zStream::kFromStart);
	if (stream.ReadAll(&buffer) != 0)
		return "";
	return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

// A path for a file of this test process, in a folder made on first use.
inline std::string TempPath(const char* name)
{
	static std::string folder = [] {
		char pattern[] = "/tmp/zxml_test_files.XXXXXX";
		const char* made = mkdtemp(pattern);
		return std::string(made != nullptr ? made : "/tmp");
	}();
	return folder + "/" + name;
}

}  // namespace zXMLTest
