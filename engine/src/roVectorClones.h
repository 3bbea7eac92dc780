#pragma once

// Marks a loop function to be built twice, plainly and for AVX2, the
// processor's own choice picked when the program loads. The choice runs
// during relocation, before the thread checker's runtime is up, so a
// thread-checking build keeps the plain version only.
#if defined(__SANITIZE_THREAD__)
#define RO_VECTOR_CLONES
#else
#define RO_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
