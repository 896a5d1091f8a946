// For benchmarks that hold a bound, a goal or a comparison with the
// machine's own ceiling: a case that misses it says so at the end of its
// line, and the program, once every case ran, lists what was missed on
// stderr and ends with status 1, so that scripts/bench fails. A case that
// could not measure what its bound holds it to fails the same way: a bound
// not checked is not a bound held.
#ifndef BOUNDS_H
#define BOUNDS_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

// A line for each bound missed or not checked.
inline std::vector<std::string>& boundFailures()
{
    static std::vector<std::string> missed;
    return missed;
}

// `what` names the case and the bound with the figures that missed it.
inline void missBound(benchmark::State& state, const std::string& what)
{
    state.SetLabel("MISSED: " + what);
    boundFailures().push_back("bound missed: " + what);
}

// The case reports the error `why` instead of figures, and the bound it
// holds counts as missed.
inline void failUnmeasured(benchmark::State& state, const std::string& why)
{
    state.SkipWithError(why.c_str());
    boundFailures().push_back("bound not checked: " + why);
}

inline int runBenchmarksWithBounds(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& failure : boundFailures())
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
    return boundFailures().empty() ? 0 : 1;
}

#endif
