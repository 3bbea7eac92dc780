#include "roProgramCipher.h"

// Set by the build (RO_PROGRAM_KEY), which enciphers the program file with
// the same text.
const char* roProgramFile_KeyMaterial()
{
	return RO_PROGRAM_KEY;
}
