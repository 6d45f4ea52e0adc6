// The vector levels a test can reach on this processor, and putting the level back afterwards.
#pragma once
#include <string>
#include <vector>

#include "gfx/simd.h"

inline std::vector<SimdLevel> reachable_simd_levels()
{
    std::vector<SimdLevel> levels;
    for (int level = simd_scalar; level <= simd_best(); ++level)
        levels.push_back(SimdLevel(level));
    return levels;
}

inline std::string simd_level_name(SimdLevel level)
{
    const char* names[] = {"scalar", "sse2", "avx2", "avx512 vbmi"};
    return names[level];
}

// Restores simd_level when the test that lowered it ends, failed or not.
struct SimdLevelGuard {
    SimdLevel saved = simd_level;
    ~SimdLevelGuard() { simd_level = saved; }
};
