/*
 * Loads and saves component properties to a registry key or an INI file, driven by the entry lines
 * of the Components list. LoadProperties and SaveProperties call Run, which picks one Store (an
 * INI section when an INI file is named and either saving or the file exists, else the first
 * registry root whose base key opens) and feeds each entry line to ProcessEntry. ProcessEntry
 * parses the line, has the store select the entry's location, resolves the property path, lets
 * BeforeProcessItem adjust the entry, then loads or saves it, through the SetValue and GetValue
 * events for paths that resolve to no object, or through custom handlers registered under a
 * lower-cased name. Texts pass through EncodeStoredText and DecodeStoredText, and a registry value
 * that fails is deleted.
 */
#include "settings/TWregistry.h"
#include "value/TextUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "value/FormatSettings.h"
#include "platform/IniFiles.h"
#include "platform/NamedLock.h"
#include "platform/Registry.h"

namespace pt {

namespace {

// ---- values moving through an entry -------------------------------------------------------
// Values are Variants: integers, floats and texts as read from the store, Null for "[[Null]]",
// Empty for "no value".

bool Missing(const Variant& v) noexcept {
    // Both Empty and Null count as no value: saving either deletes the stored value.
    return v.IsEmpty() || v.IsNull();
}

bool IsTextKind(TTypeKind k) noexcept {
    return k == tkChar || k == tkString || k == tkWChar || k == tkLString || k == tkWString ||
           k == tkUString;
}

// ---- custom property handlers -------------------------------------------------------------

struct CustomPropRegistry {
    // Held only while the entry list is read or extended.
    std::mutex lock;
    // Several factories may share one lower-cased name; they keep registration order.
    std::vector<std::pair<std::string, TWregCustomPropFactory>> entries;
};

CustomPropRegistry& CustomProps() {
    // Built on first call, so it exists before any registration whatever the order of static
    // initialisation.
    static CustomPropRegistry registry;
    return registry;
}

// Any successful stat counts, a directory included.
bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// ---- texts -------------------------------------------------------------------------------

std::string EncodeStoredText(std::string_view text) {
    // first and last bound the text without its outer blanks; only blanks outside that range
    // become "+", and decoding turns every "+" back into a blank, so "  a+b " becomes "++a%2bb+"
    // and reads back unchanged.
    size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    // "%" is doubled and "+" escaped so decoding can tell them from escapes and encoded outer
    // blanks; bytes from 128 up pass unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += (i < first || i >= last) ? '+' : ' ';
        } else if (c == '%') {
            out += "%%";
        } else if (c == '+' || c < 32) {
            // NUL is escaped as well: stored texts end at a zero byte in the registry.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reverses EncodeStoredText: "%%" gives "%", "%" with two hex digits gives that byte, any other
// "%" stays literal and every "+" becomes a blank; "%%41" therefore decodes to "%41", not "%A".
std::string DecodeStoredText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            int h, l;
            if (i + 1 < text.size() && text[i + 1] == '%') {
                out += '%';
                ++i;
            } else if (i + 2 < text.size() && (h = HexDigit(text[i + 1])) >= 0 &&
                       (l = HexDigit(text[i + 2])) >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
            } else {
                out += '%';
            }
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

// Returns 0 for any text it cannot take whole (empty, stray characters, a second sign), so a bad
// stored value reads as zero; hex may start with "$", "x" or "0x" in either case.
int32_t StoredTextToInt(std::string_view text) noexcept {
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.starts_with("$") || t.starts_with("x") || t.starts_with("X")) {
        base = 16;
        t.remove_prefix(1);
    } else if (t.starts_with("0x") || t.starts_with("0X")) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return 0;
    uint64_t x = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), x, base);
    if (ec != std::errc() || p != t.data() + t.size()) return 0;
    // Hex allows all 32 bits, wraps into the signed range, and a minus negates the pattern:
    // "$FFFFFFFF" and "-$1" both give -1.
    if (base == 16) {
        if (x > 0xFFFFFFFFull) return 0;
        uint32_t u = static_cast<uint32_t>(x);
        return static_cast<int32_t>(negative ? 0u - u : u);
    }
    // Decimal must fit int32 after the sign: "2147483648" gives 0, "-2147483648" gives the
    // minimum.
    if (negative ? x > 2147483648ull : x > 2147483647ull) return 0;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(x)) : static_cast<int32_t>(x);
}

// A comma counts as the decimal point, so "1,5" reads as 1.5, but "1,234.5" fails and gives 0; a
// leading "+" is dropped because from_chars rejects it.
double StoredTextToFloat(std::string_view text) noexcept {
    std::string t(Trim(text));
    for (char& c : t)
        if (c == ',') c = '.';
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double x = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return 0;
    return x;
}

// Builds the dotted owner chain, cut short at the application: Button1 owned by Form1 owned by the
// application gives "Application.Form1.Button1"; with no application the outermost owner's name
// heads it.
std::string QualifiedComponentName(const TComponent* c, const TComponent* application) {
    if (!c) return {};
    if (application && c == application) return "Application";
    std::string name = c->Name();
    const TComponent* o = c->Owner();
    for (; o; o = o->Owner()) {
        if (application && o == application) return "Application." + name;
        name = o->Name() + "." + name;
    }
    return name;
}

// ---- custom property handlers ---------------------------------------------------------------

void RegisterCustomProp(std::string_view propName, TWregCustomPropFactory factory) {
    auto& r = CustomProps();
    std::lock_guard<std::mutex> g(r.lock);
    r.entries.emplace_back(LowerCaseAscii(propName), factory);
}

// Factories are copied under the lock and called after it is released, so a factory that registers
// another handler does not block on the mutex; each call returns fresh handlers in registration
// order.
std::vector<std::unique_ptr<TWregCustomProp>> CustomPropHandlers(std::string_view propName) {
    std::string key = LowerCaseAscii(propName);
    std::vector<TWregCustomPropFactory> factories;
    {
        auto& r = CustomProps();
        std::lock_guard<std::mutex> g(r.lock);
        for (auto& [name, f] : r.entries)
            if (name == key) factories.push_back(f);
    }
    std::vector<std::unique_ptr<TWregCustomProp>> out;
    for (auto f : factories) out.push_back(f());
    return out;
}

// ---- classes --------------------------------------------------------------------------------

namespace {
// Order follows TRegistryRoot with rrNone last; roots from rrNone up are skipped as unusable.
constexpr std::string_view kRootNames[] = {"rrHKEY_CLASSES_ROOT",   "rrHKEY_CURRENT_USER",
                                           "rrHKEY_LOCAL_MACHINE",  "rrHKEY_USERS",
                                           "rrHKEY_CURRENT_CONFIG", "rrNone"};

} // namespace

constinit const TEnumType RegistryRootType{"TRegistryRoot", kRootNames};

constinit const TClassInfo TProxyCodeCustomObject::ClassInfo{
    "TProxyCodeCustomObject", &TComponent::ClassInfo, {}};

namespace {
// Gives the property system a non-const pointer to the entry list; `o` must be a TWreg.
TObject* WregComponentsList(const TPersistent& o) {
    return const_cast<TStringList*>(&static_cast<const TWreg&>(o).Components());
}
} // namespace

constinit const TPropInfo TWreg::PublishedProps[] = {
    PublishedEnum<&TWreg::RegistryRoot>("RegistryRoot", RegistryRootType),
    PublishedEnum<&TWreg::SecondRegistryRoot>("SecondRegistryRoot", RegistryRootType),
    Published<tkString, &TWreg::RegistryPath>("RegistryPath"),
    Published<tkString, &TWreg::INIFile>("INIFile"),
    Published<tkString, &TWreg::INIFileSectionPrefix>("INIFileSectionPrefix"),
    TPropInfo{.Name = "Components", .Kind = tkClass, .GetObj = WregComponentsList},
    TPropInfo{.Name = "SetValue", .Kind = tkMethod},
    TPropInfo{.Name = "GetValue", .Kind = tkMethod},
    TPropInfo{.Name = "BeforeProcessItem", .Kind = tkMethod},
};
constinit const TClassInfo TWreg::ClassInfo{"TWreg", &TComponent::ClassInfo, TWreg::PublishedProps};

TWreg::TWreg(TComponent* owner) : TComponent(owner) {}

// ---- stores ---------------------------------------------------------------------------------

// One place where values live: a registry key below the chosen root, or an INI section.
class TWreg::Store {
public:
    virtual ~Store() = default;
    // Selects the location of an entry; false when it cannot be opened (the entry is skipped).
    virtual bool Select(const std::vector<std::string>& subKeys, bool save) = 0;
    virtual bool Exists(const std::string& name) = 0;
    virtual int32_t ReadInteger(const std::string& name) = 0;
    virtual double ReadFloat(const std::string& name) = 0;
    virtual std::string ReadString(const std::string& name) = 0;
    virtual void WriteInteger(const std::string& name, int32_t v) = 0;
    virtual void WriteFloat(const std::string& name, double v) = 0;
    virtual void WriteString(const std::string& name, const std::string& v) = 0;
    virtual void Delete(const std::string& name) = 0;
    virtual bool IsRegistry() const = 0;
};

class TWreg::RegStore : public TWreg::Store {
public:
    RegStore(TRegRootKey root, std::string basePath) : reg_(root), base_(std::move(basePath)) {}
    // Closes the previous entry's key before opening base\sub\keys with the save flag; a key that
    // does not open makes ProcessEntry skip the entry.
    bool Select(const std::vector<std::string>& subKeys, bool save) override {
        std::string key = base_;
        for (const auto& k : subKeys) key += "\\" + k;
        reg_.CloseKey();
        return reg_.OpenKey(key, save);
    }
    bool Exists(const std::string& name) override { return reg_.ValueExists(name); }
    int32_t ReadInteger(const std::string& name) override { return reg_.ReadInteger(name); }
    double ReadFloat(const std::string& name) override { return reg_.ReadFloat(name); }
    std::string ReadString(const std::string& name) override { return reg_.ReadString(name); }
    void WriteInteger(const std::string& name, int32_t v) override { reg_.WriteInteger(name, v); }
    void WriteFloat(const std::string& name, double v) override { reg_.WriteFloat(name, v); }
    void WriteString(const std::string& name, const std::string& v) override {
        reg_.WriteString(name, v);
    }
    void Delete(const std::string& name) override { reg_.DeleteValue(name); }
    bool IsRegistry() const override { return true; }

private:
    TRegistry reg_;
    std::string base_;
};

class TWreg::IniStore : public TWreg::Store {
public:
    IniStore(TIniFile& ini, std::string prefix) : ini_(ini), prefix_(std::move(prefix)) {}
    // Joins the sub-keys into a dotted section after the prefix, "Common" when there are none:
    // prefix "App" with keys "Main" and "Grid" gives "App.Main.Grid", no keys give "App.Common".
    // Backslashes inside the prefix or a key become dots too; never fails.
    bool Select(const std::vector<std::string>& subKeys, bool) override {
        std::string section;
        for (const auto& k : subKeys) section += (section.empty() ? "" : "\\") + k;
        if (section.empty()) section = "Common";
        if (!prefix_.empty()) section = prefix_ + "." + section;
        for (char& c : section)
            if (c == '\\') c = '.';
        section_ = std::move(section);
        return true;
    }
    bool Exists(const std::string& name) override { return ini_.ValueExists(section_, name); }
    // INI values are text; integers and floats are parsed here, and a missing or bad value reads
    // as 0.
    int32_t ReadInteger(const std::string& name) override {
        return StoredTextToInt(ini_.ReadString(section_, name, ""));
    }
    double ReadFloat(const std::string& name) override {
        return StoredTextToFloat(ini_.ReadString(section_, name, ""));
    }
    std::string ReadString(const std::string& name) override {
        return ini_.ReadString(section_, name, "");
    }
    void WriteInteger(const std::string& name, int32_t v) override {
        ini_.WriteString(section_, name, std::to_string(v));
    }
    // StoredTextToFloat takes a comma or a dot as decimal point, so the value reads back whichever
    // the format settings use.
    void WriteFloat(const std::string& name, double v) override {
        ini_.WriteString(section_, name, FloatToText(v, FormatSettings()));
    }
    void WriteString(const std::string& name, const std::string& v) override {
        ini_.WriteString(section_, name, v);
    }
    void Delete(const std::string& name) override { ini_.DeleteKey(section_, name); }
    bool IsRegistry() const override { return false; }

private:
    TIniFile& ini_;
    std::string prefix_;
    std::string section_;
};

// ---- operations -----------------------------------------------------------------------------

bool TWreg::LoadProperties(TPersistent* root) {
    return Run(false, root);
}
bool TWreg::SaveProperties(TPersistent* root) {
    return Run(true, root);
}

// With no root given, the application's first component is used.
bool TWreg::Run(bool save, TPersistent* root) {
    if (!root && Application && Application->ComponentCount() > 0)
        root = Application->Components(0);
    // A named INI file is always used for saving, but for loading only when it exists; otherwise
    // loading falls back to the registry.
    if (!INIFile.empty() && (save || PathExists(INIFile))) {
        // The lock is held across reading, processing and writing back, so holders of the same
        // lock name do not interleave changes to the file.
        TNamedLock lock(IniFileLockName(INIFile));
        TIniFile ini(INIFile); // read errors reach the caller
        IniStore store(ini, INIFileSectionPrefix);
        for (int i = 0; i < components_.Count(); ++i)
            ProcessEntry(store, save, root, i, components_[i]);
        ini.UpdateFile(); // errors writing back are ignored
        return true;
    }
    // Outer backslashes are stripped so joining with sub-keys gives single separators.
    std::string path = RegistryPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (RegistryRoot >= rrNone) return false;
    // Only the first root whose base key opens is used and every entry goes to it; when neither
    // opens the result is false.
    for (TRegistryRoot r : {RegistryRoot, SecondRegistryRoot}) {
        if (r >= rrNone) continue;
        TRegistry probe(static_cast<TRegRootKey>(r));
        if (!probe.OpenKey(path, save)) continue;
        RegStore store(static_cast<TRegRootKey>(r), path);
        for (int i = 0; i < components_.Count(); ++i)
            ProcessEntry(store, save, root, i, components_[i]);
        return true;
    }
    return false;
}

// Reads one value directly below the base (section "Common" after the prefix in an INI file),
// decoded as a stored text; nullopt when the store or the value is missing.
std::optional<std::string> TWreg::ReadValueText(std::string_view valueName) {
    if (!INIFile.empty() && PathExists(INIFile)) {
        TNamedLock lock(IniFileLockName(INIFile));
        TIniFile ini(INIFile);
        IniStore store(ini, INIFileSectionPrefix);
        store.Select({}, false);
        const std::string name(valueName);
        if (!store.Exists(name)) return std::nullopt;
        return DecodeStoredText(store.ReadString(name));
    }
    std::string path = RegistryPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    for (TRegistryRoot r : {RegistryRoot, SecondRegistryRoot}) {
        if (r >= rrNone) continue;
        TRegistry reg(static_cast<TRegRootKey>(r));
        if (!reg.OpenKey(path, false)) continue;
        std::optional<TRegistry::Value> v = reg.ReadValue(valueName);
        // A value missing from the first root that opens is not looked for in the second.
        if (!v) return std::nullopt;
        // A DWORD is four little-endian bytes shown as a signed number, so FF FF FF FF gives "-1";
        // value types other than DWORD and strings give an empty text.
        if (v->type == REG_DWORD && v->data.size() == 4) {
            uint32_t u = 0;
            for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(v->data[i]);
            return std::to_string(static_cast<int32_t>(u));
        }
        if (v->type == REG_SZ || v->type == REG_EXPAND_SZ) return DecodeStoredText(v->data);
        return std::string();
    }
    return std::nullopt;
}

TComponent* TWreg::FindComponentByName(std::string_view name, TPersistent* root) const {
    // Steps through the dotted name one owned component at a time; any unfound segment gives null.
    auto walk = [](TComponent* from, std::string_view rest) -> TComponent* {
        while (from && !rest.empty()) {
            size_t dot = rest.find('.');
            from = from->FindComponent(rest.substr(0, dot));
            rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        }
        return from;
    };
    std::string_view rest = name;
    // The length check demands a name after "Application."; the prefix is matched without regard
    // to case.
    bool fromApp = rest.size() > 12 && IsSameText(rest.substr(0, 12), "Application.");
    if (fromApp) rest.remove_prefix(12);
    auto* rootComp = dynamic_cast<TComponent*>(root);
    TComponent* found = walk(fromApp ? Application : rootComp, rest);
    // A name that does not resolve from the root is tried again from the application.
    if (!found && Application) found = walk(Application, rest);
    // Without an application object the outermost owner heads qualified names; resolve
    // such a name from that owner.
    if (!found && rootComp && !fromApp) {
        TComponent* top = rootComp;
        while (top->Owner()) top = top->Owner();
        size_t dot = rest.find('.');
        if (dot != std::string_view::npos && IsSameText(rest.substr(0, dot), top->Name()))
            found = walk(top, rest.substr(dot + 1));
    }
    return found;
}

// Splits the path at dots. For "Form1.Edit1.Font.Size", Form1 found on the application becomes the
// start, Edit1 is looked up on it, Font is a class property whose object becomes current, and Size
// is the result with that font object as Object.
TResolvedProperty TWreg::ResolvePropertyPath(std::string_view path, TPersistent* root) const {
    std::vector<std::string_view> names;
    for (size_t i = 0;;) {
        size_t dot = path.find('.', i);
        names.push_back(path.substr(i, dot == std::string_view::npos ? dot : dot - i));
        if (dot == std::string_view::npos) break;
        i = dot + 1;
    }
    size_t at = 0;
    TPersistent* start = root;
    // Only paths of three or more names may start at a component of the application; otherwise the
    // search starts at root.
    if (names.size() > 2 && Application) {
        if (TComponent* form = Application->FindComponent(names[0])) {
            start = form;
            at = 1;
        }
    }
    TResolvedProperty r;
    // A proxy object takes the rest of the path as one property name joined with "_": "Grid.Width"
    // becomes "Grid_Width".
    if (auto* proxy = dynamic_cast<TProxyCodeCustomObject*>(start)) {
        for (size_t i = at; i < names.size(); ++i)
            r.Name += (i > at ? "_" : "") + std::string(names[i]);
        r.Object = proxy;
        r.Prop = GetPropInfo(*proxy, r.Name);
        r.Kind = r.Prop ? r.Prop->Kind : tkUnknown;
        return r;
    }
    TPersistent* current = start;
    // With more than one name left, the first is a component owned by the start object.
    if (names.size() - at > 1) {
        auto* comp = dynamic_cast<TComponent*>(current);
        current = comp ? comp->FindComponent(names[at]) : nullptr;
        ++at;
    }
    r.Name = std::string(names.back());
    // An unfound component leaves Object null, which ProcessEntry treats as a virtual entry named
    // by the last name.
    if (!current) return r;
    for (; at < names.size(); ++at) {
        r.Name = std::string(names[at]);
        r.Prop = GetPropInfo(*current, names[at]);
        r.Object = current;
        // A missing property keeps Object set, so ProcessEntry can pass a name starting with "*"
        // to the custom handlers.
        if (!r.Prop) {
            r.Kind = tkUnknown;
            return r;
        }
        r.Kind = r.Prop->Kind;
        if (r.Kind == tkClass && at + 1 < names.size()) {
            auto* next = dynamic_cast<TPersistent*>(GetObjectProp(*current, *r.Prop));
            // A class property holding no object makes the whole result unresolved, as if the
            // component were missing.
            if (!next) {
                r = TResolvedProperty{nullptr, std::string(names.back()), tkUnknown, nullptr};
                return r;
            }
            current = next;
        }
    }
    return r;
}

// An entry line: "property path, key\...\value name" (blank lines and ";" comments are none).
struct TWreg::TEntry {
    // Views into the line given to ParseEntry, so that line must outlive the entry.
    std::string_view path;
    std::vector<std::string> keys; // sub-keys below the store's root, at most 254
    std::string valueName;
};

// "Form1.Edit1.Text, Settings\Edit\Text" gives path "Form1.Edit1.Text", keys "Settings" and
// "Edit", and value name "Text"; without a comma the keys and value name stay empty.
bool TWreg::ParseEntry(std::string_view rawLine, TEntry& entry) {
    std::string_view line = Trim(rawLine);
    if (line.empty() || line.front() == ';') return false;
    size_t comma = line.find(',');
    entry.path = Trim(line.substr(0, comma));
    std::string_view valueSpec =
        comma == std::string_view::npos ? std::string_view() : Trim(line.substr(comma + 1));
    if (entry.path.empty()) return false;
    // Parts are trimmed and the first empty one ends the list, so a trailing backslash is ignored
    // and everything after a doubled one is dropped; at most 255 parts, the last becoming the
    // value name.
    for (size_t i = 0; entry.keys.size() < 255 && i <= valueSpec.size();) {
        size_t bs = valueSpec.find('\\', i);
        if (bs == std::string_view::npos) bs = valueSpec.size();
        std::string_view part = Trim(valueSpec.substr(i, bs - i));
        if (part.empty()) break;
        entry.keys.emplace_back(part);
        i = bs + 1;
    }
    if (!entry.keys.empty()) {
        entry.valueName = std::move(entry.keys.back());
        entry.keys.pop_back();
    }
    return true;
}

void TWreg::ProcessEntry(Store& store, bool save, TPersistent* root, int index,
                         std::string_view rawLine) {
    try {
        TEntry entry;
        if (!ParseEntry(rawLine, entry) || !store.Select(entry.keys, save)) return;

        // Paths resolving to no object are virtual: BeforeProcessItem sees an empty name for them,
        // and they go on only if it sets isRequireProcessing, then through SetValue or GetValue.
        TResolvedProperty rp = ResolvePropertyPath(entry.path, root);
        bool isVirtual = rp.Object == nullptr;
        bool isRequireProcessing = rp.Object != nullptr;
        TTypeKind kind = rp.Kind;
        if (BeforeProcessItem)
            BeforeProcessItem(*this, rp.Object ? rp.Name : std::string(), index,
                              isRequireProcessing, isVirtual, kind);
        if (!isRequireProcessing) return;

        // An unknown kind ends the entry unless the property name begins with "*"; then the
        // handlers registered under the rest of the name process it.
        if (kind == tkUnknown) {
            if (rp.Object && !rp.Name.empty() && rp.Name[0] == '*')
                ProcessCustomEntry(store, save, rp, entry.valueName);
            return;
        }
        if (!isVirtual && !rp.Prop) return; // the hook made an unresolved entry real
        if (save)
            SaveEntry(store, rp, kind, isVirtual, index, entry.valueName);
        else
            LoadEntry(store, rp, kind, isVirtual, index, entry.valueName, root);
    } catch (...) {
        // Any other failure ends this entry only.
    }
}

// Entries whose last name is "*handler": the custom property handlers read or write the value.
void TWreg::ProcessCustomEntry(Store& store, bool save, const TResolvedProperty& rp,
                               const std::string& valueName) {
    // "*grid" looks up the handlers registered as "grid", without regard to case.
    std::string handlerName = rp.Name.substr(1);
    try {
        if (!save) {
            // Loading passes the raw stored text, empty when absent, and stops at the first
            // handler whose WriteValue returns true.
            Variant v(store.Exists(valueName) ? store.ReadString(valueName) : "");
            for (auto& h : CustomPropHandlers(handlerName))
                if (h->WriteValue(*rp.Object, v)) break;
        } else {
            for (auto& h : CustomPropHandlers(handlerName)) {
                Variant v;
                // Saving takes the first handler whose ReadValue returns true; an Empty or Null
                // value writes nothing and leaves the old value.
                if (!h->ReadValue(*rp.Object, v)) continue;
                if (!Missing(v)) store.WriteString(valueName, v.ToStrLoose());
                break;
            }
        }
    } catch (...) {
        // A registry value is deleted on failure; an INI value is kept.
        if (store.IsRegistry()) store.Delete(valueName);
    }
}

void TWreg::LoadEntry(Store& store, const TResolvedProperty& rp, TTypeKind kind, bool isVirtual,
                      int index, const std::string& valueName, TPersistent* root) {
    const TPropInfo* prop = isVirtual ? nullptr : rp.Prop;
    // A value not in the store leaves the property unchanged.
    if (!store.Exists(valueName)) return;
    try {
        Variant value;
        if (kind == tkInteger)
            value = Variant(store.ReadInteger(valueName));
        else if (kind == tkFloat)
            value = Variant(store.ReadFloat(valueName));
        else if (IsTextKind(kind) || kind == tkEnumeration || kind == tkClass ||
                 kind == tkVariant)
            value = Variant(store.ReadString(valueName));
        else
            return;
        // The text "[[Null]]" in a class entry stands for no object.
        if (kind == tkClass && value.IsString() && value.StrView() == "[[Null]]")
            value = Variant::Null();

        if (isVirtual) {
            if (SetValue) {
                // Virtual entries get non-empty texts decoded before SetValue sees them; with no
                // SetValue handler nothing happens.
                if (value.IsString() && !value.StrView().empty())
                    value = Variant(DecodeStoredText(value.StrView()));
                SetValue(*this, rp.Name, index, value);
            }
            return;
        }
        // Properties without a setter are skipped, except class properties, which go on below.
        if (!prop->HasSetter() && kind != tkClass) return;
        TPersistent& obj = *rp.Object;
        switch (kind) {
        case tkInteger:
            SetOrdProp(obj, *prop, value.ToInt64());
            break;
        case tkFloat:
            SetFloatProp(obj, *prop, value.ToDouble());
            break;
        case tkVariant:
            SetVariantProp(obj, *prop, value);
            break;
        case tkChar:
        case tkWChar: {
            std::string t = DecodeStoredText(value.StrView());
            // Only the first byte of the decoded text is used, 0 for an empty text.
            SetOrdProp(obj, *prop, t.empty() ? 0 : static_cast<unsigned char>(t[0]));
            break;
        }
        case tkString:
        case tkLString:
        case tkWString:
        case tkUString:
            SetStrProp(obj, *prop, DecodeStoredText(value.StrView()));
            break;
        case tkEnumeration: {
            std::string_view name = value.StrView();
            // An empty name leaves the property unchanged; an unknown one throws, and the handler
            // below then deletes the registry value.
            if (name.empty()) break;
            int64_t e = prop->EnumType ? GetEnumValue(*prop->EnumType, name) : -1;
            if (e < 0)
                throw EPropertyError("Invalid property element: " + std::string(name));
            SetOrdProp(obj, *prop, e);
            break;
        }
        case tkClass: {
            TObject* current = GetObjectProp(obj, *prop);
            // A string list takes the whole decoded text as its lines; any other object property
            // is set by component name.
            if (auto* list = dynamic_cast<TStrings*>(current)) {
                if (value.IsString()) list->SetText(DecodeStoredText(value.StrView()));
                break;
            }
            // Null or empty clears the reference, except on properties whose name contains "Dock";
            // a name resolving to no component leaves it unchanged.
            if (value.IsNull() || value.StrView().empty()) {
                if (rp.Name.find("Dock") == std::string::npos)
                    SetObjectProp(obj, *prop, nullptr);
                break;
            }
            if (TComponent* c = FindComponentByName(value.StrView(), root))
                SetObjectProp(obj, *prop, c);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // Any failure while loading deletes the registry value, so the same bad value is not met
        // again; INI values are kept.
        if (store.IsRegistry()) store.Delete(valueName);
    }
}

void TWreg::SaveEntry(Store& store, const TResolvedProperty& rp, TTypeKind kind, bool isVirtual,
                      int index, const std::string& valueName) {
    const TPropInfo* prop = isVirtual ? nullptr : rp.Prop;
    Variant value;
    // Without a GetValue handler the value stays Empty and the stored value is deleted below.
    if (isVirtual) {
        if (GetValue) {
            GetValue(*this, rp.Name, index, value);
            if (value.IsString() && !value.StrView().empty())
                value = Variant(EncodeStoredText(value.StrView()));
            else if (value.Kind() == varOleStr && !value.WideView().empty())
                value = Variant(EncodeStoredText(value.ToStrLoose()));
        }
    } else {
        const TPersistent& obj = *rp.Object;
        switch (kind) {
        case tkInteger:
            value = Variant(GetOrdProp(obj, *prop));
            break;
        case tkFloat:
            value = Variant(GetFloatProp(obj, *prop));
            break;
        case tkVariant:
            value = GetVariantProp(obj, *prop);
            break;
        case tkChar:
        case tkWChar: {
            int64_t c = GetOrdProp(obj, *prop);
            std::string t;
            // Codes below 0x80 are stored as one byte; others go through a one-unit UTF-16 string
            // and its narrow text.
            if (c < 0x80)
                t = std::string(1, static_cast<char>(c));
            else
                t = Variant::Wide(std::u16string(1, static_cast<char16_t>(c))).ToStrLoose();
            value = Variant(EncodeStoredText(t));
            break;
        }
        case tkString:
        case tkLString:
        case tkWString:
        case tkUString:
            value = Variant(EncodeStoredText(GetStrProp(obj, *prop)));
            break;
        // Stored by name when the property names its enum type, else as the number.
        case tkEnumeration:
            value =
                Variant(prop->EnumType ? GetEnumName(*prop->EnumType, GetOrdProp(obj, *prop))
                                       : std::to_string(GetOrdProp(obj, *prop)));
            break;
        case tkClass: {
            TObject* o = GetObjectProp(obj, *prop);
            // Lists are stored as encoded text and components by qualified name; no object gives
            // Null and any other object Empty, and both delete the stored value.
            if (auto* list = dynamic_cast<TStrings*>(o))
                value = Variant(EncodeStoredText(list->Text()));
            else if (auto* c = dynamic_cast<TComponent*>(o))
                value = Variant(QualifiedComponentName(c, Application));
            else if (!o)
                value = Variant::Null();
            break;
        }
        // Sets and events are not stored: Null deletes any value saved for them.
        case tkSet:
        case tkMethod:
            value = Variant::Null();
            break;
        default:
            return; // kinds the store does not handle
        }
    }
    try {
        // Integers and floats use the store's typed writes; every other kind is written as text.
        if (Missing(value))
            store.Delete(valueName);
        else if (kind == tkInteger)
            store.WriteInteger(valueName, value.ToInt());
        else if (kind == tkFloat)
            store.WriteFloat(valueName, value.ToDouble());
        else
            store.WriteString(valueName, value.ToStrLoose());
    } catch (...) {
        if (store.IsRegistry()) store.Delete(valueName);
    }
}

} // namespace pt
