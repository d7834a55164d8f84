// Rows per second through ProcessData of the real libpipetask.so, loaded with dlopen: packets
// of 100 rows of 10 items, an empty script and a typical transform (three values read, two
// computed and set, a running value kept with PushVariable/PopVariable, a third of the rows
// discarded), on one module object and on two module objects in two threads. The module has
// no host window here, so its log lines (the discard messages) cost nothing.
// Usage: pipetask_processing_bench [libpipetask.so] [benchmark flags]
#include <benchmark/benchmark.h>

#include <pipetask/pipetask.h>

#include "../plugin_host.h"

#include <cstdio>
#include <string>

namespace {

const char* g_path = PT_PLUGIN_PATH;
pt::bench::TPluginHost g_host;
bool g_open = false;

constexpr int kRows = 100;
constexpr int kItems = 10;

const char* kEmptyScript = "begin\nend.\n";
const char* kTransform = "var x, y, z: Double;\n"
                         "begin\n"
                         "  x := GetVariable('v0');\n"
                         "  y := GetVariable('v4');\n"
                         "  z := GetVariable('v9');\n"
                         "  SetVariable('sum', x + y + z);\n"
                         "  SetVariable('ratio', x / (y + 1));\n"
                         "  if IsVariableStored('acc') then\n"
                         "    PushVariable('acc', PopVariable('acc') + x)\n"
                         "  else\n"
                         "    PushVariable('acc', x);\n"
                         "  if Round(x) mod 3 = 0 then DiscardDataPacket;\n"
                         "end.\n";

PtParamsList* Packet() {
    PtParamsList* l = pt_list_new(&pt_host_rows_list_class);
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "v" + std::to_string(i);
            if (i % 2 == 0) {
                pt_list_add_int64(l, name.c_str(), row + i);
            } else {
                PtValue v{};
                pt_value_set_double(&v, row * 0.5 + i);
                pt_list_add(l, name.c_str(), static_cast<uint32_t>(name.size()), &v);
            }
        }
        pt_list_add_new_row(l);
    }
    return l;
}

void RunPackets(benchmark::State& state, const char* script) {
    if (!g_open) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    const uint32_t id = g_host.LoadModule(script);
    if (!id) {
        state.SkipWithError("LOAD failed");
        return;
    }
    PtParamsList* params = pt_list_new(&pt_host_list_class);
    PtParamsList* packet = Packet();
    TPluginCallRec r = pt::bench::TPluginHost::PacketRec(id, params, packet);
    int32_t first = g_host.Process(r, packet, nullptr);
    if (first != 0) {
        state.SkipWithError(first == PT_RESULT_COMPILE_ERROR
                                ? "the script does not compile (no script runtime in this build?)"
                                : "ProcessData failed");
    } else {
        TProcessData process = g_host.ProcessFn();
        for (auto _ : state) {
            r.Buffer = packet;
            benchmark::DoNotOptimize(process(&r));
        }
        state.SetItemsProcessed(state.iterations() * kRows);
        state.counters["ns_per_row"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kRows * 1e-9,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    pt_list_free(packet);
    pt_list_free(params);
    g_host.Release(id);
}

void BM_EmptyScript(benchmark::State& state) {
    RunPackets(state, kEmptyScript);
}
void BM_Transform(benchmark::State& state) {
    RunPackets(state, kTransform);
}

// One module object per thread: the rows of both threads together per second of wall time.
BENCHMARK(BM_EmptyScript)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Transform)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyScript)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(2);
BENCHMARK(BM_Transform)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(2);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        g_path = argv[1];
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    g_open = g_host.Open(g_path);
    if (!g_open) std::fprintf(stderr, "cannot load %s: %s\n", g_path, g_host.Error().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
