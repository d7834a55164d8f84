// The third side of the row workloads: Lua 5.4 over a plain C row model, the cost a host
// would pay with no parameter lists at all. A row is an array of {name, tagged value}; names
// are texts shared by every row that uses them (a module-wide table owns them) and matched
// without regard to ASCII case, first match; text values are counted (single-threaded, so the
// counts are plain integers). The host functions are C functions with the plug-in's semantics
// (see LuaModule.h), over these arrays:
//   - the row loop copies a row's items into the current row (a value copy is 16 bytes, and
//     one count increment for a text), runs the chunk, and appends kept rows to the output,
//     each followed by a marker item;
//   - the arrays keep their capacity from row to row and packet to packet.
// The input packets are converted from the host's lists once, before timing; the output's
// checksum is the one of PeerWorkloads.h over the same names, kind codes and value texts.
// One object is used by one thread at a time.
#pragma once

#include <pipetask/pt_helpers.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace pt::peer {

// A counted text (names and text values).
struct TPlainText {
    int32_t Refs;
    uint32_t Len;
    char Data[1];
    std::string_view View() const noexcept { return {Data, Len}; }
};

// Kind codes are the boundary's (PT_VAR_INTEGER, PT_VAR_DOUBLE, PT_VAR_OLESTR for text...),
// so that checksums agree with the lists' ones.
struct TPlainValue {
    uint16_t Kind = PT_VAR_EMPTY;
    union {
        int64_t I;
        double D;
        bool B;
        TPlainText* S;
    };
    TPlainValue() : I(0) {}
};
static_assert(sizeof(TPlainValue) == 16, "a plain value is 16 bytes, as a list value");

struct TPlainItem {
    const TPlainText* Name; // owned by the names table
    TPlainValue Value;
};

// The names of a side, each text made once and kept until the table goes.
class TPlainNames {
public:
    TPlainNames() = default;
    TPlainNames(const TPlainNames&) = delete;
    TPlainNames& operator=(const TPlainNames&) = delete;
    ~TPlainNames();
    const TPlainText* Intern(std::string_view name);
    const TPlainText* Marker() { return Intern(PT_NEW_ROW); }

private:
    std::vector<TPlainText*> names_;
};

// A packet as a plain array: rows of items, each row followed by a marker item.
struct TPlainPacket {
    std::vector<TPlainItem> Items;
    TPlainPacket() = default;
    TPlainPacket(const TPlainPacket&) = delete;
    TPlainPacket& operator=(const TPlainPacket&) = delete;
    TPlainPacket(TPlainPacket&&) = default;
    ~TPlainPacket();
};
// The host's list as a plain packet; names go into `names`.
TPlainPacket ToPlain(const PtParamsList* list, TPlainNames& names);

class TPlainLuaModule {
public:
    TPlainLuaModule(const std::string& chunk, const std::string& chunkName);
    ~TPlainLuaModule();
    TPlainLuaModule(const TPlainLuaModule&) = delete;
    TPlainLuaModule& operator=(const TPlainLuaModule&) = delete;

    bool Compiled() const noexcept { return chunkRef_ >= 0; }
    const std::string& Error() const noexcept { return error_; }
    TPlainNames& Names() noexcept { return names_; }

    // Runs the chunk on every row of `input`; a run-time error ends the row loop and is kept
    // in Error().
    void ProcessPacket(const TPlainPacket& input);
    // The checksum of the last packet's output rows (PeerWorkloads.h's Checksum).
    uint64_t OutputChecksum() const;

private:
    static int GetVariable(lua_State* L);
    static int SetVariable(lua_State* L);
    static int DeleteVariable(lua_State* L);
    static int PushVariable(lua_State* L);
    static int PopVariable(lua_State* L);
    static int DiscardDataPacket(lua_State* L);
    static TPlainLuaModule& Self(lua_State* L);
    static int GetFrom(lua_State* L, std::vector<TPlainItem>& list);
    static int SetIn(lua_State* L, std::vector<TPlainItem>& list);
    // The name at `index` as a text of the names table, remembered by the address of Lua's
    // string (a hit is checked against the text).
    const TPlainText* NameOf(const char* s, size_t len);

    lua_State* L_ = nullptr;
    int chunkRef_ = -1;
    std::string error_;
    TPlainNames names_;
    const TPlainText* marker_ = nullptr;
    std::vector<TPlainItem> row_, stored_, output_;
    bool discardRow_ = false;
    struct TNameCache {
        const char* Lua = nullptr;
        const TPlainText* Name = nullptr;
    };
    TNameCache nameCache_[64];
};

} // namespace pt::peer
