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

inline std::vector<std::string>& missedBounds()
{
    static std::vector<std::string> missed;
    return missed;
}

// `what` names the case and the bound with the figures that missed it.
inline void missBound(benchmark::State& state, const std::string& what)
{
    state.SetLabel("MISSED: " + what);
    missedBounds().push_back(what);
}

// The case reports the error `why` instead of figures, and the bound it
// holds counts as missed.
inline void failUnmeasured(benchmark::State& state, const std::string& why)
{
    state.SkipWithError(why.c_str());
    missedBounds().push_back("not measured: " + why);
}

inline int runBenchmarksWithBounds(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& what : missedBounds())
        std::fprintf(stderr, "%s: bound missed: %s\n", argv[0], what.c_str());
    return missedBounds().empty() ? 0 : 1;
}

#endif
