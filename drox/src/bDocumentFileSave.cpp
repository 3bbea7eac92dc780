#include <string>

#include "bDocumentFile.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zMemoryStream.h"

namespace {

// The document's text in memory, under the name of the file it becomes,
// so that the file records its own path and never a temporary one.
class NamedMemoryStream : public zMemoryStream {
public:
	explicit NamedMemoryStream(const char* name) : zMemoryStream(64 * 1024), fName(name) {}
	const char* Name() const override { return fName.c_str(); }

private:
	std::string fName;
};

}  // namespace

int32_t bDocumentFile::WriteFile(const char* path, int32_t version)
{
	if (path == nullptr || *path == '\0')
		return -1;
	NamedMemoryStream text(path);
	if (const int32_t err = Write(&text, version); err != 0)
		return err;
	zBuffer bytes;
	if (text.ReadAll(&bytes) != 0)
		return -1;
	return zFileStream::SaveAtomically(path, bytes.Data(), bytes.Length());
}
