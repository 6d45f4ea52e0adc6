// Which vector instructions the per-frame kernels (fade, pixel conversion) may use.
#pragma once
#include <cstdint>

// The vector kernels are x86's; on other processors (WebAssembly, for one) only the plain
// level exists and every kernel is the plain one.
#if defined(__x86_64__) || defined(__i386__)
#define SIMD_X86 1
#else
#define SIMD_X86 0
#endif

// Ordered: each level includes the ones below it.
enum SimdLevel : int32_t {
    simd_scalar = 0, // plain C++, any processor
    simd_sse2 = 1,   // every x86-64
    simd_avx2 = 2,
    simd_vbmi = 3,   // AVX-512 with byte permutes (F, BW, VBMI)
};

// The kernels in use. Starts at simd_best(); tests and benchmarks lower it to reach the others,
// never above simd_best().
extern SimdLevel simd_level;

// The highest level this processor and operating system run.
SimdLevel simd_best();
