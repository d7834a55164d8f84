/*
 * Gives a second Lua side that keeps rows as plain vectors of items instead of the plug-in's list
 * class. Texts are reference-counted malloc blocks, and names are interned in a TPlainNames table
 * so they compare by pointer. ToPlain converts a host list once. ProcessPacket then copies each
 * row into row_, runs the compiled chunk, and moves kept rows into output_. The host functions
 * reach the module through their Lua upvalue and work on row_ (Get, Set, Delete) or stored_ (Push,
 * Pop). Every copy of a text value needs AddRef, and every dropped copy needs Release.
 */
#include "PlainRows.h"

#include "LuaModule.h"
#include "common/noxParamLst.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace pt::peer {

namespace {

// A single malloc holds the header, the bytes and a trailing NUL. The text starts with one
// reference, which the caller owns.
TPlainText* NewText(std::string_view s) {
    auto* t = static_cast<TPlainText*>(std::malloc(offsetof(TPlainText, Data) + s.size() + 1));
    if (!t) throw std::bad_alloc();
    t->Refs = 1;
    t->Len = static_cast<uint32_t>(s.size());
    std::memcpy(t->Data, s.data(), s.size());
    t->Data[s.size()] = 0;
    return t;
}

void AddRef(const TPlainValue& v) noexcept {
    if (v.Kind == PT_VAR_OLESTR && v.S) ++v.S->Refs;
}

// Kind is set to Empty after releasing, so a second Release of the same value does nothing.
void Release(TPlainValue& v) noexcept {
    if (v.Kind == PT_VAR_OLESTR && v.S && --v.S->Refs == 0) std::free(v.S);
    v.Kind = PT_VAR_EMPTY;
}

void ReleaseAll(std::vector<TPlainItem>& items) noexcept {
    for (TPlainItem& it : items) Release(it.Value);
    items.clear();
}

// Names match without regard to ASCII case.
bool SameName(const TPlainText* name, const char* s, size_t len) noexcept {
    // Only A–Z are folded, so "Temp" matches "TEMP" but other bytes must be equal.
    if (name->Len != len) return false;
    for (size_t k = 0; k < len; ++k) {
        char a = name->Data[k], b = s[k];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// Linear scan that returns the first match, or -1 when none.
int Find(const std::vector<TPlainItem>& items, const char* s, size_t len) noexcept {
    for (size_t i = 0; i < items.size(); ++i)
        if (SameName(items[i].Name, s, len)) return static_cast<int>(i);
    return -1;
}

// The Lua value at `index`; false for kinds that have none (tables, functions...).
bool FromLua(lua_State* L, int index, TPlainValue& out) {
    // An integer in int32 range becomes Integer, and a wider one becomes Int64 (2147483648, for
    // example). A string gets a new text with one reference, owned by `out`. Other kinds return
    // false and leave `out` untouched.
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        out.Kind = PT_VAR_EMPTY;
        return true;
    case LUA_TBOOLEAN:
        out.Kind = PT_VAR_BOOLEAN;
        out.B = lua_toboolean(L, index) != 0;
        return true;
    case LUA_TNUMBER:
        // Lua 5.4 keeps 3 and 3.0 apart, so 3.0 arrives as a Double.
        if (lua_isinteger(L, index)) {
            const lua_Integer i = lua_tointeger(L, index);
            out.Kind =
                i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()
                    ? PT_VAR_INTEGER
                    : PT_VAR_INT64;
            out.I = i;
        } else {
            out.Kind = PT_VAR_DOUBLE;
            out.D = lua_tonumber(L, index);
        }
        return true;
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        out.Kind = PT_VAR_OLESTR;
        out.S = NewText({s, len});
        return true;
    }
    default:
        return false;
    }
}

// Empty and Null both become nil, and a null text becomes "".
void Push(lua_State* L, const TPlainValue& v) {
    switch (v.Kind) {
    case PT_VAR_BOOLEAN:
        lua_pushboolean(L, v.B);
        break;
    case PT_VAR_INTEGER:
    case PT_VAR_INT64:
        lua_pushinteger(L, static_cast<lua_Integer>(v.I));
        break;
    case PT_VAR_DOUBLE:
        lua_pushnumber(L, static_cast<lua_Number>(v.D));
        break;
    case PT_VAR_OLESTR:
        if (v.S)
            lua_pushlstring(L, v.S->Data, v.S->Len);
        else
            lua_pushliteral(L, "");
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

// The text of a value as the lists' checksum writes it (BoundaryText).
std::string ValueText(const TPlainValue& v) {
    // Non-text kinds are passed through a PtValue, so BoundaryText formats them the same way
    // Checksum does for lists.
    PtValue raw{};
    switch (v.Kind) {
    case PT_VAR_OLESTR:
        return v.S ? std::string(v.S->View()) : std::string();
    case PT_VAR_INTEGER:
        // Integer kind is only set for values in int32 range, so the narrowing cast keeps the
        // value.
        pt_value_set_int(&raw, static_cast<int32_t>(v.I));
        break;
    case PT_VAR_INT64:
        pt_value_set_int64(&raw, v.I);
        break;
    case PT_VAR_DOUBLE:
        pt_value_set_double(&raw, v.D);
        break;
    case PT_VAR_BOOLEAN:
        pt_value_set_bool(&raw, v.B);
        break;
    default:
        return {};
    }
    return BoundaryText(raw);
}

} // namespace

// Interned names live until the table is destroyed, so no item may point at one after that.
TPlainNames::~TPlainNames() {
    for (TPlainText* t : names_) std::free(t);
}

// Linear search by exact bytes (case-sensitive, unlike SameName), so equal text always gives the
// same pointer.
const TPlainText* TPlainNames::Intern(std::string_view name) {
    for (TPlainText* t : names_)
        if (t->View() == name) return t;
    names_.push_back(NewText(name));
    return names_.back();
}

TPlainPacket::~TPlainPacket() {
    ReleaseAll(Items);
}

// Throws on a kind outside the listed ones. Items already pushed are then released by the packet's
// destructor. Both text kinds become one owned text per item.
TPlainPacket ToPlain(const PtParamsList* list, TPlainNames& names) {
    TPlainPacket p;
    for (int32_t i = 0; i < list->Count; ++i) {
        const PtParamsListItem* it = list->Items[i];
        TPlainItem item{names.Intern({it->Name ? it->Name : "", pt_str_bytes(it->Name)}), {}};
        const PtValue& v = it->Value;
        switch (v.vt) {
        case PT_VAR_NULL:
        case PT_VAR_EMPTY:
            item.Value.Kind = v.vt;
            break;
        case PT_VAR_INTEGER:
            item.Value.Kind = PT_VAR_INTEGER;
            item.Value.I = v.u.i32;
            break;
        case PT_VAR_INT64:
            item.Value.Kind = PT_VAR_INT64;
            item.Value.I = v.u.i64;
            break;
        case PT_VAR_DOUBLE:
            item.Value.Kind = PT_VAR_DOUBLE;
            item.Value.D = v.u.f64;
            break;
        case PT_VAR_BOOLEAN:
            item.Value.Kind = PT_VAR_BOOLEAN;
            item.Value.B = v.u.boolean != 0;
            break;
        case PT_VAR_OLESTR:
        case PT_VAR_STRING:
            item.Value.Kind = PT_VAR_OLESTR;
            item.Value.S = NewText(BoundaryText(v));
            break;
        default:
            throw std::runtime_error("plain rows: a value kind the workloads do not use");
        }
        p.Items.push_back(item);
    }
    return p;
}

// If compiling fails, chunkRef_ is -1 and the message is in error_. A failed state allocation
// throws.
TPlainLuaModule::TPlainLuaModule(const std::string& chunk, const std::string& chunkName) {
    L_ = luaL_newstate();
    if (!L_) throw std::bad_alloc();
    luaL_openlibs(L_);
    marker_ = names_.Marker();
    chunkRef_ =
        LoadHostChunk(L_, this,
                      {&TPlainLuaModule::SetVariable, &TPlainLuaModule::GetVariable,
                       &TPlainLuaModule::PushVariable, &TPlainLuaModule::PopVariable,
                       &TPlainLuaModule::DeleteVariable, &TPlainLuaModule::DiscardDataPacket},
                      chunk, chunkName, error_);
}

// Lua is closed before the vectors' texts are released.
TPlainLuaModule::~TPlainLuaModule() {
    lua_close(L_);
    ReleaseAll(row_);
    ReleaseAll(stored_);
    ReleaseAll(output_);
}

// Upvalue 1 is the module pointer that LoadHostChunk received as `side`.
TPlainLuaModule& TPlainLuaModule::Self(lua_State* L) {
    return *static_cast<TPlainLuaModule*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Direct-mapped cache keyed by the address of the Lua string. A hit needs both the same address
// and the same text, so a reused address with other text is interned again and overwrites the
// slot.
const TPlainText* TPlainLuaModule::NameOf(const char* s, size_t len) {
    TNameCache& c = nameCache_[(reinterpret_cast<uintptr_t>(s) >> 4) % std::size(nameCache_)];
    if (c.Lua == s && c.Name->View() == std::string_view(s, len)) return c.Name;
    c.Lua = s;
    c.Name = names_.Intern({s, len});
    return c.Name;
}

// A name that is not a string, or is not found, gives nil. A found text is pushed as a new Lua
// string.
int TPlainLuaModule::GetFrom(lua_State* L, std::vector<TPlainItem>& list) {
    size_t len = 0;
    const char* s = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
    const int i = s ? Find(list, s, len) : -1;
    if (i < 0)
        lua_pushnil(L);
    else
        Push(L, list[static_cast<size_t>(i)].Value);
    return 1;
}

// Nothing happens for a name that is not a string or a value with no plain kind. The first match
// gets its old value released and the new one stored; otherwise an item is appended. If allocation
// throws, the new value's text is released and the call returns normally.
int TPlainLuaModule::SetIn(lua_State* L, std::vector<TPlainItem>& list) {
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    TPlainValue value;
    // No exception may cross Lua's longjmp frames: a failure drops the call.
    try {
        if (!FromLua(L, 2, value)) return 0;
        const int i = Find(list, s, len);
        if (i >= 0) {
            Release(list[static_cast<size_t>(i)].Value);
            list[static_cast<size_t>(i)].Value = value;
        } else {
            list.push_back({Self(L).NameOf(s, len), value});
        }
    } catch (...) {
        Release(value);
    }
    return 0;
}

int TPlainLuaModule::GetVariable(lua_State* L) {
    return GetFrom(L, Self(L).row_);
}

int TPlainLuaModule::SetVariable(lua_State* L) {
    return SetIn(L, Self(L).row_);
}

// Pop reads stored_ without removing anything, and Push overwrites the first match in place.
int TPlainLuaModule::PopVariable(lua_State* L) {
    return GetFrom(L, Self(L).stored_);
}

int TPlainLuaModule::PushVariable(lua_State* L) {
    return SetIn(L, Self(L).stored_);
}

// Removes only the first match, and the items after it shift down.
int TPlainLuaModule::DeleteVariable(lua_State* L) {
    std::vector<TPlainItem>& row = Self(L).row_;
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    const int i = Find(row, s, len);
    if (i >= 0) {
        Release(row[static_cast<size_t>(i)].Value);
        row.erase(row.begin() + i);
    }
    return 0;
}

// ProcessPacket resets this flag before each row and reads it after the chunk returns.
int TPlainLuaModule::DiscardDataPacket(lua_State* L) {
    Self(L).discardRow_ = true;
    return 0;
}

void TPlainLuaModule::ProcessPacket(const TPlainPacket& input) {
    error_.clear();
    ReleaseAll(output_);
    if (!Compiled()) return;
    const std::vector<TPlainItem>& in = input.Items;
    size_t i = 0;
    while (i < in.size()) {
        // Freeing at the start of each row also frees a discarded row's items, including any the
        // chunk appended.
        ReleaseAll(row_);
        for (; i < in.size() && in[i].Name != marker_; ++i) {
            // The row shares the input's text, so one more reference is taken and the packet keeps
            // its own.
            AddRef(in[i].Value);
            row_.push_back(in[i]);
        }
        // Items after the last marker still form a row.
        if (i < in.size()) ++i; // the marker
        // Consecutive markers make an empty row, and the chunk does not run for it.
        if (row_.empty()) continue;
        discardRow_ = false;
        lua_rawgeti(L_, LUA_REGISTRYINDEX, chunkRef_);
        // On error, rows already moved stay in output_, and the failing row stays in row_ until
        // the next packet or destruction.
        if (lua_pcall(L_, 0, 0, 0) != LUA_OK) {
            // lua_tostring returns null for an error object that is neither a string nor a number.
            error_ = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error object";
            lua_pop(L_, 1);
            return;
        }
        if (discardRow_) continue;
        // The row's items move to the output; the row is left empty without releasing them.
        output_.insert(output_.end(), row_.begin(), row_.end());
        row_.clear();
        TPlainItem m{marker_, {}};
        m.Value.Kind = PT_VAR_NULL;
        output_.push_back(m);
    }
}

// Applies the same FNV-1a steps as Checksum over output_, with ValueText in place of BoundaryText.
uint64_t TPlainLuaModule::OutputChecksum() const {
    uint64_t h = 1469598103934665603ull;
    auto bytes = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t k = 0; k < n; ++k) {
            h ^= b[k];
            h *= 1099511628211ull;
        }
    };
    for (const TPlainItem& it : output_) {
        bytes(it.Name->Data, it.Name->Len);
        bytes("=", 1);
        bytes(&it.Value.Kind, sizeof it.Value.Kind);
        const std::string text = ValueText(it.Value);
        bytes(text.data(), text.size());
        bytes(";", 1);
    }
    return h;
}

} // namespace pt::peer
