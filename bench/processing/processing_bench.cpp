// Rows per second through ProcessData of the real libpipetask.so, loaded with dlopen: packets
// of 100 rows of 10 items, on one module object and on two module objects in two threads.
//  - EmptyScript / Transform: rows of 5 integers and 5 doubles; an empty script and a typical
//    transform (three values read, two computed and set, a running value kept with
//    PushVariable/PopVariable, a third of the rows discarded).
//  - Passthrough (W1 of the Lua comparison): rows of 5 numbers and 5 short strings, an empty
//    script.
//  - Sensor (W2): rows Id, Temp, Pressure, Junk and six others; the script reads Temp and
//    Pressure, sets TempF and a Label text, keeps a running average with Pop/PushVariable,
//    discards the rows with Pressure < 990 (a third) and deletes Junk. The first packet's
//    output is checked, so that a broken engine cannot look fast.
// The module has no host window here, so its log lines (the discard messages) cost nothing.
// Usage: pipetask_processing_bench [libpipetask.so] [benchmark flags]
#include <benchmark/benchmark.h>

#include <pipetask/pt_helpers.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* g_path = PT_PLUGIN_PATH;
void* g_lib = nullptr;
TExecutePluginCommand g_command = nullptr;
TProcessData g_process = nullptr;
std::string g_dir;
std::atomic<uint32_t> g_nextId{1};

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

const char* kSensorScript = "var t, p, f, a: Variant;\n"
                            "begin\n"
                            "  t := GetVariable('Temp');\n"
                            "  p := GetVariable('Pressure');\n"
                            "  f := t * 1.8 + 32;\n"
                            "  SetVariable('TempF', f);\n"
                            "  SetVariable('Label', 'S' + IntToStr(GetVariable('Id')) + ':' +\n"
                            "    Format('%.2f', [f]));\n"
                            "  a := PopVariable('avg');\n"
                            "  if VarType(a) = 0 then a := t;\n"
                            "  PushVariable('avg', a * 0.9 + t * 0.1);\n"
                            "  if p < 990 then DiscardDataPacket;\n"
                            "  DeleteVariable('Junk');\n"
                            "end.\n";

bool Open() {
    if (g_lib) return true;
    g_lib = dlopen(g_path, RTLD_NOW | RTLD_LOCAL);
    if (!g_lib) return false;
    g_command = reinterpret_cast<TExecutePluginCommand>(dlsym(g_lib, "ExecutePluginCommand"));
    g_process = reinterpret_cast<TProcessData>(dlsym(g_lib, "ProcessData"));
    char tmpl[] = "/tmp/pt_bench_XXXXXX";
    g_dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", g_dir.c_str(), 1);
    return g_command && g_process;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TPluginCallRec Rec(uint32_t id, PtParamsList* params) {
    TPluginCallRec r{};
    r.Signature = PT_CALL_SIGNATURE;
    r.InstanceId = id;
    r.Params = params;
    return r;
}

int32_t Command(uint32_t id, const char* command, PtParamsList* p) {
    PtValue v{};
    pt_value_set_text(&v, command, static_cast<uint32_t>(strlen(command)));
    pt_list_set_value(p, "COMMAND", 7, &v, 1);
    pt_value_clear(&v);
    TPluginCallRec r = Rec(id, p);
    return g_command(&r);
}

// A loaded module object running `script`; 0 when it could not be loaded.
uint32_t LoadModule(const char* script) {
    const uint32_t id = g_nextId++;
    std::string ini = g_dir + "/cfg" + std::to_string(id) + ".ini";
    std::string encoded;
    for (const char* s = script; *s; ++s)
        encoded += *s == '\n'  ? std::string("%0d%0a")
                   : *s == '+' ? std::string("%2b") // a stored '+' reads back as a blank
                   : *s == '%' ? std::string("%25")
                               : std::string(1, *s);
    std::ofstream(ini, std::ios::binary)
        << "[B.Common]\r\nScript=" << encoded << "\r\nLanguage=0\r\n";
    PtParamsList* p = pt_list_new(&pt_host_list_class);
    pt_list_add_text(p, "INI-FILE", ini.c_str());
    pt_list_add_text(p, "INISectionPrefix", "B");
    int32_t r = Command(id, "LOAD", p);
    pt_list_free(p);
    return r == 0 ? id : 0;
}

void Release(uint32_t id) {
    PtParamsList* p = pt_list_new(&pt_host_list_class);
    Command(id, "UNLOAD", p);
    pt_list_free(p);
    TPluginCallRec r = Rec(id, nullptr);
    r.ReleaseFlag = PT_RELEASE_FLAG;
    g_command(&r);
}

enum class TRows { Numbers, Mixed, Sensor };

void AddDouble(PtParamsList* l, const char* name, double x) {
    PtValue v{};
    pt_value_set_double(&v, x);
    pt_list_add(l, name, static_cast<uint32_t>(strlen(name)), &v);
}

PtParamsList* Packet(TRows kind) {
    PtParamsList* l = pt_list_new(&pt_host_rows_list_class);
    for (int row = 0; row < kRows; ++row) {
        if (kind == TRows::Sensor) {
            pt_list_add_int64(l, "Id", row);
            AddDouble(l, "Temp", 20.0 + row * 0.5);
            AddDouble(l, "Pressure", 985.5 + 5 * (row % 3)); // below 990 for every third row
            pt_list_add_text(l, "Junk", "xxxxxxxx");
            pt_list_add_text(l, "Station", "north-7");
            pt_list_add_text(l, "Unit", "C");
            pt_list_add_int64(l, "Seq", 1000 + row);
            AddDouble(l, "Humidity", 40.5 + row % 7);
            pt_list_add_text(l, "Status", "ok");
            pt_list_add_text(l, "Source", "probe");
        } else {
            for (int i = 0; i < kItems; ++i) {
                const std::string name = "v" + std::to_string(i);
                if (i % 2 == 0)
                    pt_list_add_int64(l, name.c_str(), row + i);
                else if (kind == TRows::Mixed)
                    pt_list_add_text(l, name.c_str(), ("s" + std::to_string(row % 10)).c_str());
                else
                    AddDouble(l, name.c_str(), row * 0.5 + i);
            }
        }
        pt_list_add_new_row(l);
    }
    return l;
}

// The sensor script's first output packet: the rows not divisible by 3, each with TempF and Label,
// no Junk; false when it differs.
bool SensorOutputOk(const TPluginCallRec& r) {
    if (r.ResultKind != PT_RESULTKIND_LIST || !r.ResultValue) return false;
    const auto* out = reinterpret_cast<const PtParamsList*>(r.ResultValue);
    int rows = 0, items = 0;
    bool ok = true;
    for (int32_t i = 0; i < out->Count; ++i) {
        const PtParamsListItem* it = out->Items[i];
        if (pt_item_is_new_row(it)) {
            ok = ok && items == 11; // 10 - Junk + TempF + Label
            ++rows;
            items = 0;
            continue;
        }
        ++items;
        if (pt_item_name_is(it, "Junk", 4)) ok = false;
        if (rows == 0 && pt_item_name_is(it, "Label", 5)) {
            // row 1 is the first kept one: Temp 20.5, TempF 68.9
            static const char16_t kLabel[] = u"S1:68.90";
            ok = ok && it->Value.vt == PT_VAR_OLESTR && pt_wstr_units(it->Value.u.wstr) == 8 &&
                 memcmp(it->Value.u.wstr, kLabel, 16) == 0;
        }
    }
    return ok && rows == kRows - (kRows + 2) / 3;
}

// One loaded module object fed with one packet over and over.
struct TModuleRun {
    uint32_t id = 0;
    PtParamsList* params = nullptr;
    PtParamsList* packet = nullptr;
    TPluginCallRec rec{};

    // Loads the module and runs the first packet, checking what it gives; the error text, or
    // null when all is well.
    const char* Open(const char* script, TRows kind) {
        if (!g_lib) return "cannot load the plug-in";
        id = LoadModule(script);
        if (!id) return "LOAD failed";
        params = pt_list_new(&pt_host_list_class);
        packet = Packet(kind);
        rec = Rec(id, params);
        rec.CallTypes = PT_MT_BIT(mttFilter);
        rec.DataKind = PT_DATAKIND_LIST;
        rec.Buffer = packet;
        const int32_t first = g_process(&rec);
        if (first == PT_RESULT_COMPILE_ERROR) return "the script does not compile";
        if (first != 0) return "ProcessData failed";
        if (kind == TRows::Sensor && !SensorOutputOk(rec)) return "wrong output rows";
        return nullptr;
    }
    int32_t Process() {
        rec.Buffer = packet;
        return g_process(&rec);
    }
    ~TModuleRun() {
        if (packet) pt_list_free(packet);
        if (params) pt_list_free(params);
        if (id) Release(id);
    }
};

void RunPackets(benchmark::State& state, const char* script, TRows kind = TRows::Numbers) {
    TModuleRun run;
    if (const char* error = run.Open(script, kind)) {
        state.SkipWithError(error);
        return;
    }
    const double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(run.Process());
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double rows = static_cast<double>(state.iterations()) * kRows;
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["ns_per_row"] =
        benchmark::Counter(rows * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The thread's own processor time per row (averaged over the threads): on a busy machine
    // the wall-clock figure depends on what else runs, this one much less. Module objects on
    // several threads that share nothing contended each cost per row what one costs alone.
    state.counters["cpu_ns_per_row"] =
        benchmark::Counter(cpu * 1e9 / rows, benchmark::Counter::kAvgThreads);
}

void BM_EmptyScript(benchmark::State& state) {
    RunPackets(state, kEmptyScript);
}
void BM_Transform(benchmark::State& state) {
    RunPackets(state, kTransform);
}
void BM_Passthrough(benchmark::State& state) {
    RunPackets(state, kEmptyScript, TRows::Mixed);
}
void BM_Sensor(benchmark::State& state) {
    RunPackets(state, kSensorScript, TRows::Sensor);
}
BENCHMARK(BM_EmptyScript)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Transform)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Passthrough)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Sensor)->Unit(benchmark::kMicrosecond)->UseRealTime();
// One module object per thread; items_per_second and ns_per_row count the rows of all
// threads together per second of wall time, so the speed-up of two threads is the ratio of
// items_per_second to the one-thread run's.
BENCHMARK(BM_Passthrough)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(2);
BENCHMARK(BM_Sensor)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(2);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        g_path = argv[1];
        --argc;
        ++argv;
    }
    // A host has threads of its own (its window thread at least); with one more thread here the
    // C library's allocator takes the paths it takes in a host from the first benchmark on.
    std::thread([] {}).join();
    benchmark::Initialize(&argc, argv);
    if (!Open()) std::fprintf(stderr, "cannot load %s: %s\n", g_path, dlerror());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_lib) std::filesystem::remove_all(g_dir);
    return 0;
}
