#pragma once
#include <cstdint>
#include <string>

// Registers the application's document type with the desktop, in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share): a MIME type
// for the extension (mime/packages/<program>-<extension>.xml) and a
// desktop entry that opens such files with the running program
// (applications/<program>.desktop). Each file is written whole (temporary
// file and rename) or not at all; a folder that cannot be written leaves
// nothing behind. Main thread.
class eOSFileExtn {
public:
	static eOSFileExtn* Factory() { return new eOSFileExtn(); }
	virtual ~eOSFileExtn() = default;

	// The application's name, the kind of document ("Document") and the
	// extension with its dot (".hqtz"). 0, or -1 when a file could not be
	// written or the arguments are unusable.
	virtual int32_t AssociateToApp(const char* appName, const char* kind, const char* extension);

	// The MIME type given to the application's documents of that extension.
	static std::string MimeType(const char* appName, const char* extension);
};
