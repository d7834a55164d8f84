/*
 * Keeps an INI file in memory as preamble lines plus named sections of raw lines, and writes it
 * back only when something changed. The constructor reads the file and hands the text to SetText,
 * which splits it into lines, drops blank ones and records a UTF-8 byte order mark. Reads and
 * writes locate sections and keys through Find and KeyOf, comparing names with IsSameText.
 * WriteString and DeleteKey set modified_, and UpdateFile writes Text() atomically and clears the
 * flag. Lines that are not entries, such as comments, are stored verbatim and come back unchanged.
 */
#include "platform/IniFiles.h"

#include <cerrno>
#include <cstring>

#include "value/TextUtil.h"
#include "platform/FileUtil.h"

namespace pt {

namespace {


// The key of an entry line; nullopt for a line without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
    // The key is the trimmed text before the first "=", so "a = b=c" has the key "a".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
    std::string text;
    int err = ReadWholeFile(path_, text);
    // A missing file is not an error; it yields an empty document that UpdateFile can create
    // later.
    if (err == ENOENT) return;
    if (err)
        throw EIniFileException("Cannot read the INI file " + path_ + ": " + std::strerror(err));
    SetText(text);
}

void TIniFile::SetText(std::string_view text) {
    preamble_.clear();
    sections_.clear();
    // The mark counts also after leading empty lines, which are dropped anyway; so the text
    // written back reads the same.
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    bom_ = text.substr(first).starts_with("\xEF\xBB\xBF");
    std::string stripped;
    if (bom_) {
        // Drops only the three mark bytes and keeps any blanks before them.
        stripped = std::string(text.substr(0, first)) + std::string(text.substr(first + 3));
        text = stripped;
    }
    Section* current = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        // CRLF counts as one break, and a lone CR or LF is also a break. For "a\r\nb", j is 1 and
        // i moves to 3.
        i = j + ((j + 1 < text.size() && text[j] == '\r' && text[j + 1] == '\n') ? 2 : 1);
        std::string_view t = Trim(line);
        // Blank lines are dropped; Text writes its own blank line after each block.
        if (t.empty()) continue;
        // The section name is the text between the brackets, untrimmed, so "[ a ]" names " a ". A
        // repeated header opens a second section, but Find only ever returns the first.
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            sections_.push_back(Section{std::string(t.substr(1, t.size() - 2)), {}});
            current = &sections_.back();
        } else if (current) {
            // The untrimmed line is stored so that indentation survives a rewrite.
            current->lines.emplace_back(line);
        } else {
            preamble_.emplace_back(line);
        }
    }
    // Freshly parsed text counts as unmodified.
    modified_ = false;
}

std::string TIniFile::Text() const {
    std::string out;
    if (bom_) out = "\xEF\xBB\xBF";
    if (!preamble_.empty()) {
        // Every line is written with CRLF, whatever breaks the input used.
        for (const auto& l : preamble_) out += l + "\r\n";
        out += "\r\n";
    }
    for (const Section& s : sections_) {
        // A section with no lines is left out, so a section emptied by DeleteKey loses its header
        // on the next write.
        if (s.lines.empty()) continue;
        out += "[" + s.name + "]\r\n";
        for (const auto& l : s.lines) out += l + "\r\n";
        out += "\r\n";
    }
    return out;
}

TIniFile::Section* TIniFile::Find(std::string_view name) {
    for (Section& s : sections_)
        if (IsSameText(s.name, name)) return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::Find(std::string_view name) const {
    // Reuses the non-const search; the result is returned as const, so nothing is changed through
    // it.
    return const_cast<TIniFile*>(this)->Find(name);
}

bool TIniFile::SectionExists(std::string_view section) const {
    return Find(section) != nullptr;
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section,
                                               std::string_view key) const {
    const Section* s = Find(section);
    if (!s) return std::nullopt;
    for (const std::string& line : s->lines) {
        auto k = KeyOf(line);
        if (k && IsSameText(*k, key))
            return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
    }
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    auto v = ReadValue(section, key);
    return v ? *v : std::string(def);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break, or an "=" in the key, would make the line read back as something else.
    auto breaks = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    // A key with leading or trailing spaces is rejected because KeyOf trims keys when reading, so
    // it would not match back.
    if (breaks(section) || breaks(key) || breaks(value) || key.find('=') != key.npos ||
        Trim(key).size() != key.size())
        throw EIniFileException("Invalid INI entry: " + std::string(key));
    std::string line = std::string(key) + "=" + std::string(value);
    Section* s = Find(section);
    if (!s) {
        // A new section is appended after all existing ones.
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    for (std::string& l : s->lines) {
        auto k = KeyOf(l);
        if (k && IsSameText(*k, key)) {
            // Writing the identical line leaves modified_ unchanged, so UpdateFile skips a
            // pointless write.
            if (l != line) {
                l = std::move(line);
                modified_ = true;
            }
            return;
        }
    }
    // A new key goes at the end of its section.
    s->lines.push_back(std::move(line));
    modified_ = true;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = Find(section);
    if (!s) return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        auto k = KeyOf(*it);
        if (k && IsSameText(*k, key)) {
            // Only the first matching line is removed; a later duplicate key stays.
            s->lines.erase(it);
            modified_ = true;
            return true;
        }
    }
    return false;
}

int TIniFile::UpdateFile() {
    // Returns 0 without writing when nothing changed. On a write error, modified_ stays set so
    // that a later call retries.
    if (!modified_) return 0;
    int err = WriteFileAtomic(path_, Text());
    if (!err) modified_ = false;
    return err;
}

} // namespace pt
