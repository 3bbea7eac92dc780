#pragma once
#include <expat.h>

// The memory the reader's expat parsers use. Expat copies the text it is
// handed into one buffer of its own, as large as the text; a buffer of a
// megabyte or more is mapped on its own, aligned so that the system may
// back it with 2 MB pages, where a heap block would be faulted in 4 KB at
// a time; the last one freed is kept for the next parse. Everything
// smaller comes from the C library.
namespace zXMLExpatMemory {

const XML_Memory_Handling_Suite* Suite();

}  // namespace zXMLExpatMemory
