// The data of the peer comparison: input packets, the checksum over rows that both sides'
// outputs must match, the expected outputs computed here in C++, and the generated program of
// the compile workload.
#pragma once

#include <pipetask/pt_helpers.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pt::peer {

inline constexpr int kRowsPerPacket = 100;

// A list a host created (pt_list_new), freed at scope end.
struct THostListDeleter {
    void operator()(PtParamsList* l) const noexcept { pt_list_free(l); }
};
using THostList = std::unique_ptr<PtParamsList, THostListDeleter>;

// The rows of the row workloads: ten items, five numbers and five short strings, in this
// order: Id (Integer), Temp (Double), Pressure (Double), Junk (text), Count (Integer),
// Ratio (Double), Name, Unit, Status, Site (texts). Pressure is below 990 on a third of the
// rows. Every row is closed by a marker.
THostList MakeRowPacket(int firstId, int rows = kRowsPerPacket);
// `count` packets of consecutive ids, starting at 1.
std::vector<THostList> MakeRowPackets(int count);
// A packet of one row with the single item "Run" = 1 (the compute workloads).
THostList MakeRunPacket();

// FNV-1a over every item of the list in order: name, kind code and the value's text (markers
// included). Null or empty lists give the checksum of no items.
uint64_t Checksum(const PtParamsList* list);
// The output the transform must give for `packet`, built here with the same list operations.
THostList ExpectedTransform(const PtParamsList* packet);

// The value named `name` in the first row of `list` as a 64-bit integer; false when there is
// no such value or it has no integer reading.
bool ResultInt(const PtParamsList* list, const char* name, int64_t& out);

// The compute workloads' results, computed here: fib(n) recursively defined, and
// s := (s + i * i) mod m for i = 1..n from s = 0.
int64_t FibReference(int n);
int64_t SumOfSquaresReference(int64_t n, int64_t m);

// The compile workload: one program in every language with routine declarations,
// assignments, ifs and loops; `total` is what running it leaves in the global `total`.
struct TGeneratedProgram {
    std::string Pascal;
    std::string Lua;
    // The same program in the other three languages (each starts with its "#language" line).
    std::string Cpp, Js, Basic;
    int PascalLines = 0;
    int LuaLines = 0;
    int64_t Total = 0;
};
TGeneratedProgram GenerateProgram(int targetLines = 500);

} // namespace pt::peer
