#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Memory the records manage themselves (variable slots, store chunks) is
// poisoned while nobody owns it, so that a pointer kept to a deleted
// variable or record still faults under the address checker.
#define Z_POISON_SLOT(slot, size) ASAN_POISON_MEMORY_REGION(slot, size)
#define Z_UNPOISON_SLOT(slot, size) ASAN_UNPOISON_MEMORY_REGION(slot, size)
#else
#define Z_POISON_SLOT(slot, size) ((void)(slot), (void)(size))
#define Z_UNPOISON_SLOT(slot, size) ((void)(slot), (void)(size))
#endif
