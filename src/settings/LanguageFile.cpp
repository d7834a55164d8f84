/*
 * Reads a language file from disk, turns its bytes into UTF-8 text, parses its directives and its
 * base/target text pairs into lookup tables, parses a [Languages] section, and writes collected
 * texts out as a skeleton language file. ReadLanguageFileText reads the raw bytes and passes them
 * to LanguageFileTextFromBytes, which detects UTF-16 and the UTF-8 mark. ParseLanguageFile then
 * takes that text: it applies directives found among the first lines and gathers pairs in blocks
 * separated by empty lines. Unless the text is Unicode, it decodes the pairs through a code page.
 * WriteCollectedTexts stands apart and emits texts in the same line format that ParseLanguageFile
 * reads back.
 */
#include "settings/LanguageFile.h"

#include "platform/CodePages.h"
#include "value/TextUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/types.h>
#include <unordered_set>

namespace pt {

namespace {

constexpr int kDirectiveLines = 19;
// Only the first 50 characters are matched against directive keywords, but ValueAfter takes the
// value from the whole line.
constexpr size_t kDirectiveHead = 50;

struct Charset {
    std::string_view name;
    int32_t charset;
    int32_t codePage;
};
// Looked up by lowercased name for the Charset= directive; a name not in the table leaves the
// charset and code page unchanged.
constexpr Charset kCharsets[] = {
    {"windows-1250", 238, 1250}, {"windows-1251", 204, 1251}, {"windows-1252", 0, 1252},
    {"windows-1253", 161, 1253}, {"windows-1254", 162, 1254}, {"windows-1255", 177, 1255},
    {"windows-1256", 178, 1256}, {"windows-1257", 186, 1257}, {"windows-1258", 163, 1258},
    {"windows-874", 222, 874},   {"shift-jis", 128, 932},     {"hangeul", 129, 949},
    {"johab", 130, 1361},        {"gb2312", 134, 936},        {"chinesebig5", 136, 950},
};

// Only the character 32 counts as a blank in language files.
std::string_view StripSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Always throws, so callers need no return path; every message names the quoted path and ends with
// the same fallback notice.
[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw ELanguageFileError("Language file " + Quoted(path) + " " + why +
                             "; texts stay in the base language");
}

// UTF-16 without a mark is recognised by zero bytes in the first character.
bool LooksUtf16(std::string_view b, bool& bigEndian) {
    if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') return (bigEndian = false, true);
    if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') return (bigEndian = true, true);
    // Without a mark, UTF-16 is assumed only for an even byte count. For example "A\0B\0" gives
    // little-endian, and "\0A\0B" gives big-endian.
    if (b.size() >= 2 && b.size() % 2 == 0) {
        if (b[0] != 0 && b[1] == 0) return (bigEndian = false, true);
        if (b[0] == 0 && b[1] != 0) return (bigEndian = true, true);
    }
    return false;
}

std::string Utf16BytesToUtf8(std::string_view b, bool bigEndian) {
    std::u16string w;
    w.reserve(b.size() / 2);
    // An odd trailing byte is dropped. In big-endian order the bytes 0x00 0x41 give lo = 0x41 and
    // hi = 0, i.e. U+0041.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
        const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
        w.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    std::u16string_view body(w);
    // The mark is removed after the bytes are paired, so an unmarked file keeps its first
    // character.
    if (!body.empty() && body.front() == u'\xFEFF') body.remove_prefix(1);
    return Utf16ToUtf8(body);
}

// A change of size or modification time shows an in-place rewrite, and a change of inode shows a
// replaced file.
bool SameFileState(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

} // namespace

TLanguageFileText ReadLanguageFileText(const std::string& path) {
    std::string bytes;
    bool stable = false;
    // Up to three reads; open, stat, type and size failures throw at once without a retry, and
    // only an unstable read is retried.
    for (int attempt = 0; attempt < 3 && !stable; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
        struct stat before {};
        if (fstat(fd, &before) != 0) {
            const int e = errno;
            ::close(fd);
            Fail(path, std::string("cannot be read: ") + std::strerror(e));
        }
        if (!S_ISREG(before.st_mode)) {
            ::close(fd);
            Fail(path, "is not a regular file");
        }
        // Checked before the buffer is allocated, so an oversized file never gets a buffer.
        if (static_cast<uint64_t>(before.st_size) > kMaxLanguageFileSize) {
            ::close(fd);
            Fail(path, "is too large (" + std::to_string(before.st_size) + " bytes, at most " +
                           std::to_string(kMaxLanguageFileSize) + ")");
        }
        // One byte more than the size, so that a file growing meanwhile is noticed.
        bytes.assign(static_cast<size_t>(before.st_size) + 1, '\0');
        size_t got = 0;
        int readError = 0;
        // The loop ends when the buffer is full, at end of file (n == 0) or on an error; a read
        // interrupted by a signal is retried.
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                readError = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        struct stat after {};
        const bool statOk = fstat(fd, &after) == 0;
        ::close(fd);
        if (readError) Fail(path, std::string("cannot be read: ") + std::strerror(readError));
        bytes.resize(got);
        // If the file grew, the extra byte is filled and got is size + 1; if it shrank, got is
        // smaller. In both cases the read is unstable.
        stable =
            statOk && SameFileState(before, after) && got == static_cast<size_t>(before.st_size);
    }
    if (!stable) Fail(path, "changed while it was being read");
    return LanguageFileTextFromBytes(std::move(bytes), path);
}

// UTF-16 is tested first, so FF FE is never taken for bytes of a code page. Text without a mark
// stays raw with Unicode false and is decoded later by ParseLanguageFile.
TLanguageFileText LanguageFileTextFromBytes(std::string bytes, const std::string& path) {
    TLanguageFileText out;
    bool bigEndian = false;
    if (LooksUtf16(bytes, bigEndian)) {
        out.Text = Utf16BytesToUtf8(bytes, bigEndian);
        out.Unicode = true;
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out.Text = bytes.substr(3);
        out.Unicode = true;
    } else {
        out.Text = std::move(bytes);
    }
    // This also rejects an unmarked UTF-16 file of odd length, whose zero bytes survive into the
    // raw text.
    if (out.Text.find('\0') != std::string::npos) Fail(path, "is not a text file");
    return out;
}

namespace {

// Calls f(line) for every line, stripped; a final line without a line break counts too.
template <class F> void ForEachLine(std::string_view text, F&& f) {
    size_t start = 0;
    // The test start <= size lets a final line without a break be seen. "a\nb" yields "a" then
    // "b"; "a\n" yields only "a", because the empty remainder is dropped.
    while (start <= text.size()) {
        size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : lf - start);
        // A CR is removed only before a LF; StripSpaces removes blanks only.
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (last && line.empty()) break;
        if (!f(StripSpaces(line), last)) break;
        if (last) break;
        start = lf + 1;
    }
}

// Callers pass only a token that the head already contains, so the find succeeds.
std::string ValueAfter(std::string_view line, std::string_view token) {
    size_t p = line.find(token);
    return std::string(StripSpaces(line.substr(p + token.size())));
}

// Consumes a directive line; false for a line that is no directive.
bool ApplyDirective(std::string_view line, TLanguageDirectives& d) {
    // Exact keywords are checked first. An unknown Encoding or BiDiMode value keeps the earlier
    // setting, but the line still counts as a directive.
    const std::string_view head = StripSpaces(line.substr(0, kDirectiveHead));
    if (head == "//filenew") return (d.OutputFileMode = 0, true);
    if (head == "//filerewrite") return (d.OutputFileMode = 1, true);
    if (head == "//fileappend") return (d.OutputFileMode = 2, true);
    if (head == "//saveuntr") return (d.CollectMode = 1, true);
    if (head == "//saveuntrobj") return (d.CollectMode = 4, true);
    if (head == "//saveunused") return (d.CollectMode = 3, true);
    if (head == "//saveall") return (d.CollectMode = 2, true);
    if (head.find("Encoding=") != std::string_view::npos) {
        const std::string v = LowerCaseAscii(ValueAfter(line, "Encoding="));
        if (v == "utf-8")
            d.Encoding = encUtf8;
        else if (v == "utf-16")
            d.Encoding = encUtf16;
        else if (v == "unicode")
            d.Encoding = encUnicode;
        return true;
    }
    if (head.find("BiDiMode=") != std::string_view::npos) {
        const std::string v = LowerCaseAscii(ValueAfter(line, "BiDiMode="));
        if (v == "righttoleft")
            d.BiDiMode = 1;
        else if (v == "righttoleftnoalign")
            d.BiDiMode = 2;
        else if (v == "righttoleftreadingonly")
            d.BiDiMode = 3;
        return true;
    }
    if (head.find("Locale=") != std::string_view::npos) {
        const std::string v = LowerCaseAscii(ValueAfter(line, "Locale="));
        long long n = 0;
        try {
            size_t used = 0;
            // Example: "0x1a" gives 26 with used = 2 + 2 = 4, which matches the length. "12ab"
            // stops after 2 characters, so n becomes 0.
            if (v.rfind("0x", 0) == 0)
                n = std::stoll(v.substr(2), &used, 16), used += 2;
            else
                n = std::stoll(v, &used, 10);
            if (used != v.size()) n = 0;
        } catch (...) {
            n = 0;
        }
        // Zero, negative, unparsable or out-of-range values leave ThreadLocale unchanged.
        if (n > 0 && n <= 0xFFFFFFFFLL) d.ThreadLocale = static_cast<uint32_t>(n);
        return true;
    }
    if (head.find("Charset=") != std::string_view::npos) {
        const std::string v = LowerCaseAscii(ValueAfter(line, "Charset="));
        for (const Charset& c : kCharsets)
            if (c.name == v) {
                d.FontCharset = c.charset;
                d.CodePage = c.codePage;
            }
        return true;
    }
    return false;
}

} // namespace

// Resets every directive except OutputFileMode and CollectMode, which keep the caller's values
// unless a directive sets them. Returns the number of entries in Exact.
int ParseLanguageFile(const TLanguageFileText& file, std::string_view base, std::string_view target,
                      TLanguageDirectives& d, TWtranslLanguagesList& tables,
                      std::vector<std::string>* sources) {
    tables.Clear();
    d.Encoding = encNone;
    d.BiDiMode = 0;
    d.FontCharset = 1;
    d.CodePage = 0;
    d.ThreadLocale = TLanguageDirectives{}.ThreadLocale;

    // The views point into file.Text, which outlives their use below.
    std::vector<std::pair<std::string_view, std::string_view>> raw;
    std::string_view baseText, targetText;
    bool haveBase = false, haveTarget = false;
    int lineNo = 0;
    ForEachLine(file.Text, [&](std::string_view line, bool) {
        ++lineNo;
        if (lineNo <= kDirectiveLines && ApplyDirective(line, d)) return true;
        if (line.size() >= 2 && line[0] == '/' && line[1] == '/') return true;
        // A block is recorded only when an empty line follows it, and only if both codes were seen
        // with non-empty text.
        if (line.empty()) {
            if (haveBase && haveTarget && !baseText.empty() && !targetText.empty())
                raw.emplace_back(baseText, targetText);
            haveBase = haveTarget = false;
            baseText = targetText = {};
            return true;
        }
        const size_t p = line.find(":>");
        if (p == std::string_view::npos) return true;
        const std::string_view code = line.substr(0, p);
        const std::string_view text = line.substr(p + 2);
        // The last line of a code counts; base and target may be one language.
        if (IsSameText(code, base)) baseText = text, haveBase = true;
        if (IsSameText(code, target)) targetText = text, haveTarget = true;
        return true;
    });

    const bool utf8 = file.Unicode || d.Encoding == encUtf8;
    // Unicode text or Encoding=utf-8 uses 65001. Otherwise the Charset code page is used, or, if
    // there is none, the ANSI code page of ThreadLocale.
    TCodePageDecoder decoder(
        utf8 ? 65001 : (d.CodePage ? d.CodePage : AnsiCodePageOfLocale(d.ThreadLocale)));
    for (const auto& [src, dst] : raw) {
        std::string key = utf8 ? std::string(src) : decoder.Decode(src);
        std::string value = utf8 ? std::string(dst) : decoder.Decode(dst);
        // Only //saveunused (mode 3) records the keys.
        if (d.CollectMode == 3 && sources) sources->push_back(key);
        std::string lower = LowerCaseUtf8(key);
        // The Lower table gets an entry only when lowercasing changes the key.
        if (lower != key) tables.Lower.emplace(std::move(lower), value);
        tables.Exact.emplace(std::move(key), std::move(value));
    }
    return static_cast<int>(tables.Exact.size());
}

// Only lines inside a [Languages] header count, and a later header ends the section. The first
// Default wins. "$en = English" adds ("en", "English"), while a bare "$" or an empty value is
// skipped.
TLanguagesSection ParseLanguagesSection(std::string_view text) {
    TLanguagesSection out;
    bool inSection = false, haveDefault = false;
    ForEachLine(text, [&](std::string_view raw, bool) {
        std::string_view line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection = IsSameText(line.substr(1, line.size() - 2), "Languages");
            return true;
        }
        if (!inSection) return true;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return true;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (IsSameText(key, "Default")) {
            if (!haveDefault) out.Default = std::string(value);
            haveDefault = true;
        } else if (key.size() > 1 && key[0] == '$' && !value.empty()) {
            out.Languages.emplace_back(std::string(key.substr(1)), std::string(value));
        }
        return true;
    });
    return out;
}

namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// name.ext -> name.N.ext, for the first N from 1 whose file does not exist.
std::string FreeNumberedName(const std::string& path) {
    // A dot that lies in a directory name is no extension: "/a.b/file" gives "/a.b/file.1", while
    // "/d/x.txt.new" gives "/d/x.txt.1.new".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        std::string candidate = stem + "." + std::to_string(n) + ext;
        // The search stops at 100000 and returns that name even if it exists.
        if (!FileExists(candidate) || n == 100000) return candidate;
    }
}

} // namespace

// Mode 0 never overwrites and picks a numbered name, mode 1 truncates, and mode 2 appends to an
// existing file. Returns the path written, or an empty string on any failure or exception.
std::string WriteCollectedTexts(const std::string& languageFile, uint8_t collectMode,
                                uint8_t outputFileMode, std::string_view base,
                                std::string_view target, std::vector<std::string> texts) {
    try {
        std::string path = languageFile + (collectMode == 3 ? ".unused" : ".new");
        bool exists = FileExists(path);
        if (exists && outputFileMode == 0) {
            path = FreeNumberedName(path);
            exists = false;
        }
        const bool append = exists && outputFileMode == 2;
        // Sorts without regard to case, and breaks ties by bytes so the order is fixed.
        std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            const int c = CompareTextNoCase(a, b);
            return c != 0 ? c < 0 : a < b;
        });
        std::string out;
        // The [Languages] header is written only to a new or truncated file, because appending
        // would repeat it.
        if (!append) {
            out += "[Languages]\r\n";
            out += "$" + std::string(base) + " = #1\r\n";
            out += "$" + std::string(target) + " = #2 (Default)\r\n";
            out += "Default = " + std::string(target) + "\r\n\r\n";
        }
        for (const std::string& t : texts) {
            if (t.empty()) continue;
            out += std::string(base) + ":>" + t + "\r\n";
            // The target line stays empty, so ParseLanguageFile skips the pair until someone fills
            // it in.
            out += std::string(target) + ":>\r\n\r\n";
        }
        out += "\r\n";
        std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        f.close();
        // After close, the stream state reflects any write or close failure.
        return f ? path : std::string();
    } catch (...) {
        return {};
    }
}

} // namespace pt
