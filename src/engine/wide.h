// The one vectorisation switch. A sample loop that the compiler vectorises
// across samples is built twice, for AVX2 and for any x86-64, glibc choosing
// one when the library loads (an ELF ifunc: Windows builds the loop once, for
// any x86-64). Every lane does the same IEEE double operations
// in the same order (no FMA: the build has -ffp-contract=off and no "fma"
// target), so both builds give the same samples. Elsewhere (arm64, armhf,
// other compilers) the loop is built once for the target as it is, and so
// it is in a build without the clones (ORBALIB_NO_CLONES, which the CMake
// switch ORBALIB_CLONES=OFF and the ThreadSanitizer build set: TSan cannot
// run the resolvers, which glibc calls before the program starts).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(ORBALIB_NO_CLONES)
#define ORBA_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define ORBA_WIDE
#endif

// What runs inside such a loop is built with it only where it is inlined:
// the arithmetic an object hands the glide engine's walk carries this.
#if defined(__GNUC__)
#define ORBA_INLINE __attribute__((always_inline))
#else
#define ORBA_INLINE
#endif
