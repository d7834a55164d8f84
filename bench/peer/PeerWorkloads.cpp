/*
 * Builds the inputs and the reference results of the peer comparison in C++. Row packets are
 * filled item by item through the pipetask list calls, each row closed by a marker. Checksum
 * hashes any list item by item, so a side's output can be compared with the list that
 * ExpectedTransform rebuilds from the same input using the same list calls. FibReference,
 * SumOfSquaresReference and GenerateProgram give the expected compute results. GenerateProgram
 * writes one program in five languages and steps through that program's arithmetic in C++ to find
 * the total it must leave.
 */
#include "PeerWorkloads.h"

#include "common/noxParamLst.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pt::peer {

namespace {

// The name length comes from strlen, so `name` must be NUL-terminated; the value is set as a
// Double before the item is appended.
void AddDouble(PtParamsList* l, const char* name, double x) {
    PtValue v{};
    pt_value_set_double(&v, x);
    pt_list_add(l, name, static_cast<uint32_t>(std::strlen(name)), &v);
}

void AddInt(PtParamsList* l, const char* name, int32_t x) {
    PtValue v{};
    pt_value_set_int(&v, x);
    pt_list_add(l, name, static_cast<uint32_t>(std::strlen(name)), &v);
}

// Repeats every 200 ids and stays in 15.0..34.9; for example, id 1 gives 15.1 and id 200 gives
// 15.0.
double TempOf(int id) {
    return 15 + (id % 200) * 0.1;
}
// Stays in 980..1009. Because 7 and 30 share no factor, (id * 7) % 30 goes through all 30
// residues, and 10 of them give less than 990. That is the third of rows with low pressure: id 1
// gives 987 and id 2 gives 994.
double PressureOf(int id) {
    return 980 + (id * 7) % 30;
}

// FNV-1a state. h starts at the FNV offset basis, and each byte is xored in before the multiply by
// the FNV prime.
struct TFnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

} // namespace

// Each row gets ten items and then a marker. For id 5, Count is 5, Ratio is 1.25 and Name is
// "sensor-5".
THostList MakeRowPacket(int firstId, int rows) {
    THostList l(pt_list_new(&pt_host_rows_list_class));
    for (int r = 0; r < rows; ++r) {
        const int id = firstId + r;
        AddInt(l.get(), "Id", id);
        AddDouble(l.get(), "Temp", TempOf(id));
        AddDouble(l.get(), "Pressure", PressureOf(id));
        pt_list_add_text(l.get(), "Junk", "junk");
        AddInt(l.get(), "Count", id % 1000);
        AddDouble(l.get(), "Ratio", id * 0.25);
        const std::string name = "sensor-" + std::to_string(id % 10);
        pt_list_add_text(l.get(), "Name", name.c_str());
        pt_list_add_text(l.get(), "Unit", "C");
        pt_list_add_text(l.get(), "Status", "ok");
        pt_list_add_text(l.get(), "Site", "north");
        pt_list_add_new_row(l.get());
    }
    return l;
}

std::vector<THostList> MakeRowPackets(int count) {
    std::vector<THostList> packets;
    // With kRowsPerPacket at 100, packet p starts at id 1 + 100p (1, 101, 201, ...), so ids
    // continue across packets.
    for (int p = 0; p < count; ++p) packets.push_back(MakeRowPacket(1 + p * kRowsPerPacket));
    return packets;
}

THostList MakeRunPacket() {
    THostList l(pt_list_new(&pt_host_rows_list_class));
    AddInt(l.get(), "Run", 1);
    pt_list_add_new_row(l.get());
    return l;
}

// A null list is treated as empty, so it returns the untouched offset basis, the same as a list
// with no items.
uint64_t Checksum(const PtParamsList* list) {
    TFnv fnv;
    const int32_t n = list ? list->Count : 0;
    for (int32_t i = 0; i < n; ++i) {
        const PtParamsListItem* it = pt_list_at(list, i);
        // A null slot adds no bytes at all, not even the separators.
        if (!it) continue;
        fnv.Bytes(it->Name, pt_str_bytes(it->Name));
        fnv.Bytes("=", 1);
        // The raw bytes of the kind code are hashed, so equal text with a different kind (Integer
        // 5 against text "5") gives a different checksum.
        fnv.Bytes(&it->Value.vt, sizeof it->Value.vt);
        const std::string text = BoundaryText(it->Value);
        fnv.Bytes(text.data(), text.size());
        fnv.Bytes(";", 1);
    }
    return fnv.h;
}

// Walks the packet one row at a time between markers. It finds Id, Temp and Pressure, drops rows
// whose pressure is below 990, and copies every other item except Junk. TempF and Label are then
// appended before the row's marker.
THostList ExpectedTransform(const PtParamsList* packet) {
    THostList out(pt_list_new(&pt_host_rows_list_class));
    const int32_t n = packet->Count;
    int32_t start = 0;
    while (start < n) {
        int32_t end = start;
        while (end < n && !pt_item_is_new_row(pt_list_at(packet, end))) ++end;
        int64_t id = 0;
        const PtValue* temp = nullptr;
        const PtValue* pressure = nullptr;
        for (int32_t i = start; i < end; ++i) {
            const PtParamsListItem* it = pt_list_at(packet, i);
            // The loop does not stop at a match, so the last item of each name wins. With no Id
            // item, id stays 0; with no Temp or Pressure, the value read below is 0.
            if (pt_item_name_is(it, "Id", 2)) BoundaryInt(it->Value, id);
            if (pt_item_name_is(it, "Temp", 4)) temp = &it->Value;
            if (pt_item_name_is(it, "Pressure", 8)) pressure = &it->Value;
        }
        // The f64 member is read directly, which relies on Temp and Pressure being Doubles as
        // MakeRowPacket makes them.
        const double t = temp ? temp->u.f64 : 0;
        const double p = pressure ? pressure->u.f64 : 0;
        // Fahrenheit; Temp 15.2 gives 59.36.
        const double f = t * 1.8 + 32;
        // Written as a negation, so a NaN pressure keeps the row, and a missing pressure (read as
        // 0) drops it.
        if (!(p < 990)) {
            for (int32_t i = start; i < end; ++i) {
                const PtParamsListItem* it = pt_list_at(packet, i);
                if (!pt_item_name_is(it, "Junk", 4)) pt_list_add_item_copy(out.get(), it);
            }
            AddDouble(out.get(), "TempF", f);
            char label[64];
            // With id 2 and f 59.36 the label is "S2:59.36".
            std::snprintf(label, sizeof label, "S%lld:%.2f", static_cast<long long>(id), f);
            pt_list_add_text(out.get(), "Label", label);
            pt_list_add_new_row(out.get());
        }
        // Steps over the marker. A last row without a marker leaves end at n, so start becomes n +
        // 1 and the loop ends.
        start = end + 1;
    }
    return out;
}

bool ResultInt(const PtParamsList* list, const char* name, int64_t& out) {
    if (!list) return false;
    const PtValue* v = pt_list_find_value(list, name);
    return v && BoundaryInt(*v, out);
}

// Iterative: after n steps `a` holds fib(n), for example 0 for n = 0 and 5 for n = 5.
int64_t FibReference(int n) {
    int64_t a = 0, b = 1;
    for (int k = 0; k < n; ++k) {
        const int64_t c = a + b;
        a = b;
        b = c;
    }
    return a;
}

int64_t SumOfSquaresReference(int64_t n, int64_t m) {
    int64_t s = 0;
    // The remainder is taken every step, so s stays below m. For n = 3, m = 10: 1, 5, then 14 % 10
    // = 4.
    for (int64_t i = 1; i <= n; ++i) s = (s + i * i) % m;
    return s;
}

// Adds one routine per k until pasLines reaches targetLines, so the final count can pass the
// target by up to 9 lines. A function counts 5 lines (four of routine, one call) and a procedure
// counts 10 (nine plus the call).
TGeneratedProgram GenerateProgram(int targetLines) {
    TGeneratedProgram g;
    std::string pasRoutines, luaRoutines, pasCalls, luaCalls;
    std::string cppRoutines, jsRoutines, vbRoutines, cCalls, vbCalls;
    int pasLines = 1 + 3; // "var total", "begin", "total := 0", "end."
    int64_t total = 0;
    for (int k = 0; pasLines < targetLines; ++k) {
        const std::string n = std::to_string(k);
        // Multiplier cycles through 1..9.
        const int m = k % 9 + 1;
        const std::string ms = std::to_string(m);
        if (k % 4 == 3) {
            // A function with a result and an if.
            pasRoutines += "function F" + n +
                           "(a: Integer): Integer;\n"
                           "begin\n"
                           "  if a > 500 then Result := a - " +
                           n + " else Result := a + " + n +
                           ";\n"
                           "end;\n";
            luaRoutines += "function F" + n +
                           "(a)\n"
                           "  if a > 500 then return a - " +
                           n + " else return a + " + n +
                           " end\n"
                           "end\n";
            cppRoutines += "int F" + n + "(int a) {\n  if (a > 500) return a - " + n +
                           ";\n  else return a + " + n + ";\n}\n";
            jsRoutines += "function F" + n + "(a) {\n  if (a > 500) return a - " + n +
                          ";\n  else return a + " + n + ";\n}\n";
            vbRoutines += "Function F" + n + "(a As Integer) As Integer\n  If a > 500 Then\n" +
                          "    Return a - " + n + "\n  Else\n    Return a + " + n +
                          "\n  End If\nEnd Function\n";
            pasCalls += "  total := F" + n + "(total);\n";
            luaCalls += "total = F" + n + "(total)\n";
            cCalls += "  total = F" + n + "(total);\n";
            vbCalls += "total = F" + n + "(total)\n";
            pasLines += 5;
            // Runs F on the C++ total exactly as the generated code does.
            total = total > 500 ? total - k : total + k;
        } else {
            // A procedure with locals, assignments, an if, a for loop and a while loop.
            pasRoutines += "procedure P" + n +
                           "(a: Integer);\n"
                           "var b, c: Integer;\n"
                           "begin\n"
                           "  b := a * " +
                           ms + " + " + n +
                           ";\n"
                           "  c := b mod 7;\n"
                           "  if c > 3 then total := total + b else total := total + c;\n"
                           "  for c := 1 to 3 do total := total + c;\n"
                           "  while total > 1000 do total := total - 997;\n"
                           "end;\n";
            luaRoutines += "function P" + n +
                           "(a)\n"
                           "  local b, c\n"
                           "  b = a * " +
                           ms + " + " + n +
                           "\n"
                           "  c = b % 7\n"
                           "  if c > 3 then total = total + b else total = total + c end\n"
                           "  for c = 1, 3 do total = total + c end\n"
                           "  while total > 1000 do total = total - 997 end\n"
                           "end\n";
            const std::string cBody = "  b = a * " + ms + " + " + n +
                                      ";\n"
                                      "  c = b % 7;\n"
                                      "  if (c > 3) total = total + b; else total = total + c;\n"
                                      "  for (c = 1; c <= 3; c++) total = total + c;\n"
                                      "  while (total > 1000) total = total - 997;\n"
                                      "}\n";
            cppRoutines += "void P" + n + "(int a) {\n  int b, c;\n" + cBody;
            // JScript reuses the C++ body, closing brace included, with `var` locals.
            jsRoutines += "function P" + n + "(a) {\n  var b, c;\n" + cBody;
            vbRoutines += "Sub P" + n +
                          "(a As Integer)\n"
                          "  Dim b As Integer, c As Integer\n"
                          "  b = a * " +
                          ms + " + " + n +
                          "\n"
                          "  c = b Mod 7\n"
                          "  If c > 3 Then\n    total = total + b\n  Else\n"
                          "    total = total + c\n  End If\n"
                          "  For c = 1 To 3\n    total = total + c\n  Next\n"
                          "  While total > 1000\n    total = total - 997\n  Wend\n"
                          "End Sub\n";
            pasCalls += "  P" + n + "(total);\n";
            luaCalls += "P" + n + "(total)\n";
            cCalls += "  P" + n + "(total);\n";
            vbCalls += "P" + n + "(total)\n";
            pasLines += 10;
            // Runs P with a = total. The for loop adds 1 + 2 + 3 after the if, and the while loop
            // brings total back to 1000 or less. From total 0: k = 0 gives 6, k = 1 gives b = 13,
            // so 6 + 13 + 6 = 25; k = 2 gives b = 77, c = 0, so 31; and F3 then gives 34.
            const int64_t b = total * m + k;
            const int64_t c = b % 7;
            total += c > 3 ? b : c;
            total += 1 + 2 + 3;
            while (total > 1000) total -= 997;
        }
    }
    g.Pascal =
        "var total: Integer;\n" + pasRoutines + "begin\n  total := 0;\n" + pasCalls + "end.\n";
    g.Lua = "total = 0\n" + luaRoutines + luaCalls;
    g.Cpp =
        "#language C++Script\nint total;\n" + cppRoutines + "{\n  total = 0;\n" + cCalls + "}\n";
    // JScript shares the C++ call lines and runs them at top level without a block.
    g.Js = "#language JScript\nvar total;\n" + jsRoutines + "total = 0;\n" + cCalls;
    g.Basic =
        "#language BasicScript\nDim total As Integer\n" + vbRoutines + "total = 0\n" + vbCalls;
    // Counted by newlines, so each count includes the header and footer lines.
    g.PascalLines = static_cast<int>(std::count(g.Pascal.begin(), g.Pascal.end(), '\n'));
    g.LuaLines = static_cast<int>(std::count(g.Lua.begin(), g.Lua.end(), '\n'));
    g.Total = total;
    return g;
}

} // namespace pt::peer
