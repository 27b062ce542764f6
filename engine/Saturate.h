// Sums of script-given integers (positions, velocities, times) that stop at
// the ends of the int range: a script may set any value, and an int sum
// that overflows is undefined.
#pragma once

#include <cstdint>
#include <limits>

inline int saturatingAdd(int64_t a, int64_t b) {
    const int64_t sum = a + b;
    if (sum > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (sum < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(sum);
}
