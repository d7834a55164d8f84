/*
 * Runs a Lua chunk once per row of a parameter list and collects the rows it keeps. The
 * constructor opens a Lua state, registers six host functions as closures that carry the module's
 * address, and stores the compiled chunk in the registry; a compile error goes into error_ instead
 * of being thrown. ProcessPacket copies each input row into currentRow_, calls the chunk, and
 * moves the row into output_ unless the chunk called DiscardDataPacket. GetVariable, SetVariable
 * and DeleteVariable work on the current row, while PopVariable and PushVariable work on
 * storedValues_, which ProcessPacket does not clear between packets. Names given to the setters
 * are cached in names_ for reuse.
 */
#include "LuaModule.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace pt::peer {

namespace {

// Host functions never raise into Lua: Lua unwinds with longjmp, which must not cross C++
// frames that own objects. Every list operation runs inside Guard, which drops exceptions
// as the plug-in's handler does.
template <class F> bool Guard(F&& f) noexcept {
    // Every caller here ignores the result, so a throwing list operation simply has no effect.
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

// The argument at `index` as a name; false when it has no text reading (the plug-in's
// conversion of the name fails then, and the call does nothing).
bool NameArg(lua_State* L, int index, std::string_view& name) {
    const int type = lua_type(L, index);
    // Numbers are accepted because lua_tolstring converts them, replacing the number on the stack
    // with its string; the view stays valid only while that value remains on the stack during the
    // call.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    name = {s, len};
    return true;
}

// The Lua value at `index` as a script value; false for kinds that have none (tables,
// functions, ...).
bool ToVariant(lua_State* L, int index, Variant& out) {
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        out = Variant();
        return true;
    case LUA_TBOOLEAN:
        out = Variant(lua_toboolean(L, index) != 0);
        return true;
    case LUA_TNUMBER:
        // Lua integers inside the int32 range become 32-bit values; 3000000000, for example,
        // exceeds it and becomes 64-bit.
        if (lua_isinteger(L, index)) {
            const lua_Integer i = lua_tointeger(L, index);
            if (i >= std::numeric_limits<int32_t>::min() &&
                i <= std::numeric_limits<int32_t>::max())
                out = Variant(static_cast<int32_t>(i));
            else
                out = Variant(static_cast<int64_t>(i));
        } else {
            out = Variant(static_cast<double>(lua_tonumber(L, index)));
        }
        return true;
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        out = Variant(std::string_view(s, len));
        return true;
    }
    default:
        return false;
    }
}

// What a value pushes into Lua; the text (if any) is converted before any Lua call.
struct TLuaValue {
    enum { kNil, kBool, kInt, kNumber, kText } kind = kNil;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    std::string text;
};

// Called inside Guard; if the conversion throws, the caller's TLuaValue stays kNil and nil is
// pushed.
TLuaValue FromVariant(const Variant& v) {
    TLuaValue r;
    switch (v.Kind()) {
    case varBoolean:
        r.kind = TLuaValue::kBool;
        r.b = v.ToBool();
        break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        r.kind = TLuaValue::kInt;
        r.i = v.ToInt64();
        break;
    case varSingle:
    case varDouble:
    case varCurrency:
    // Currency and date values reach Lua as plain numbers and lose their kind.
    case varDate:
        r.kind = TLuaValue::kNumber;
        r.d = v.ToDouble();
        break;
    case varString:
    case varOleStr:
        r.kind = TLuaValue::kText;
        r.text = v.ToStr();
        break;
    default: // Empty, Null, arrays: nil
        break;
    }
    return r;
}

void Push(lua_State* L, const TLuaValue& v) {
    switch (v.kind) {
    case TLuaValue::kBool:
        lua_pushboolean(L, v.b);
        break;
    case TLuaValue::kInt:
        lua_pushinteger(L, static_cast<lua_Integer>(v.i));
        break;
    case TLuaValue::kNumber:
        lua_pushnumber(L, static_cast<lua_Number>(v.d));
        break;
    case TLuaValue::kText:
        lua_pushlstring(L, v.text.data(), v.text.size());
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

// Get/Pop: a copy of the first matching value of `list`; nil when none.
int GetFrom(lua_State* L, TnoxParamsList* list) {
    std::string_view name;
    TLuaValue value;
    // A missing list, or an argument with no text reading, skips the lookup and leaves nil to
    // push; one result is returned either way.
    if (list && NameArg(L, 1, name)) Guard([&] { value = FromVariant(list->GetValue(name)); });
    Push(L, value);
    return 1;
}

} // namespace

char* TLuaModule::SharedName(lua_State* L, int index) {
    std::string_view name;
    if (!NameArg(L, index, name)) return nullptr;
    // The cached string is kept only when its length and bytes equal the name; otherwise it is
    // released and replaced by a new one.
    char*& shared = names_[name.data()];
    if (!shared || pt_str_bytes(shared) != name.size() ||
        std::memcmp(shared, name.data(), name.size()) != 0) {
        pt_str_release(shared);
        shared = pt_str_new(name.data(), static_cast<uint32_t>(name.size()));
    }
    return shared;
}

// Set/Push: the first matching item of the list gets the value, or it is appended.
int TLuaModule::SetIn(lua_State* L, TnoxParamsList*(TLuaModule::*list)) {
    // The member pointer picks currentRow_ or storedValues_, so SetVariable and PushVariable share
    // this body.
    TLuaModule& self = Self(L);
    TnoxParamsList* target = self.*list;
    Variant value;
    // A missing list, or a value kind with no script form such as a table, sets nothing; no
    // results are returned in any case.
    if (!target || !ToVariant(L, 2, value)) return 0;
    Guard([&] {
        if (char* name = self.SharedName(L, 1))
            target->SetValueShared(name, value, self.pool_, self.nameKeys_);
    });
    return 0;
}

int LoadHostChunk(lua_State* L, void* side, const TLuaHostFunctions& functions,
                  const std::string& chunk, const std::string& chunkName, std::string& error) {
    // Each host function becomes a closure with `side` as upvalue 1, which Self reads back.
    const struct {
        const char* name;
        lua_CFunction fn;
    } globals[] = {
        {"SetVariable", functions.SetVariable},
        {"GetVariable", functions.GetVariable},
        {"PushVariable", functions.PushVariable},
        {"PopVariable", functions.PopVariable},
        {"DeleteVariable", functions.DeleteVariable},
        {"DiscardDataPacket", functions.DiscardDataPacket},
    };
    for (const auto& g : globals) {
        lua_pushlightuserdata(L, side);
        lua_pushcclosure(L, g.fn, 1);
        lua_setglobal(L, g.name);
    }
    // Lua shows a chunk name that starts with '=' exactly as given in its messages.
    const std::string name = "=" + chunkName;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) != LUA_OK) {
        // On a compile error the message is copied before the pop, because the string is only
        // valid while it stays on the stack; -1 is returned.
        error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return -1;
    }
    // luaL_ref pops the compiled function and returns a registry key for it.
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

TLuaModule::TLuaModule(const std::string& chunk, const std::string& chunkName) {
    L_ = luaL_newstate();
    if (!L_) throw std::bad_alloc();
    luaL_openlibs(L_);
    currentRow_ = TnoxParamsList::Create();
    storedValues_ = TnoxParamsList::Create();
    output_ = TnoxParamsList::CreateRows();
    marker_ = TnoxParamsList::NewRowMarker();

    chunkRef_ = LoadHostChunk(L_, this,
                              {&TLuaModule::SetVariable, &TLuaModule::GetVariable,
                               &TLuaModule::PushVariable, &TLuaModule::PopVariable,
                               &TLuaModule::DeleteVariable, &TLuaModule::DiscardDataPacket},
                              chunk, chunkName, error_);
}

TLuaModule::~TLuaModule() {
    lua_close(L_);
    TnoxParamsList::Destroy(currentRow_);
    TnoxParamsList::Destroy(storedValues_);
    TnoxParamsList::Destroy(output_);
    TnoxParamsList::ReleaseRowMarker(marker_);
    for (auto& entry : names_) pt_str_release(entry.second);
}

TLuaModule& TLuaModule::Self(lua_State* L) {
    // Upvalue 1 is the light userdata that LoadHostChunk pushed for every host function.
    return *static_cast<TLuaModule*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int TLuaModule::GetVariable(lua_State* L) {
    return GetFrom(L, Self(L).currentRow_);
}

int TLuaModule::SetVariable(lua_State* L) {
    return SetIn(L, &TLuaModule::currentRow_);
}

int TLuaModule::PopVariable(lua_State* L) {
    return GetFrom(L, Self(L).storedValues_);
}

int TLuaModule::PushVariable(lua_State* L) {
    return SetIn(L, &TLuaModule::storedValues_);
}

int TLuaModule::DeleteVariable(lua_State* L) {
    TLuaModule& self = Self(L);
    TnoxParamsList* row = self.currentRow_;
    std::string_view name;
    // Only the first item with the name is removed; no match, or no usable name, leaves the row
    // unchanged.
    if (row && NameArg(L, 1, name))
        Guard([&] {
            const int32_t i = row->IndexOf(name);
            if (i >= 0) row->Delete(i, &self.pool_);
        });
    return 0;
}

int TLuaModule::DiscardDataPacket(lua_State* L) {
    // RunRows resets this flag before each row and reads it after the chunk returns.
    Self(L).discardRow_ = true;
    return 0;
}

void TLuaModule::ProcessPacket(const PtParamsList* input) {
    // error_ and output_ are emptied first, so an uncompiled module or a null input yields no
    // rows; if the chunk fails partway, rows already moved stay in output_ next to the message.
    error_.clear();
    output_->ClearKeepingCapacity(&pool_);
    if (!Compiled() || !input) return;
    try {
        RunRows(*TnoxParamsList::Checked(input));
    } catch (const std::exception& e) {
        error_ = e.what();
    }
}

void TLuaModule::RunRows(const TnoxParamsList& input) {
    TnoxParamsList& row = *currentRow_;
    const int32_t count = input.GetCount();
    int32_t i = 0;
    while (i < count) {
        row.ClearKeepingCapacity(&pool_);
        // AppendRowCopy copies one row starting at i and returns where the next row begins; an
        // empty row is dropped without running the chunk.
        i = row.AppendRowCopy(input, i, &pool_);
        if (row.Empty()) continue;
        discardRow_ = false;
        // For each row, the chunk is pushed from the registry and called with no arguments and no
        // results.
        lua_rawgeti(L_, LUA_REGISTRYINDEX, chunkRef_);
        if (lua_pcall(L_, 0, 0, 0) != LUA_OK) {
            // lua_tostring gives null for an error value that is neither a string nor a number,
            // hence the fallback text.
            std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error object";
            lua_pop(L_, 1);
            // The exception ends the packet, and ProcessPacket catches it into error_.
            throw std::runtime_error(message);
        }
        // Kept rows move into output_; the next pass clears currentRow_ before copying again.
        if (!discardRow_) output_->MoveRowFrom(row, marker_, &pool_);
    }
}

} // namespace pt::peer
