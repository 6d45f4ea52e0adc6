// The developer tools' numeric arguments: a whole number in a range, or the tool ends.
#pragma once
#include <cstdio>
#include <cstdlib>

// argv[index] as a whole number from `low` to `high`, `fallback` when it is not given; anything
// else ends `program` with exit code 2 and a line saying why.
inline int number_argument(const char* program, int argc, char** argv, int index, int fallback,
                           int low, int high)
{
    if (argc <= index)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    if (*end || value < low || value > high) {
        std::fprintf(stderr, "%s: '%s' is not a number from %d to %d\n", program, argv[index], low,
                     high);
        std::exit(2);
    }
    return int(value);
}
