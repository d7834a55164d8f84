// The Lua 5.4 side of the peer comparison: a module object that runs one compiled Lua chunk on
// every row of a packet, the way the plug-in runs its script. It has the plug-in's row loop
// over the plug-in's own list class, with the same list operations (the row's items copied
// into the current-row list from an item pool, the chunk executed, the row's items moved to
// the output unless discarded, the lists keeping their item arrays, the output cleared per
// packet), and the host functions GetVariable, SetVariable, DeleteVariable, PushVariable,
// PopVariable and DiscardDataPacket as C functions with the plug-in's semantics:
//   - names match without regard to ASCII case, first match;
//   - Get/Pop of a missing name give nil (the plug-in's Empty);
//   - Push replaces the stored value of that name (no stack), Pop leaves it stored;
//   - Set appends a missing name at the end of the row; Delete removes the first match;
//   - a failure inside a host function is dropped: the chunk goes on, the result is nil.
// Values cross as Lua nil (Empty, Null), boolean, integer (32-bit when it fits, else 64-bit),
// number (Double) and string (text; stored as a wide string like every list text).
// One object is used by one thread at a time; two objects share nothing.
#pragma once

#include "common/noxParamLst.h"

#include <memory>
#include <string>
#include <unordered_map>

struct lua_State;

namespace pt::peer {

// The six host functions of a Lua side (each called with the side as its upvalue).
struct TLuaHostFunctions {
    int (*SetVariable)(lua_State*);
    int (*GetVariable)(lua_State*);
    int (*PushVariable)(lua_State*);
    int (*PopVariable)(lua_State*);
    int (*DeleteVariable)(lua_State*);
    int (*DiscardDataPacket)(lua_State*);
};
// Makes the host functions globals of L, closures over `side`, and compiles `chunk`: the
// chunk's registry reference, or -1 with the compile error in `error`.
int LoadHostChunk(lua_State* L, void* side, const TLuaHostFunctions& functions,
                  const std::string& chunk, const std::string& chunkName, std::string& error);

class TLuaModule {
public:
    // Compiles `chunk` (luaL_loadbuffer); Compiled() tells whether that worked.
    TLuaModule(const std::string& chunk, const std::string& chunkName);
    ~TLuaModule();
    TLuaModule(const TLuaModule&) = delete;
    TLuaModule& operator=(const TLuaModule&) = delete;

    bool Compiled() const noexcept { return chunkRef_ >= 0; }
    // The compile error, or the run-time error of the last packet ("" when none).
    const std::string& Error() const noexcept { return error_; }

    // Runs the chunk on every row of `input`; a run-time error ends the packet's row loop
    // (rows done so far stay in the output) and is kept in Error().
    void ProcessPacket(const PtParamsList* input);
    // The rows of the last packet, each closed by a marker; valid until the next packet.
    const TnoxParamsList* Output() const noexcept { return output_; }

    lua_State* State() const noexcept { return L_; }

private:
    static int GetVariable(lua_State* L);
    static int SetVariable(lua_State* L);
    static int DeleteVariable(lua_State* L);
    static int PushVariable(lua_State* L);
    static int PopVariable(lua_State* L);
    static int DiscardDataPacket(lua_State* L);
    static TLuaModule& Self(lua_State* L);

    void RunRows(const TnoxParamsList& input);
    // The name argument at `index` as a counted boundary string that new items may share (the
    // plug-in shares the script's own name text); null when the argument is no text.
    char* SharedName(lua_State* L, int index);
    static int SetIn(lua_State* L, TnoxParamsList*(TLuaModule::*list));

    lua_State* L_ = nullptr;
    int chunkRef_ = -1;
    std::string error_;
    TnoxParamsList* currentRow_ = nullptr;
    TnoxParamsList* storedValues_ = nullptr;
    TnoxParamsList* output_ = nullptr;
    bool discardRow_ = false;
    // Like the plug-in without a host window: a discarded row is not logged (nothing could
    // receive the line).
    TnoxItemPool pool_;
    TnoxNameCache nameKeys_;
    TnoxParamsList::TRowMarker marker_;
    // Name texts by the address of Lua's (interned) string; the text is compared on every
    // hit, so a collected string whose address is reused cannot give a wrong name.
    std::unordered_map<const char*, char*> names_;
};

} // namespace pt::peer
