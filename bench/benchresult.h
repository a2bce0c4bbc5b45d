#ifndef KESTRIN_BENCH_BENCHRESULT_H
#define KESTRIN_BENCH_BENCHRESULT_H

#include <cstdio>
#include <string>

// One machine-readable line per measured figure, which scripts/bench.sh gathers into one table:
// RESULT|what|figure|reference|ratio|goal
inline void printResult(const std::string &what, const std::string &figure, const std::string &reference,
                        double ratio, const std::string &goal)
{
    std::printf("RESULT|%s|%s|%s|%.2f|%s\n", what.c_str(), figure.c_str(), reference.c_str(), ratio,
                goal.c_str());
    std::fflush(stdout);
}

// A number with the given decimals and unit, for printResult.
inline std::string figureText(double value, int decimals, const char *unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

// Wall time with the CPU time beside it, for printResult: "1.23 s wall, 0.98 s CPU".
inline std::string wallAndCpu(double wallSeconds, double cpuSeconds)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s wall, %.3f s CPU", wallSeconds, cpuSeconds);
    return text;
}

#endif // KESTRIN_BENCH_BENCHRESULT_H
