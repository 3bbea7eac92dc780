/*
 * Returns an indent of two blanks per level as a pointer into one constant string.
 */
#include "zOki.h"

namespace {

constexpr char kIndent[] =
	"                                                                "
	"                                                               ";
static_assert(sizeof(kIndent) == 128);

}  // namespace

const char* zOki::PrintIndent(int32_t level)
{
	// Level 3 gives 6 blanks, from offset 121; level 64 and above give 127.
	const int32_t blanks = level <= 0 ? 0 : level >= 64 ? 127 : 2 * level;
	return kIndent + (127 - blanks);
}
