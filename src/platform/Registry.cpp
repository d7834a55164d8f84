/*
 * Emulates registry keys on the file system. Each key is a folder under a per-root folder that
 * environment variables can override, subkeys are child folders with percent-encoded names, and
 * values live as text lines in the key's ".values" file. TRegistry::OpenKey resolves or creates
 * the folder chain and stores it in folder_, which every value operation then requires. Reads
 * parse the whole values file on every call. Writes go through ModifyKeyFile, which takes an flock
 * on the key folder, re-reads the file, applies the change and replaces the file atomically. Lines
 * that do not parse are kept raw and written back unchanged.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "value/TextUtil.h"
#include "platform/FileUtil.h"

namespace pt {

namespace {

// The name starts with '.', so directory scans that skip dot entries never take it for a key.
// EncodeKeyName escapes a leading '.', so no key folder can take this name.
constexpr const char* kValuesFile = ".values";

// An unset or empty variable both give the fallback.
std::string EnvOr(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::move(fallback);
}

// Escapes '/', '%', NUL and a leading '.' as uppercase %XX. For example, "a/b" becomes "a%2Fb" and
// ".x" becomes "%2Ex". Escaping '%' keeps decoding unambiguous, and escaping a leading dot keeps
// key folders visible to the scans that skip dot entries.
std::string EncodeKeyName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '%' || c == 0 || (i == 0 && c == '.')) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DecodeKeyName(std::string_view name) {
    return DecodePercentHex(name);
}

// Splits on backslashes and drops empty parts, so "\A\\B\" gives {"A", "B"} and an empty key gives
// no parts, meaning the root folder itself.
std::vector<std::string> SplitKeyPath(std::string_view key) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string_view::npos) j = key.size();
        if (j > i) parts.emplace_back(key.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Child folder of `parent` that stands for key `name`; empty when there is none.
std::string FindChildKey(const std::string& parent, std::string_view name) {
    // Tries the exactly encoded name first, which avoids a directory scan in the common case.
    std::string exact = parent + "/" + EncodeKeyName(name);
    if (IsDirectory(exact)) return exact;
    DIR* d = opendir(parent.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // Falls back to a case-insensitive match on decoded names. The first matching directory in
        // readdir order wins.
        if (IsSameText(DecodeKeyName(e->d_name), name)) {
            std::string p = parent + "/" + e->d_name;
            if (IsDirectory(p)) {
                found = p;
                break;
            }
        }
    }
    closedir(d);
    return found;
}

// ---- the key file -------------------------------------------------------------------------

struct Line {
    // When parsed is false, only raw is meaningful, and FormatLine writes it back unchanged.
    bool parsed = false;
    std::string raw; // kept for lines that do not parse
    std::string name;
    TRegistry::Value value;
};

// Escapes the quote, backslash, CR, LF and tab by name, and other control bytes and 127 as \xhh,
// so the text stays on one line. For example, byte 7 becomes "\x07". Bytes from 128 up are copied
// as they are.
void AppendQuoted(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 32 || c == 127) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Reads a quoted text at s[i] (which is '"'); advances i past the closing quote.
bool ParseQuoted(std::string_view s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            int h, l;
            // \x needs exactly two hex digits after it.
            if (i + 1 >= s.size() || (h = HexDigit(s[i])) < 0 || (l = HexDigit(s[i + 1])) < 0)
                return false;
            out += static_cast<char>(h * 16 + l);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Reads comma-separated hex pairs, so "0a,ff" gives two bytes. An empty string gives zero bytes
// and still succeeds.
bool ParseHexBytes(std::string_view s, std::string& out) {
    size_t i = 0;
    while (i < s.size()) {
        int h, l;
        if (i + 1 >= s.size() || (h = HexDigit(s[i])) < 0 || (l = HexDigit(s[i + 1])) < 0)
            return false;
        out += static_cast<char>(h * 16 + l);
        i += 2;
        if (i < s.size()) {
            if (s[i] != ',') return false;
            ++i;
        }
    }
    return true;
}

bool ParseLine(std::string_view s, Line& line) {
    size_t i = 0;
    if (s.empty()) return false;
    // "@" stands for the value with an empty name, which FormatLine writes back as "@".
    if (s[0] == '@') {
        i = 1;
    } else if (!ParseQuoted(s, i, line.name)) {
        return false;
    }
    if (i >= s.size() || s[i] != '=') return false;
    std::string_view rest = s.substr(i + 1);
    if (rest.starts_with("dword:")) {
        std::string_view h = rest.substr(6);
        // Exactly eight hex digits are required, stored little-endian. For example, dword:0000012c
        // gives the bytes 2c 01 00 00.
        if (h.size() != 8) return false;
        uint32_t v = 0;
        for (char c : h) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        line.value.type = REG_DWORD;
        for (int b = 0; b < 4; ++b) line.value.data += static_cast<char>((v >> (8 * b)) & 0xff);
        return true;
    }
    if (rest.starts_with("sz:")) {
        size_t j = 3;
        line.value.type = REG_SZ;
        // The closing quote must end the line; trailing text fails the parse.
        return ParseQuoted(rest, j, line.value.data) && j == rest.size();
    }
    if (rest.starts_with("hex:")) {
        line.value.type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), line.value.data);
    }
    if (rest.starts_with("hex(")) {
        size_t close = rest.find("):");
        // The type is read from the hex digits between "hex(" and "):". For example, "hex(7):01"
        // gives type 7 with one byte.
        if (close == std::string_view::npos || close <= 4) return false;
        uint32_t t = 0;
        for (char c : rest.substr(4, close - 4)) {
            int d = HexDigit(c);
            // Rejecting any t above 0x0fffffff before multiplying keeps a ninth digit from
            // overflowing 32 bits.
            if (d < 0 || t > 0x0fffffff) return false;
            t = t * 16 + static_cast<uint32_t>(d);
        }
        line.value.type = t;
        return ParseHexBytes(rest.substr(close + 2), line.value.data);
    }
    return false;
}

// Produces the inverse of ParseLine, so a parsed line that is written and read again gives the
// same name, type and bytes. A name that is empty, even one given as a quoted "", comes back as
// "@".
std::string FormatLine(const Line& line) {
    if (!line.parsed) return line.raw;
    static const char* hex = "0123456789abcdef";
    std::string out;
    if (line.name.empty())
        out = "@";
    else
        AppendQuoted(out, line.name);
    out += '=';
    const auto& v = line.value;
    auto bytes = [&] {
        for (size_t i = 0; i < v.data.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(v.data[i]);
            if (i) out += ',';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    };
    // A dword whose data is not exactly four bytes falls through to the generic hex(type) form.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t x = 0;
        for (int b = 3; b >= 0; --b) x = x * 256 + static_cast<unsigned char>(v.data[b]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        out += buf;
    } else if (v.type == REG_SZ && v.data.find('\0') == std::string::npos) {
        out += "sz:";
        AppendQuoted(out, v.data);
    } else if (v.type == REG_BINARY) {
        out += "hex:";
        bytes();
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
        bytes();
    }
    return out;
}

std::vector<Line> ReadKeyFile(const std::string& folder) {
    std::string text;
    int err = ReadWholeFile(folder + "/" + kValuesFile, text);
    // A missing values file is an empty key; any other read error throws.
    if (err == ENOENT) return {};
    if (err) throw ERegistryException("Failed to read registry key: " + std::string(strerror(err)));
    std::vector<Line> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string_view s(text.data() + i, j - i);
        // Splits on LF and strips a trailing CR, so files with CRLF line ends also parse. Blank
        // lines are dropped and do not survive a rewrite.
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        i = j + 1;
        if (s.empty()) continue;
        Line line;
        line.parsed = ParseLine(s, line);
        if (!line.parsed) {
            // Clears any name or value that the failed parse had partly filled in, so only raw
            // remains.
            line = Line{};
            line.raw = std::string(s);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Returns the first parsed line whose name matches case-insensitively; unparsed lines never match.
const Line* FindLine(const std::vector<Line>& lines, std::string_view name) {
    for (const Line& l : lines)
        if (l.parsed && IsSameText(l.name, name)) return &l;
    return nullptr;
}

// Follows the owner, then group, then other order. An owner gets only the owner bits even when the
// group or other bits would allow more. Up to 256 supplementary groups are checked.
bool ModeAllowsWrite(const struct stat& st) {
    uid_t uid = geteuid();
    if (st.st_uid == uid) return st.st_mode & S_IWUSR;
    if (st.st_gid == getegid()) return st.st_mode & S_IWGRP;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int k = 0; k < n; ++k)
        if (groups[k] == st.st_gid) return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

// Writable by its permission bits (root included) and by the kernel's own check.
bool FolderWritable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The mode check is needed because access() alone reports the folder as writable for root even
    // without write bits.
    return ModeAllowsWrite(st) && access(path.c_str(), W_OK | X_OK) == 0;
}

// Runs `change` on the key's lines and writes them back, under an flock of the key folder.
template <class F> void ModifyKeyFile(const std::string& folder, std::string_view name, F change) {
    // An flock on the key folder serializes writers of the same key across processes. It is
    // retried on EINTR; any other flock failure ends the wait and the change goes ahead.
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
    while (flock(dfd, LOCK_EX) != 0 && errno == EINTR) {
    }
    try {
        std::vector<Line> lines = ReadKeyFile(folder);
        // The change callback returns whether it altered the lines; false skips the write
        // completely.
        if (change(lines)) {
            std::string text;
            for (const Line& l : lines) {
                text += FormatLine(l);
                text += '\n';
            }
            // The whole file is rebuilt with LF line ends and replaced atomically, so readers
            // never see it half written.
            if (WriteFileAtomic(folder + "/" + kValuesFile, text) != 0)
                throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
        }
    } catch (...) {
        // The descriptor, and with it the lock, is released on both the error path and the normal
        // path.
        close(dfd);
        throw;
    }
    close(dfd);
}

} // namespace

std::string RegistryRootFolder(TRegRootKey root) {
    switch (root) {
    case TRegRootKey::HKEY_CURRENT_USER: {
        // The default HKCU base is XDG_CONFIG_HOME, then HOME plus "/.config", then
        // "/tmp/.config".
        std::string base = EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/tmp") + "/.config");
        return EnvOr("PIPETASK_REGISTRY_HKCU", base + "/pipetask/registry/HKCU");
    }
    case TRegRootKey::HKEY_LOCAL_MACHINE:
        return EnvOr("PIPETASK_REGISTRY_HKLM", "/etc/pipetask/registry/HKLM");
    case TRegRootKey::HKEY_CLASSES_ROOT:
        return EnvOr("PIPETASK_REGISTRY_HKCR", "/etc/pipetask/registry/HKCR");
    case TRegRootKey::HKEY_USERS:
        return EnvOr("PIPETASK_REGISTRY_HKU", "/etc/pipetask/registry/HKU");
    case TRegRootKey::HKEY_CURRENT_CONFIG:
        return EnvOr("PIPETASK_REGISTRY_HKCC", "/etc/pipetask/registry/HKCC");
    }
    return {};
}

// Walks the key path part by part, creating missing folders only when create is set. Both the root
// and the final folder must pass FolderWritable, so a key that the process cannot write cannot be
// opened at all. On any failure it returns an empty string with *ok false.
std::string TRegistry::KeyFolder(std::string_view key, bool create, bool* ok) const {
    *ok = false;
    std::string folder = RegistryRootFolder(root_);
    // The root folder is created, with its parents, only when create is set.
    if (!IsDirectory(folder) && !(create && MakeDirectories(folder))) return {};
    if (!FolderWritable(folder)) return {};
    for (const std::string& part : SplitKeyPath(key)) {
        std::string child = FindChildKey(folder, part);
        if (child.empty()) {
            if (!create) return {};
            child = folder + "/" + EncodeKeyName(part);
            // EEXIST is tolerated because another process may create the same folder meanwhile.
            // The mode 0777 is still reduced by the umask.
            if (mkdir(child.c_str(), 0777) != 0 && errno != EEXIST) return {};
        }
        folder = std::move(child);
    }
    if (!FolderWritable(folder)) return {};
    *ok = true;
    return folder;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    bool ok = false;
    std::string folder = KeyFolder(key, canCreate, &ok);
    // On failure folder_ keeps its previous value, so any key opened earlier stays open.
    if (!ok) return false;
    folder_ = std::move(folder);
    return true;
}

// Unlike OpenKey, this needs no write access and never creates anything.
bool TRegistry::KeyExists(std::string_view key) const {
    std::string folder = RegistryRootFolder(root_);
    if (!IsDirectory(folder)) return false;
    for (const std::string& part : SplitKeyPath(key)) {
        folder = FindChildKey(folder, part);
        if (folder.empty()) return false;
    }
    return true;
}

std::optional<TRegistry::Value> TRegistry::ReadValue(std::string_view name) const {
    if (folder_.empty()) return std::nullopt;
    // The file is re-read on every call, so changes by other processes are seen. A read error
    // other than a missing file throws.
    std::vector<Line> lines = ReadKeyFile(folder_);
    const Line* l = FindLine(lines, name);
    if (!l) return std::nullopt;
    return l->value;
}

bool TRegistry::ValueExists(std::string_view name) const {
    return ReadValue(name).has_value();
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (folder_.empty()) return names;
    for (const Line& l : ReadKeyFile(folder_))
        if (l.parsed) names.push_back(l.name);
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (folder_.empty()) return names;
    DIR* d = opendir(folder_.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // Names come decoded and in readdir order, which is unsorted.
        if (IsDirectory(folder_ + "/" + e->d_name)) names.push_back(DecodeKeyName(e->d_name));
    }
    closedir(d);
    return names;
}

namespace {
[[noreturn]] void InvalidType(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}
TRegistry::Value Require(const std::optional<TRegistry::Value>& v, std::string_view name) {
    if (!v) throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
    return *v;
}
} // namespace

int32_t TRegistry::ReadInteger(std::string_view name) const {
    Value v = Require(ReadValue(name), name);
    // The four bytes are little-endian. For example, 2c 01 00 00 gives 300, and ff ff ff ff gives
    // -1.
    if (v.type != REG_DWORD || v.data.size() != 4) InvalidType(name);
    uint32_t x = 0;
    for (int b = 3; b >= 0; --b) x = x * 256 + static_cast<unsigned char>(v.data[b]);
    return static_cast<int32_t>(x);
}

double TRegistry::ReadFloat(std::string_view name) const {
    Value v = Require(ReadValue(name), name);
    // A double is stored as its 8 IEEE-754 bytes, little-endian, under REG_BINARY, which is the
    // inverse of WriteFloat.
    if (v.type != REG_BINARY || v.data.size() != 8) InvalidType(name);
    uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = bits * 256 + static_cast<unsigned char>(v.data[b]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string TRegistry::ReadString(std::string_view name) const {
    Value v = Require(ReadValue(name), name);
    // REG_EXPAND_SZ is accepted but returned without expansion. The text is cut at the first NUL.
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) InvalidType(name);
    size_t nul = v.data.find('\0');
    if (nul != std::string::npos) v.data.resize(nul);
    return v.data;
}

// Throws when no key is open. An existing value with the same name is replaced in place, keeping
// its position in the file, and a new one is appended.
void TRegistry::WriteValue(std::string_view name, const Value& value) {
    if (folder_.empty())
        throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
    ModifyKeyFile(folder_, name, [&](std::vector<Line>& lines) {
        for (Line& l : lines)
            if (l.parsed && IsSameText(l.name, name)) {
                // Identical type and bytes skip the rewrite, so the file is left untouched.
                if (l.value.type == value.type && l.value.data == value.data) return false;
                l.value = value;
                return true;
            }
        Line l;
        l.parsed = true;
        l.name = std::string(name);
        l.value = value;
        lines.push_back(std::move(l));
        return true;
    });
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
    Value v{REG_DWORD, {}};
    uint32_t x = static_cast<uint32_t>(value);
    // The bytes are little-endian, so -1 is stored as ff ff ff ff and 300 as 2c 01 00 00.
    for (int b = 0; b < 4; ++b) v.data += static_cast<char>((x >> (8 * b)) & 0xff);
    WriteValue(name, v);
}

void TRegistry::WriteFloat(std::string_view name, double value) {
    Value v{REG_BINARY, {}};
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int b = 0; b < 8; ++b) v.data += static_cast<char>((bits >> (8 * b)) & 0xff);
    WriteValue(name, v);
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    WriteValue(name, Value{REG_SZ, std::string(value)});
}

// Returns false when no key is open or no value has the name. Only the first matching line is
// removed.
bool TRegistry::DeleteValue(std::string_view name) {
    if (folder_.empty()) return false;
    bool deleted = false;
    ModifyKeyFile(folder_, name, [&](std::vector<Line>& lines) {
        for (auto it = lines.begin(); it != lines.end(); ++it)
            if (it->parsed && IsSameText(it->name, name)) {
                lines.erase(it);
                deleted = true;
                return true;
            }
        return false;
    });
    return deleted;
}

} // namespace pt
