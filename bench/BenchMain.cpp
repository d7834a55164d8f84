// The benchmark program's entry: the module's start-up first, as when the library loads.
#include "processing/Startup.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    pt::Startup();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
