// The processor's vector level, asked once so that one executable runs on any x86-64.
#include "gfx/simd.h"

SimdLevel simd_best()
{
#if !SIMD_X86
    return simd_scalar;
#else
    // Needed when this runs from a global initialiser, before the runtime has asked the CPU.
    __builtin_cpu_init();
    // These also check that the system saves the wider registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return simd_vbmi;
    if (__builtin_cpu_supports("avx2"))
        return simd_avx2;
    return simd_sse2; // part of x86-64 itself
#endif
}

SimdLevel simd_level = simd_best();
