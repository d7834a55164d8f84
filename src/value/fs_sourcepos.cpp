#include "value/fs_sourcepos.h"

#include <charconv>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace pt {

namespace {

// Texts of positions that are not "line:column": few, and kept for the life of the process
// (a deque, so that a text never moves while another thread reads it).
struct KeptTexts {
    std::mutex lock;
    std::deque<std::string> texts{std::string()};
    std::unordered_map<std::string_view, uint32_t> index{{std::string_view(), 0}};
};

KeptTexts& Kept() {
    static KeptTexts* kept = new KeptTexts; // never freed: positions may be read at exit
    return *kept;
}

// A run of decimal digits as the numbers' text writes it: no sign, no leading zero, at most
// nine digits.
bool ReadNumber(std::string_view s, int32_t& value) {
    if (s.empty() || s.size() > 9 || (s[0] == '0' && s.size() > 1)) return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

} // namespace

TfsSourcePos TfsSourcePos::FromText(std::string_view text) {
    const size_t colon = text.find(':');
    int32_t line = 0, column = 0;
    if (colon != std::string_view::npos && ReadNumber(text.substr(0, colon), line) &&
        ReadNumber(text.substr(colon + 1), column))
        return At(line, column);
    KeptTexts& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    TfsSourcePos p;
    auto it = kept.index.find(text);
    if (it != kept.index.end()) {
        p.column_ = it->second;
        return p;
    }
    p.column_ = static_cast<uint32_t>(kept.texts.size());
    kept.texts.emplace_back(text);
    kept.index.emplace(kept.texts.back(), p.column_);
    return p;
}

void TfsSourcePos::WriteTo(std::string& out) const {
    if (line_ == 0) {
        if (column_ == 0) {
            out.clear();
            return;
        }
        KeptTexts& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        out = kept.texts[column_];
        return;
    }
    char buf[24];
    char* end = std::to_chars(buf, buf + 11, line_ - 1).ptr;
    *end++ = ':';
    end = std::to_chars(end, buf + sizeof buf, column_).ptr;
    out.assign(buf, static_cast<size_t>(end - buf));
}

std::string TfsSourcePos::Text() const {
    std::string out;
    WriteTo(out);
    return out;
}

} // namespace pt
