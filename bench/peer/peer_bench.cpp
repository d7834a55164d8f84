// Pipetask against an embedded Lua 5.4 doing the same work, in one run on one machine.
//
// Pipetask runs every row workload through ProcessData of the real libpipetask.so (loaded with
// dlopen, as a host does). Lua runs the same work through TLuaModule: the plug-in's row loop
// over the plug-in's lists, with the host functions as C functions of the same semantics. Both
// sides get the same packets of 100 rows; each checks its output rows (or the value the
// script returns) against what is computed here, so a broken engine stops the run instead of
// looking fast. The compile workload uses the script object of the core library directly.
// The row workloads have a third side, Lua over plain C rows (PlainRows.h): the floor that the
// lists' own cost is measured against.
//
// Usage: pipetask_peer_bench [--plugin PATH] [--reps N] [--rep-seconds S] [--only W1,W4,...]
#include "LuaModule.h"
#include "PeerWorkloads.h"
#include "PlainRows.h"

#include "../plugin_host.h"

#include "processing/PluginDM.h"
#include "processing/Startup.h"
#include "script/front/fs_iilparser.h"
#include "script/runtime/fs_iinterpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

// The script texts of bench/peer/, compiled in.
namespace pt {
extern const char peer_w1_passthrough_pas[], peer_w1_passthrough_lua[];
extern const char peer_w2_transform_pas[], peer_w2_transform_lua[];
extern const char peer_w3_fib_pas[], peer_w3_fib_lua[];
extern const char peer_w3_loop_pas[], peer_w3_loop_lua[];
extern const char peer_w3_string_pas[], peer_w3_string_lua[];
// The W3 scripts in the other three languages (each starts with its "#language" line).
extern const char peer_w3_fib_cpp[], peer_w3_fib_js[], peer_w3_fib_vb[];
extern const char peer_w3_loop_cpp[], peer_w3_loop_js[], peer_w3_loop_vb[];
extern const char peer_w3_string_cpp[], peer_w3_string_js[], peer_w3_string_vb[];
} // namespace pt

namespace pt::peer {
namespace {

using Clock = std::chrono::steady_clock;

struct TOptions {
    std::string plugin = PT_PLUGIN_PATH;
    int reps = 7;
    double repSeconds = 0.25;
    std::set<std::string> only;
    // The sides that run (--side, for profiling one); plain is the row workloads' third side.
    bool pipetask = true, lua = true, plain = true;
};
TOptions g_options;

bench::TPluginHost* g_host = nullptr; // for Fail, which ends the run without unwinding

[[noreturn]] void Fail(const std::string& what) {
    if (g_host) g_host->RemoveFiles();
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// NaN for no values (a side that did not run).
double Median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- the two sides of a row workload ---------------------------------------------------------

// A module object that processes packets and shows its output rows.
class TSide {
public:
    virtual ~TSide() = default;
    // One packet; the output rows (null when none). A failed packet ends the run.
    virtual const PtParamsList* Process(PtParamsList* packet) = 0;
};

// Compiles `text` as the plug-in does (the global unit as parent, the host functions
// declared) with the core library; the error text when it does not compile, else "".
std::string CoreCompileError(const std::string& text) {
    TfsScript script;
    script.Parent = GlobalUnit();
    for (std::string_view proto : HostFunctionPrototypes)
        script.DeclareMethod(proto, TfsParamsCallEvent([](TObject*, TfsClassRef, std::string_view,
                                                          Variant&) { return Variant(); }));
    script.Lines = SplitLines(text);
    if (script.Compile()) return {};
    return script.ErrorLocation + ": " + script.ErrorText;
}

class TPipetaskSide : public TSide {
public:
    TPipetaskSide(bench::TPluginHost& host, const std::string& script, const std::string& label)
        : host_(host), label_(label), params_(pt_list_new(&pt_host_list_class)) {
        id_ = host_.LoadModule(script);
        if (!id_) Fail(label_ + ": \"LOAD\" failed");
        rec_ = bench::TPluginHost::PacketRec(id_, params_.get(), nullptr);
        script_ = script;
    }
    ~TPipetaskSide() override { host_.Release(id_); }

    const PtParamsList* Process(PtParamsList* packet) override {
        const PtParamsList* out = nullptr;
        const int32_t r = host_.Process(rec_, packet, &out);
        if (r != PT_RESULT_OK) {
            if (r == PT_RESULT_COMPILE_ERROR)
                Fail(label_ + ": the script does not compile: " + CoreCompileError(script_));
            Fail(label_ + ": ProcessData answered " + std::to_string(r));
        }
        return out;
    }

private:
    bench::TPluginHost& host_;
    std::string label_;
    std::string script_;
    THostList params_;
    uint32_t id_ = 0;
    TPluginCallRec rec_{};
};

class TLuaSide : public TSide {
public:
    TLuaSide(const std::string& chunk, const std::string& label)
        : module_(chunk, label), label_(label) {
        if (!module_.Compiled()) Fail(label_ + ": the chunk does not compile: " + module_.Error());
    }
    const PtParamsList* Process(PtParamsList* packet) override {
        module_.ProcessPacket(packet);
        if (!module_.Error().empty()) Fail(label_ + ": run-time error: " + module_.Error());
        return module_.Output();
    }

private:
    TLuaModule module_;
    std::string label_;
};

// Lua over plain C rows. Its packets are converted from the host's lists when the side is
// made; Process takes the host list and runs its plain copy (no output list: the check asks
// OutputChecksum).
class TPlainSide : public TSide {
public:
    TPlainSide(const std::string& chunk, const std::string& label,
               const std::vector<THostList>& packets)
        : module_(chunk, label), label_(label) {
        if (!module_.Compiled()) Fail(label_ + ": the chunk does not compile: " + module_.Error());
        for (const THostList& p : packets) {
            plain_.emplace_back(p.get(), ToPlain(p.get(), module_.Names()));
        }
    }
    const PtParamsList* Process(PtParamsList* packet) override {
        const TPlainPacket* in = nullptr;
        for (const auto& p : plain_)
            if (p.first == packet) in = &p.second;
        if (!in) Fail(label_ + ": a packet that was not converted");
        module_.ProcessPacket(*in);
        if (!module_.Error().empty()) Fail(label_ + ": run-time error: " + module_.Error());
        return nullptr;
    }
    uint64_t OutputChecksum() const { return module_.OutputChecksum(); }

private:
    TPlainLuaModule module_;
    std::string label_;
    std::vector<std::pair<const PtParamsList*, TPlainPacket>> plain_;
};

// ---- measuring -------------------------------------------------------------------------------

// What a workload's output must be: "" when `output` (of packet number `index`) is right,
// else what is wrong.
using TCheck = std::function<std::string(size_t index, const PtParamsList* output)>;

struct TSeries {
    std::vector<double> values; // per repetition, in the workload's unit
    double Median() const { return peer::Median(values); }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
    std::string Text() const; // "median (min..max)", "-" when the side did not run
};

// A side with its packets, its check and how many packets one repetition processes.
struct TRun {
    std::string label;
    TSide* side = nullptr;
    std::vector<PtParamsList*> packets;
    TCheck check;
    int64_t perRep = 1;

    void Verify(size_t index, const PtParamsList* out) const {
        const std::string bad = check(index % packets.size(), out);
        if (!bad.empty()) Fail(label + ": wrong result: " + bad);
    }
    // Processes packets [first, first + n) (cycling) and answers the seconds taken; the output
    // of the last one is checked after the clock stops.
    double Timed(int64_t first, int64_t n) const {
        const size_t count = packets.size();
        const PtParamsList* out = nullptr;
        const auto t0 = Clock::now();
        for (int64_t k = first; k < first + n; ++k)
            out = side->Process(packets[static_cast<size_t>(k) % count]);
        const auto t1 = Clock::now();
        Verify(static_cast<size_t>(first + n - 1), out);
        return Seconds(t0, t1);
    }
    // Every packet once, each checked (the first pass also compiles), then a timed pass that
    // sets how many packets make one repetition of about `repSeconds`.
    void Prepare() {
        for (size_t i = 0; i < packets.size(); ++i) Verify(i, side->Process(packets[i]));
        const int64_t probe = static_cast<int64_t>(packets.size());
        const double t = Timed(0, probe) / static_cast<double>(probe);
        perRep = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(g_options.repSeconds / t)));
    }
};

// Repetitions of every side that runs, rotating which goes first; `scale` turns seconds per
// packet into the workload's unit.
void MeasureRuns(const std::vector<std::pair<TRun*, TSeries*>>& runs, double scale) {
    for (const auto& r : runs) r.first->Prepare();
    int64_t position = 0;
    const size_t n = runs.size();
    for (int rep = 0; rep < g_options.reps; ++rep) {
        for (size_t k = 0; k < n; ++k) {
            const auto& [run, series] = runs[(k + static_cast<size_t>(rep)) % n];
            const double s = run->Timed(position, run->perRep);
            series->values.push_back(s / static_cast<double>(run->perRep) * scale);
        }
        position += 7; // start each repetition at another packet
    }
}

void MeasurePair(TRun& a, TRun& b, double scale, TSeries& sa, TSeries& sb) {
    std::vector<std::pair<TRun*, TSeries*>> runs;
    if (g_options.pipetask) runs.push_back({&a, &sa});
    if (g_options.lua) runs.push_back({&b, &sb});
    MeasureRuns(runs, scale);
}

// ---- results ---------------------------------------------------------------------------------

// Targets, as ratios Pipetask / Lua: fib and the loop at most as slow as Lua, string building
// five times faster, a compile at most twice as slow; the four languages' ratios on one
// workload at most 15% apart.
constexpr double kComputeTarget = 1.0;
constexpr double kStringTarget = 0.2;
constexpr double kCompileTarget = 2.0;
constexpr double kSpreadTarget = 1.15;

struct TResult {
    TResult(std::string n, std::string u, double t, bool higher = false)
        : name(std::move(n)), unit(std::move(u)), targetValue(t), higherIsBetter(higher) {}
    std::string name, unit;
    double targetValue;
    bool higherIsBetter; // W5
    TSeries pipetask, lua;
    double ratio = 0;
    std::vector<std::string> notes;
    std::string Target() const {
        char b[16];
        std::snprintf(b, sizeof b, "%s %g", higherIsBetter ? ">=" : "<=", targetValue);
        return b;
    }
};
std::vector<TResult> g_results;

bool Wanted(const std::string& name) {
    return g_options.only.empty() || g_options.only.count(name) > 0;
}

// ---- W1, W2: rows ----------------------------------------------------------------------------

constexpr int kDistinctPackets = 20;

TCheck RowCheck(const std::vector<THostList>& packets, bool transform) {
    auto expected = std::make_shared<std::vector<uint64_t>>();
    for (const THostList& p : packets)
        expected->push_back(transform ? Checksum(ExpectedTransform(p.get()).get())
                                      : Checksum(p.get()));
    return [expected](size_t i, const PtParamsList* out) -> std::string {
        const uint64_t got = Checksum(out);
        if (got == (*expected)[i]) return {};
        std::ostringstream s;
        s << "packet " << i << ": checksum " << std::hex << got << ", expected " << (*expected)[i]
          << " (" << std::dec << (out ? out->Count : 0) << " items)";
        return s.str();
    };
}

std::vector<PtParamsList*> Raw(const std::vector<THostList>& packets) {
    std::vector<PtParamsList*> raw;
    for (const THostList& p : packets) raw.push_back(p.get());
    return raw;
}

// W1 and W2 against both Lua sides: `name` compares with Lua over the same lists, and
// `name`-plain (target `plainTarget`) with Lua over plain C rows; the Pipetask figures of both
// are the same measurements.
void RowWorkload(bench::TPluginHost& host, const std::string& name, const char* pas,
                 const char* lua, bool transform, double target, double plainTarget) {
    if (!Wanted(name)) return;
    std::vector<THostList> packets = MakeRowPackets(kDistinctPackets);
    const TCheck check = RowCheck(packets, transform);
    TPipetaskSide pt(host, pas, name + " pipetask");
    TLuaSide lu(lua, name + " lua");
    TPlainSide pl(lua, name + " lua plain rows", packets);
    std::vector<uint64_t> expected;
    for (const THostList& p : packets)
        expected.push_back(transform ? Checksum(ExpectedTransform(p.get()).get())
                                     : Checksum(p.get()));
    const TCheck plainCheck = [&pl, expected](size_t i, const PtParamsList*) -> std::string {
        const uint64_t got = pl.OutputChecksum();
        if (got == expected[i]) return {};
        std::ostringstream s;
        s << "packet " << i << ": checksum " << std::hex << got << ", expected " << expected[i];
        return s.str();
    };
    TRun a{name + " pipetask", &pt, Raw(packets), check};
    TRun b{name + " lua", &lu, Raw(packets), check};
    TRun c{name + " lua plain rows", &pl, Raw(packets), plainCheck};
    TResult res(name, "ns/row", target);
    TResult plain(name + "-plain", "ns/row", plainTarget);
    std::vector<std::pair<TRun*, TSeries*>> runs;
    if (g_options.pipetask) runs.push_back({&a, &res.pipetask});
    if (g_options.lua) runs.push_back({&b, &res.lua});
    if (g_options.plain) runs.push_back({&c, &plain.lua});
    MeasureRuns(runs, 1e9 / kRowsPerPacket);
    plain.pipetask = res.pipetask;
    res.ratio = res.pipetask.Median() / res.lua.Median();
    plain.ratio = plain.pipetask.Median() / plain.lua.Median();
    g_results.push_back(res);
    g_results.push_back(plain);
}

// ---- W3: compute -----------------------------------------------------------------------------

void ComputeWorkload(bench::TPluginHost& host, const std::string& name, const char* pas,
                     const char* lua, const char* valueName, int64_t expected) {
    if (!Wanted(name)) return;
    std::vector<THostList> packets;
    packets.push_back(MakeRunPacket());
    const std::string valueText = valueName;
    const TCheck check = [valueText, expected](size_t, const PtParamsList* out) -> std::string {
        int64_t got = 0;
        if (!ResultInt(out, valueText.c_str(), got)) return "no integer '" + valueText + "'";
        if (got == expected) return {};
        return valueText + " = " + std::to_string(got) + ", expected " + std::to_string(expected);
    };
    TPipetaskSide pt(host, pas, name + " pipetask");
    TLuaSide lu(lua, name + " lua");
    TRun a{name + " pipetask", &pt, Raw(packets), check};
    TRun b{name + " lua", &lu, Raw(packets), check};
    TResult res(name, "ms/run", name.starts_with("W3str") ? kStringTarget : kComputeTarget);
    MeasurePair(a, b, 1e3, res.pipetask, res.lua);
    res.ratio = res.pipetask.Median() / res.lua.Median();
    g_results.push_back(res);
}

// ---- W4: compile -----------------------------------------------------------------------------

// W4 compiles `text` (the generated program in one language) against luaL_loadbuffer of the
// same program in Lua.
void CompileWorkload(const std::string& name, const TGeneratedProgram& prog,
                     const std::string& text) {
    if (!Wanted(name)) return;
    const std::vector<std::string> lines = SplitLines(text);

    // Pipetask: the script object as the plug-in prepares it; the clock covers handing over
    // the lines and Compile (scanner, parser, intermediate form, builder).
    TfsScript script;
    TfsParamsCallEvent none = [](TObject*, TfsClassRef, std::string_view, Variant&) {
        return Variant();
    };
    double prepareSeconds = 0;
    int prepared = 0;
    auto pascalCompile = [&]() -> double {
        const auto t0 = Clock::now();
        script.Reset();
        script.SyntaxType = "PascalScript";
        script.Parent = GlobalUnit();
        for (std::string_view proto : HostFunctionPrototypes) script.DeclareMethod(proto, none);
        const auto t1 = Clock::now();
        script.Lines = lines;
        const bool ok = script.Compile();
        const auto t2 = Clock::now();
        if (!ok) Fail(name + " pipetask: " + script.ErrorLocation + ": " + script.ErrorText);
        prepareSeconds += Seconds(t0, t1);
        ++prepared;
        return Seconds(t1, t2);
    };
    auto pascalVerify = [&] {
        script.Execute();
        TfsCustomVariable* total = script.Lookup("total");
        const int64_t got = total ? total->Value.ToInt64() : -1;
        if (got != prog.Total)
            Fail(name + " pipetask: total = " + std::to_string(got) + ", expected " +
                 std::to_string(prog.Total));
    };

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto luaCompile = [&]() -> double {
        const auto t0 = Clock::now();
        const int r = luaL_loadbuffer(L, prog.Lua.data(), prog.Lua.size(), "=w4");
        const auto t1 = Clock::now();
        if (r != LUA_OK) Fail(std::string("W4 lua: ") + lua_tostring(L, -1));
        return Seconds(t0, t1);
    };
    auto luaVerify = [&] {
        // The chunk just loaded is on the stack.
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) Fail(std::string("W4 lua: ") + lua_tostring(L, -1));
        lua_getglobal(L, "total");
        const int64_t got = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : -1;
        lua_pop(L, 1);
        if (got != prog.Total)
            Fail("W4 lua: total = " + std::to_string(got) + ", expected " +
                 std::to_string(prog.Total));
    };

    // Warm-up and calibration, then repetitions, alternating sides; each repetition checks
    // the program it compiled last by running it.
    double pasOne = 1, luaOne = 1;
    if (g_options.pipetask) {
        pascalCompile();
        pascalVerify();
        pasOne = pascalCompile();
        pascalVerify();
    }
    if (g_options.lua) {
        luaCompile();
        luaVerify();
        luaOne = luaCompile();
        luaVerify();
    }
    const int64_t pasN = std::max<int64_t>(1, static_cast<int64_t>(g_options.repSeconds / pasOne));
    const int64_t luaN = std::max<int64_t>(1, static_cast<int64_t>(g_options.repSeconds / luaOne));

    TResult res(name, "us/compile", kCompileTarget);
    auto runPascal = [&] {
        if (!g_options.pipetask) return;
        double s = 0;
        for (int64_t k = 0; k < pasN; ++k) s += pascalCompile();
        pascalVerify();
        res.pipetask.values.push_back(s / static_cast<double>(pasN) * 1e6);
    };
    auto runLua = [&] {
        if (!g_options.lua) return;
        double s = 0;
        for (int64_t k = 0; k < luaN; ++k) {
            s += luaCompile();
            if (k + 1 < luaN) lua_pop(L, 1);
        }
        luaVerify();
        res.lua.values.push_back(s / static_cast<double>(luaN) * 1e6);
    };
    for (int r = 0; r < g_options.reps; ++r) {
        if (r % 2) {
            runLua();
            runPascal();
        } else {
            runPascal();
            runLua();
        }
    }
    lua_close(L);
    res.ratio = res.pipetask.Median() / res.lua.Median();
    if (name == "W4") {
        char note[200];
        std::snprintf(note, sizeof note,
                      "W4: %d PascalScript lines, %d Lua lines; not timed: Reset and the 16 host "
                      "function declarations before each compile, %.1f us",
                      prog.PascalLines, prog.LuaLines,
                      prepared ? prepareSeconds / prepared * 1e6 : 0.0);
        res.notes.push_back(note);
    }
    g_results.push_back(res);
}

// ---- W5: two threads -------------------------------------------------------------------------

// W2 on one object (one thread) and on two objects (two threads); ns of wall time per row.
struct TThreadSeries {
    TSeries one, two;
    TSeries cores; // process CPU time over wall time during the two-thread runs
};

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ThreadPair(TRun& r1, TRun& r2, TThreadSeries& series, int64_t position) {
    const double t1 = r1.Timed(position, r1.perRep);
    series.one.values.push_back(t1 / static_cast<double>(r1.perRep) * 1e9 / kRowsPerPacket);

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto body = [&](TRun* r) {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        r->Timed(position, r->perRep);
    };
    std::thread a(body, &r1), b(body, &r2);
    while (ready.load() < 2) std::this_thread::yield();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    go.store(true);
    a.join();
    b.join();
    const double t2 = Seconds(t0, Clock::now());
    const double cpu = ProcessCpuSeconds() - cpu0;
    series.two.values.push_back(t2 / static_cast<double>(2 * r1.perRep) * 1e9 / kRowsPerPacket);
    series.cores.values.push_back(cpu / t2);
}

void ScalingWorkload(bench::TPluginHost& host) {
    if (!Wanted("W5")) return;
    std::vector<THostList> packetsA = MakeRowPackets(kDistinctPackets);
    std::vector<THostList> packetsB = MakeRowPackets(kDistinctPackets);
    const TCheck check = RowCheck(packetsA, true);
    const char* pas = peer_w2_transform_pas;
    const char* lua = peer_w2_transform_lua;
    TPipetaskSide ptA(host, pas, "W5 pipetask A"), ptB(host, pas, "W5 pipetask B");
    TLuaSide luA(lua, "W5 lua A"), luB(lua, "W5 lua B");
    TRun pa{"W5 pipetask A", &ptA, Raw(packetsA), check};
    TRun pb{"W5 pipetask B", &ptB, Raw(packetsB), check};
    TRun la{"W5 lua A", &luA, Raw(packetsA), check};
    TRun lb{"W5 lua B", &luB, Raw(packetsB), check};
    if (g_options.pipetask) {
        pa.Prepare();
        pb.Prepare();
        pb.perRep = pa.perRep;
    }
    if (g_options.lua) {
        la.Prepare();
        lb.Prepare();
        lb.perRep = la.perRep;
    }

    TThreadSeries p, l;
    int64_t position = 0;
    auto runPipetask = [&] {
        if (g_options.pipetask) ThreadPair(pa, pb, p, position);
    };
    auto runLua = [&] {
        if (g_options.lua) ThreadPair(la, lb, l, position);
    };
    for (int r = 0; r < g_options.reps; ++r) {
        if (r % 2) {
            runLua();
            runPipetask();
        } else {
            runPipetask();
            runLua();
        }
        position += 7;
    }
    TResult res("W5", "speedup", 1.8, true);
    // The speed-up per repetition: one thread's time per row over two threads' wall time per
    // row, both measured in the same repetition.
    for (size_t k = 0; k < p.one.values.size(); ++k)
        res.pipetask.values.push_back(p.one.values[k] / p.two.values[k]);
    for (size_t k = 0; k < l.one.values.size(); ++k)
        res.lua.values.push_back(l.one.values[k] / l.two.values[k]);
    res.ratio = res.pipetask.Median();
    char note[240];
    std::snprintf(note, sizeof note,
                  "W5: ns/row (wall) pipetask one thread %.1f, two threads %.1f; lua one "
                  "thread %.1f, two threads %.1f",
                  p.one.Median(), p.two.Median(), l.one.Median(), l.two.Median());
    res.notes.push_back(note);
    std::snprintf(note, sizeof note,
                  "W5: cores this process got while two threads ran (CPU time / wall time): "
                  "pipetask %.2f, lua %.2f;",
                  p.cores.Median(), l.cores.Median());
    res.notes.push_back(note);
    res.notes.push_back("    below about 1.9 the machine was busy and the speed-ups understate "
                        "the scaling.");
    g_results.push_back(res);
}

// ---- report ----------------------------------------------------------------------------------

std::string Fixed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, v >= 100 ? "%.1f" : v >= 1 ? "%.2f" : "%.3f", v);
    return b;
}

// The load average of the last minute: the machine is shared, and W5 needs both cores.
std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "unknown";
    char b[64] = {};
    const bool ok = std::fgets(b, sizeof b, f) != nullptr;
    std::fclose(f);
    if (!ok) return "unknown";
    std::string s = b;
    return s.substr(0, s.find(' '));
}

void PrintHeader() {
    std::printf("Pipetask against Lua %s: the same work, the same row loop, the same lists\n",
                LUA_RELEASE + 4);
    std::printf("  Pipetask: ProcessData of %s (dlopen); W4 uses the core's\n"
                "  script object. Lua: its C API with the plug-in's row loop and host functions\n"
                "  over the plug-in's lists. W1-plain and W2-plain: the same Pipetask figures\n"
                "  against Lua over plain C rows (arrays of {name, tagged value}, no lists: what\n"
                "  a host would pay with no parameter lists at all), measured in the same run.\n"
                "  Packets of %d rows. Every repetition checks its result (output checksum or\n"
                "  returned value); a wrong one ends the run.\n",
                g_options.plugin.c_str(), kRowsPerPacket);
    std::printf("  %d repetitions per side, sides alternating; median, (min..max).\n",
                g_options.reps);
    std::printf("  ratio = Pipetask / Lua (below 1: Pipetask is faster), except W5: there the\n"
                "  pipetask and lua figures are each side's speed-up of W2 on two threads (two\n"
                "  module objects / two lua_States) over one, and ratio is Pipetask's speed-up.\n"
                "  %u hardware threads, load average %s at the start.\n\n",
                std::thread::hardware_concurrency(), LoadAverage().c_str());
    std::fflush(stdout);
}

std::string TSeries::Text() const {
    if (values.empty()) return "-";
    return Fixed(Median()) + " (" + Fixed(Min()) + ".." + Fixed(Max()) + ")";
}

void PrintTable() {
    std::printf("%-10s %-11s %-26s %-26s %7s  %-7s\n", "workload", "unit", "pipetask", "lua",
                "ratio", "target");
    for (const TResult& r : g_results) {
        const bool met = r.higherIsBetter ? r.ratio >= r.targetValue : r.ratio <= r.targetValue;
        std::printf("%-10s %-11s %-26s %-26s %7s  %-7s %s\n", r.name.c_str(), r.unit.c_str(),
                    r.pipetask.Text().c_str(), r.lua.Text().c_str(),
                    std::isnan(r.ratio) ? "-" : Fixed(r.ratio).c_str(), r.Target().c_str(),
                    std::isnan(r.ratio) ? ""
                    : met               ? "met"
                                        : "missed");
    }
    for (const TResult& r : g_results)
        for (const std::string& n : r.notes) std::printf("  %s\n", n.c_str());
    std::printf("\n");
    for (const TResult& r : g_results) {
        std::string line = r.name;
        if (!r.pipetask.values.empty()) line += " pipetask=" + Fixed(r.pipetask.Median());
        if (!r.lua.values.empty()) line += " lua=" + Fixed(r.lua.Median());
        line += " unit=" + r.unit;
        if (!std::isnan(r.ratio)) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " ratio=%.2f", r.ratio);
            line += ratio;
        }
        std::printf("%s\n", line.c_str());
    }
    // The four languages run the same W3 and W4 programs: the spread is the slowest language's
    // ratio over the fastest one's. Ratios, not times: each language's runs alternate with
    // Lua's in the same minutes, so a machine that other work slows down between two languages
    // does not show as a spread (without Lua, the medians of the times).
    for (const char* base : {"W3fib", "W3loop", "W3str", "W4"}) {
        double lo = 0, hi = 0;
        int n = 0;
        for (const TResult& r : g_results) {
            if (r.name != base && !(r.name.starts_with(base) && r.name[std::strlen(base)] == '-'))
                continue;
            if (r.pipetask.values.empty()) continue;
            const double m = std::isnan(r.ratio) ? r.pipetask.Median() : r.ratio;
            lo = n ? std::min(lo, m) : m;
            hi = n ? std::max(hi, m) : m;
            ++n;
        }
        if (n > 1)
            std::printf("%s languages=%d spread=%.2f (target <= %.2f %s)\n", base, n, hi / lo,
                        kSpreadTarget, hi / lo <= kSpreadTarget ? "met" : "missed");
    }
    std::fflush(stdout);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: pipetask_peer_bench [--plugin PATH] [--reps N (>= 5)] "
                 "[--rep-seconds S] [--only W1,W2,W3fib,W3loop,W3str,W3fib-js,...,W4,W4-vb,W5]\n"
                 "                           [--side pipetask|lua|plain]  (one side only, for "
                 "profiling)\n");
    std::exit(2);
}

void ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage();
            return argv[++i];
        };
        if (a == "--plugin") {
            g_options.plugin = next();
        } else if (a == "--reps") {
            g_options.reps = std::atoi(next().c_str());
            if (g_options.reps < 5) Usage();
        } else if (a == "--rep-seconds") {
            g_options.repSeconds = std::atof(next().c_str());
            if (!(g_options.repSeconds > 0)) Usage();
        } else if (a == "--side") {
            const std::string side = next();
            if (side != "pipetask" && side != "lua" && side != "plain") Usage();
            g_options.pipetask = side == "pipetask";
            g_options.lua = side == "lua";
            g_options.plain = side == "plain";
        } else if (a == "--only") {
            std::stringstream s(next());
            std::string name;
            while (std::getline(s, name, ',')) g_options.only.insert(name);
        } else {
            Usage();
        }
    }
}

} // namespace
} // namespace pt::peer

int main(int argc, char** argv) {
    pt::Startup();
    using namespace pt::peer;
    ParseOptions(argc, argv);
    pt::bench::TPluginHost host;
    g_host = &host;
    if (!host.Open(g_options.plugin.c_str()))
        Fail("cannot load " + g_options.plugin + ": " + host.Error());
    PrintHeader();
    RowWorkload(host, "W1", pt::peer_w1_passthrough_pas, pt::peer_w1_passthrough_lua, false, 1.0,
                1.0);
    RowWorkload(host, "W2", pt::peer_w2_transform_pas, pt::peer_w2_transform_lua, true, 1.0, 0.8);
    // W3 in PascalScript, then the same programs in C++Script, JScript and BasicScript (the
    // suffix names the language), each against the same Lua chunk.
    struct TW3 {
        const char* name;
        const char* scripts[4]; // pas, cpp, js, vb
        const char* lua;
        const char* value;
        int64_t expected;
    };
    const TW3 w3[] = {
        {"W3fib",
         {pt::peer_w3_fib_pas, pt::peer_w3_fib_cpp, pt::peer_w3_fib_js, pt::peer_w3_fib_vb},
         pt::peer_w3_fib_lua,
         "fib",
         FibReference(24)},
        {"W3loop",
         {pt::peer_w3_loop_pas, pt::peer_w3_loop_cpp, pt::peer_w3_loop_js, pt::peer_w3_loop_vb},
         pt::peer_w3_loop_lua,
         "loop",
         SumOfSquaresReference(1000000, 1000000007)},
        {"W3str",
         {pt::peer_w3_string_pas, pt::peer_w3_string_cpp, pt::peer_w3_string_js,
          pt::peer_w3_string_vb},
         pt::peer_w3_string_lua,
         "len",
         10000},
    };
    const char* const suffixes[4] = {"", "-cpp", "-js", "-vb"};
    for (int lang = 0; lang < 4; ++lang)
        for (const TW3& w : w3)
            ComputeWorkload(host, std::string(w.name) + suffixes[lang], w.scripts[lang], w.lua,
                            w.value, w.expected);
    // W4 in the four languages, each against the same Lua chunk.
    const pt::peer::TGeneratedProgram program = pt::peer::GenerateProgram(500);
    CompileWorkload("W4", program, program.Pascal);
    CompileWorkload("W4-cpp", program, program.Cpp);
    CompileWorkload("W4-js", program, program.Js);
    CompileWorkload("W4-vb", program, program.Basic);
    ScalingWorkload(host);
    PrintTable();
    return 0;
}
