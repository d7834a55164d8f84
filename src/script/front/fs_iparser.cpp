#include "script/front/fs_iparser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "value/fs_errors.h"

namespace pt {

namespace {

unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Splits like a comma-separated list: commas and blanks (bytes up to 32) separate items,
// double quotes group (a doubled quote inside stands for one).
std::vector<std::string> SplitCommaText(std::string_view s) {
    std::vector<std::string> items;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    };
    skipBlanks();
    while (i < s.size()) {
        std::string item;
        if (s[i] == '"') {
            ++i;
            while (i < s.size()) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            while (i < s.size() && s[i] != ',' && static_cast<unsigned char>(s[i]) > 32)
                item += s[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < s.size() && s[i] == ',') {
            ++i;
            skipBlanks();
            if (i == s.size()) items.emplace_back(); // a trailing comma ends an empty item
        }
    }
    return items;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view digits) {
    RaiseError(kEConvertError, "'" + std::string(digits) + "' is not a valid integer value");
}

} // namespace

TfsParser::TfsParser() {
    ResetSettings();
    SetText("");
}

void TfsParser::ResetSettings() {
    ClearKeywords();
    specStrChar_ = false;
    commentLine1_ = "//";
    SetCommentBlock1("{,}");
    SetCommentBlock2("(*,*)");
    hexSequence_ = "$";
    identChars_.reset();
    for (int c = '0'; c <= '9'; ++c) identChars_.set(c);
    for (int c = 'A'; c <= 'Z'; ++c) identChars_.set(c);
    for (int c = 'a'; c <= 'z'; ++c) identChars_.set(c);
    identChars_.set('_');
    UpdateIdentWords();
    skipChar_ = '\0';
    skipEOL_ = true;
    quote_ = '\'';
    UpdateCommentStarts();
}

bool TfsParser::ApplySetting(std::string_view key, std::string_view value) {
    if (key == "identchars")
        SetIdentChars(value);
    else if (key == "commentline1")
        SetCommentLine1(value);
    else if (key == "commentline2")
        SetCommentLine2(value);
    else if (key == "commentblock1")
        SetCommentBlock1(value);
    else if (key == "commentblock2")
        SetCommentBlock2(value);
    else if (key == "stringquotes")
        SetStringQuotes(value);
    else if (key == "hexsequence")
        SetHexSequence(value);
    else if (key == "skipchar")
        SetSkipChar(value);
    else if (key == "specstrchar") {
        if (value == "1") specStrChar_ = true;
    } else if (key == "casesensitive") {
        if (value == "1") caseSensitive_ = true;
    } else if (key == "skipeol") {
        if (value == "0") skipEOL_ = false;
    } else
        return false;
    return true;
}

void TfsParser::SetCommentBlock1(std::string_view setting) {
    auto items = SplitCommaText(setting);
    block1Open_ = items.size() > 0 ? items[0] : std::string();
    block1Close_ = items.size() > 1 ? items[1] : std::string();
    UpdateCommentStarts();
}

void TfsParser::SetCommentBlock2(std::string_view setting) {
    auto items = SplitCommaText(setting);
    block2Open_ = items.size() > 0 ? items[0] : std::string();
    block2Close_ = items.size() > 1 ? items[1] : std::string();
    UpdateCommentStarts();
}

void TfsParser::UpdateCommentStarts() {
    commentStarts_.reset();
    for (const std::string* marker : {&commentLine1_, &commentLine2_, &block1Open_, &block2Open_})
        if (!marker->empty()) commentStarts_.set(static_cast<unsigned char>((*marker)[0]));
    blankStops_ = commentStarts_;
    if (skipChar_ != '\0') blankStops_.set(static_cast<unsigned char>(skipChar_));
}

void TfsParser::SetStringQuotes(std::string_view quotes) {
    quote_ = quotes.empty() ? '\0' : quotes[0];
}

void TfsParser::SetSkipChar(std::string_view chars) {
    skipChar_ = chars.empty() ? '\0' : chars[0];
    UpdateCommentStarts();
}

void TfsParser::SetIdentChars(std::string_view chars) {
    identChars_.reset();
    for (char c : chars) identChars_.set(static_cast<unsigned char>(c));
    UpdateIdentWords();
}

void TfsParser::AddExtendedCharset() {
    for (int c = 128; c < 256; ++c) identChars_.set(c);
    UpdateIdentWords();
}

void TfsParser::CopySettingsFrom(const TfsParser& from) {
    commentLine1_ = from.commentLine1_;
    commentLine2_ = from.commentLine2_;
    block1Open_ = from.block1Open_;
    block1Close_ = from.block1Close_;
    block2Open_ = from.block2Open_;
    block2Close_ = from.block2Close_;
    hexSequence_ = from.hexSequence_;
    quote_ = from.quote_;
    skipChar_ = from.skipChar_;
    specStrChar_ = from.specStrChar_;
    skipEOL_ = from.skipEOL_;
    caseSensitive_ = from.caseSensitive_;
    identChars_ = from.identChars_;
    commentStarts_ = from.commentStarts_;
    blankStops_ = from.blankStops_;
    identWords_ = from.identWords_;
    keywords_ = from.keywords_;
    keywordRuns_ = from.keywordRuns_;
    keywordLengths_ = from.keywordLengths_;
    keywordEights_ = from.keywordEights_;
    keywordEightsLower_ = from.keywordEightsLower_;
}

void TfsParser::UpdateIdentWords() {
    std::bitset<256> usual;
    for (int c = 0; c < 256; ++c)
        usual[static_cast<size_t>(c)] =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    std::bitset<256> high;
    for (int c = 128; c < 256; ++c) high.set(static_cast<size_t>(c));
    identWords_ = identChars_ == usual            ? IdentWords::Default
                  : identChars_ == (usual | high) ? IdentWords::DefaultAndHigh
                                                  : IdentWords::Other;
}

void TfsParser::AddKeyword(std::string_view word) {
    auto it = std::lower_bound(
        keywords_.begin(), keywords_.end(), word,
        [](const std::string& a, std::string_view b) { return CompareNoCase(a, b) < 0; });
    keywords_.insert(it, std::string(word));
    UpdateKeywordRuns();
}

void TfsParser::AddKeywords(const std::vector<std::string_view>& words) {
    keywords_.insert(keywords_.end(), words.begin(), words.end());
    // Words equal but for case may stand in any order among themselves: they are compared
    // one by one. Grammars mostly list their keywords in order, and each compile selects its
    // language again: the sort is then only a check.
    const auto before = [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    };
    if (!std::is_sorted(keywords_.begin(), keywords_.end(), before))
        std::sort(keywords_.begin(), keywords_.end(), before);
    UpdateKeywordRuns();
}

void TfsParser::ClearKeywords() {
    keywords_.clear();
    UpdateKeywordRuns();
}

void TfsParser::UpdateKeywordRuns() {
    keywordRuns_.fill({0, 0});
    keywordLengths_.fill(0);
    const unsigned n = static_cast<unsigned>(keywords_.size());
    keywordEights_.assign(n, 0);
    keywordEightsLower_.assign(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        const std::string& k = keywords_[i];
        if (k.empty() || k.size() > 8) continue;
        char bytes[8] = {};
        std::memcpy(bytes, k.data(), k.size());
        std::memcpy(&keywordEights_[i], bytes, sizeof bytes);
        for (char& c : bytes) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
        std::memcpy(&keywordEightsLower_[i], bytes, sizeof bytes);
    }
    for (unsigned i = 0; i < n;) {
        if (keywords_[i].empty()) {
            ++i;
            continue;
        }
        const unsigned char first = LowerAscii(static_cast<unsigned char>(keywords_[i][0]));
        unsigned end = i + 1;
        while (end < n && LowerAscii(static_cast<unsigned char>(keywords_[end][0])) == first) ++end;
        keywordRuns_[first] = {i, end};
        for (unsigned k = i; k < end; ++k)
            keywordLengths_[first] |= uint64_t{1} << std::min<size_t>(keywords_[k].size(), 63);
        i = end;
    }
}

int TfsParser::KeywordIndex(std::string_view word) const {
    const unsigned char first = LowerAscii(static_cast<unsigned char>(word[0]));
    // Most words have no keyword of their length and first letter.
    if (!(keywordLengths_[first] >> std::min<size_t>(word.size(), 63) & 1)) return -1;
    const auto [from, to] = keywordRuns_[first];
    for (unsigned i = from; i < to; ++i) {
        const std::string& k = keywords_[i];
        if (k.size() != word.size()) continue;
        if (caseSensitive_ ? k == word : CompareNoCase(k, word) == 0) return static_cast<int>(i);
    }
    return -1;
}

int TfsParser::KeywordIndexAt(int p, int end) const {
    const auto n = static_cast<size_t>(end - p);
    if (n > 8) return KeywordIndex(std::string_view(text_.data() + p - 1, n));
    const unsigned char first = LowerAscii(At(p));
    if (!(keywordLengths_[first] >> n & 1)) return -1;
    // The word's bytes, those after it zero (the padding makes reading eight safe). A word
    // has no NUL byte, so equal numbers are equal words of equal length.
    static constexpr unsigned char kMaskBytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0,    0,    0,    0,    0,    0,    0,    0};
    uint64_t mask;
    std::memcpy(&mask, kMaskBytes + 8 - n, sizeof mask);
    uint64_t w = EightAt(p) & mask;
    const uint64_t* eights = keywordEights_.data();
    if (!caseSensitive_) {
        w |= AsciiInRange(w, 'A', 'Z') >> 2; // 0x20 into each upper-case letter
        eights = keywordEightsLower_.data();
    }
    const auto [from, to] = keywordRuns_[first];
    for (unsigned i = from; i < to; ++i)
        if (eights[i] == w) return static_cast<int>(i);
    return -1;
}

bool TfsParser::IsKeyword(std::string_view word) const {
    if (!word.empty()) return KeywordIndex(word) >= 0;
    if (caseSensitive_) {
        // Entries that differ only in case sort next to each other; compare each exactly.
        auto range = std::equal_range(
            keywords_.begin(), keywords_.end(), word,
            [](std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; });
        for (auto it = range.first; it != range.second; ++it)
            if (*it == word) return true;
        return false;
    }
    return std::binary_search(
        keywords_.begin(), keywords_.end(), word,
        [](std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; });
}

void TfsParser::SetText(std::string_view text) {
    text_.assign(text.data(), text.size());
    // The sentinel and the padding that lets blank skipping read whole words near the end.
    text_.append(kPadding, '\0');
    size_ = static_cast<int>(text.size());
    pos_ = tokenStart_ = 1;
    lines_.clear();
    // Room for lines of 24 bytes on average without growing step by step from one.
    lines_.reserve(static_cast<size_t>(size_) / 24 + 2);
    lines_.push_back(0);
    lastLine_ = 1;
    for (const char *p = text_.data(), *end = p + size_;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));)
        lines_.push_back(static_cast<int>(++p - text_.data()));
}

bool TfsParser::MatchAt(int p, std::string_view s) const {
    if (s.empty() || p < 1 || p > size_) return false;
    if (static_cast<size_t>(size_ - p + 1) < s.size()) return false;
    return std::string_view(text_.data() + p - 1, s.size()) == s;
}

bool TfsParser::SkipBlockComment(const std::string& open, const std::string& close) {
    // An empty opening marker would match everywhere without making progress.
    if (!MatchAt(pos_, open)) return false;
    pos_ += static_cast<int>(open.size());
    if (!close.empty()) {
        // From one byte that may start the closing marker to the next.
        for (;;) {
            const char* from = text_.data() + pos_ - 1;
            const void* hit =
                pos_ <= size_ ? std::memchr(from, close[0], size_ - pos_ + 1) : nullptr;
            if (hit == nullptr) {
                pos_ = size_ + 1; // unterminated: the comment runs to the end
                break;
            }
            pos_ += static_cast<int>(static_cast<const char*>(hit) - from);
            if (MatchAt(pos_, close)) {
                pos_ += static_cast<int>(close.size());
                break;
            }
            ++pos_;
        }
    }
    return true;
}

int TfsParser::LineRestEnd(int p, bool stopAtCR) const {
    // Eight bytes at a time, as comments are mostly longer than a word.
    const uint64_t cr = stopAtCR ? kOnes * '\r' : kOnes * '\n';
    while (p <= size_) {
        const uint64_t w = EightAt(p);
        const uint64_t stop = ZeroBytes(w ^ (kOnes * '\n')) | ZeroBytes(w ^ cr);
        if (stop != 0) return std::min(p + FirstMarked(stop), size_ + 1);
        p += 8;
    }
    return size_ + 1;
}

void TfsParser::SkipCommentsAndJoins() {
    // A continuation character steps over itself and then reads a line end, whose own skipping
    // comes first. That nesting is unrolled into a counter so that a long run of continuation
    // characters cannot exhaust the stack: each time skipping would stop, one pending line end
    // consumes a run of CR and LF bytes (if one stands there) and skipping starts again.
    int pendingLineEnds = 0;
    for (;;) {
        pos_ = BlanksEnd(pos_);
        if (skipChar_ != '\0' && pos_ <= size_ &&
            At(pos_) == static_cast<unsigned char>(skipChar_)) {
            ++pos_;
            ++pendingLineEnds;
            continue;
        }
        if (pos_ < size_ && commentStarts_[At(pos_)]) {
            if (MatchAt(pos_, commentLine1_) || MatchAt(pos_, commentLine2_)) {
                const bool stopAtCR = !skipEOL_ && pos_ > 1 && At(pos_ - 1) != '\n';
                pos_ = LineRestEnd(pos_, stopAtCR);
                continue;
            }
            if (SkipBlockComment(block1Open_, block1Close_)) continue;
            if (SkipBlockComment(block2Open_, block2Close_)) continue;
        }
        if (pendingLineEnds == 0) break;
        --pendingLineEnds;
        while (pos_ <= size_ && (At(pos_) == '\r' || At(pos_) == '\n')) ++pos_;
    }
    tokenStart_ = pos_;
}

bool TfsParser::ReadLineEnd() {
    SkipBlanks();
    return ReadLineEndHere();
}

std::string_view TfsParser::ReadWordView() {
    SkipBlanks();
    if (pos_ > size_) return {};
    unsigned char c = At(pos_);
    if (!identChars_[c] || IsDigit(c)) return {};
    pos_ = WordEndFrom(pos_);
    return std::string_view(text_.data() + tokenStart_ - 1, pos_ - tokenStart_);
}

std::string TfsParser::ReadWord() {
    return std::string(ReadWordView());
}

std::string_view TfsParser::ReadIdentifierView() {
    std::string_view word = ReadWordView();
    if (!word.empty() && IsKeyword(word)) return {};
    return word;
}

std::string TfsParser::ReadIdentifier() {
    return std::string(ReadIdentifierView());
}

char TfsParser::ReadPunctuationChar() {
    if (pos_ > size_) return '\0';
    unsigned char c = At(pos_);
    bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                 (c >= '{' && c <= '~');
    if (!punct) return '\0';
    ++pos_;
    return static_cast<char>(c);
}

std::string TfsParser::ReadPunctuation() {
    const char c = ReadPunctuationChar();
    return c == '\0' ? std::string() : std::string(1, c);
}

bool TfsParser::ReadIntegerPart(bool& hex) {
    int start = pos_;
    // Most numbers do not begin with the prefix's first byte: no comparison of the prefix.
    hex = !hexSequence_.empty() && At(pos_) == static_cast<unsigned char>(hexSequence_[0]) &&
          MatchAt(pos_, hexSequence_);
    if (hex) {
        pos_ += static_cast<int>(hexSequence_.size());
        if (pos_ > size_ || !IsHexDigit(At(pos_))) {
            pos_ = start;
            return false;
        }
        while (pos_ <= size_ && IsHexDigit(At(pos_))) ++pos_;
        return true;
    }
    if (pos_ > size_ || !IsDigit(At(pos_))) return false;
    while (pos_ <= size_ && IsDigit(At(pos_))) ++pos_;
    return true;
}

std::string TfsParser::ReadNumber() {
    SkipBlanks();
    std::string buffer;
    const std::string_view token = ReadNumberHere(buffer);
    if (token.data() == buffer.data()) return buffer;
    return std::string(token);
}

std::string_view TfsParser::ReadNumberHere(std::string& buffer) {
    tokenStart_ = pos_;
    bool hex = false;
    if (!ReadIntegerPart(hex)) return {};
    bool fractionFailed = false;
    if (pos_ <= size_ && At(pos_) == '.') {
        int dot = pos_;
        ++pos_;
        if (pos_ <= size_ && IsDigit(At(pos_))) {
            while (pos_ <= size_ && IsDigit(At(pos_))) ++pos_;
        } else {
            pos_ = dot; // "1." and "1..5" read the integer part only, with no exponent
            fractionFailed = true;
        }
    }
    if (!fractionFailed && pos_ <= size_ && (At(pos_) == 'E' || At(pos_) == 'e')) {
        int p = pos_ + 1;
        if (p <= size_ && (At(p) == '+' || At(p) == '-')) ++p;
        if (p <= size_ && IsDigit(At(p))) {
            while (p <= size_ && IsDigit(At(p))) ++p;
            pos_ = p;
        }
    }
    const std::string_view result(text_.data() + tokenStart_ - 1, pos_ - tokenStart_);
    // Every hex prefix other than "$" is written as "$" (mostly there is none to rewrite).
    if (hexSequence_.empty() || hexSequence_ == "$" ||
        result.find(hexSequence_) == std::string_view::npos)
        return result;
    buffer.clear();
    size_t i = 0;
    while (i < result.size()) {
        if (result.compare(i, hexSequence_.size(), hexSequence_) == 0) {
            buffer += '$';
            i += hexSequence_.size();
        } else {
            buffer += result[i++];
        }
    }
    return buffer;
}

namespace {

// Value of a digit run as a 32-bit integer conversion sees it: decimal up to 2^31-1, hex up
// to 8 significant digits. Raises EConvertError beyond that.
unsigned CharCodeOf(std::string_view digits, bool hex) {
    uint64_t value = 0;
    const uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
    for (char ch : digits) {
        unsigned d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else
            d = ch - 'A' + 10;
        value = value * (hex ? 16 : 10) + d;
        if (value > limit)
            RaiseInvalidInteger(hex ? "$" + std::string(digits) : std::string(digits));
    }
    return static_cast<unsigned>(value & 0xFF);
}

} // namespace

bool TfsParser::ReadQuotedPiece(std::string& out) {
    if (quote_ == '\0' || pos_ > size_ || At(pos_) != static_cast<unsigned char>(quote_))
        return false;
    const unsigned char q = static_cast<unsigned char>(quote_);
    int start = pos_;
    size_t outStart = out.size();
    ++pos_;
    for (;;) {
        unsigned char c = At(pos_); // the sentinel is a control byte: the loop ends there
        if (c < 32 && c != '\t') break;
        if (c == q) {
            if (!specStrChar_ && pos_ < size_ && At(pos_ + 1) == q) {
                out += static_cast<char>(q);
                pos_ += 2;
                continue;
            }
            ++pos_;
            return true;
        }
        if (c == '\\' && specStrChar_) {
            unsigned char e = At(pos_ + 1);
            if (e < 32 && e != '\t') {
                ++pos_;
                break;
            }
            if (e == 'n' || e == 'N') {
                out += '\n';
                pos_ += 2;
            } else if (e == 'r') {
                out += '\r';
                pos_ += 2;
            } else if (e == 'x') {
                int p = pos_ + 2;
                while (p <= size_ && IsHexDigit(At(p))) ++p;
                if (p > pos_ + 2) {
                    std::string_view digits(text_.data() + pos_ + 1, p - pos_ - 2);
                    out += static_cast<char>(CharCodeOf(digits, true));
                }
                pos_ = p;
            } else {
                out += static_cast<char>(e);
                pos_ += 2;
            }
            continue;
        }
        out += static_cast<char>(c);
        ++pos_;
    }
    out.resize(outStart);
    pos_ = start;
    return false;
}

bool TfsParser::ReadCharCodePiece(std::string& out) {
    if (pos_ > size_ || At(pos_) != '#') return false;
    int start = pos_;
    ++pos_;
    bool hex = false;
    int digitsStart = pos_;
    if (!ReadIntegerPart(hex)) {
        pos_ = start;
        return false;
    }
    if (hex) digitsStart += static_cast<int>(hexSequence_.size());
    std::string_view digits(text_.data() + digitsStart - 1, pos_ - digitsStart);
    out += static_cast<char>(CharCodeOf(digits, hex));
    return true;
}

std::string TfsParser::ReadString() {
    SkipBlanks();
    std::string body;
    bool any = false;
    while (ReadQuotedPiece(body) || ReadCharCodePiece(body)) any = true;
    if (!any) return {};
    std::string result;
    result.reserve(body.size() + 2);
    result += '\'';
    result += body;
    result += '\'';
    return result;
}

std::string TfsParser::ReadBracketed() {
    int start = pos_;
    int depth = 1;
    bool inDouble = false, inSingle = false;
    while (pos_ <= size_) {
        unsigned char c = At(pos_);
        if (c == '"' && !inSingle)
            inDouble = !inDouble;
        else if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (!inDouble && !inSingle) {
            if (c == '<' || c == '[')
                ++depth;
            else if (c == '>' || c == ']') {
                if (--depth == 0) break;
            }
        }
        ++pos_;
    }
    return std::string(text_.data() + start - 1, pos_ - start);
}

void TfsParser::LineAndColumnElsewhere(int p, int& line, int& column) const {
    const int n = static_cast<int>(lines_.size());
    const int* starts = lines_.data();
    int l = lastLine_;
    // Positions are mostly asked for in text order: the line of the last answer, or the next.
    if (l < n && starts[l] < p && (l + 1 == n || p <= starts[l + 1])) {
        lastLine_ = ++l;
    } else if (l > 1 && starts[l - 2] < p && p <= starts[l - 1]) {
        // Or the line before: a leaf written where a rule began, before a line end's blanks.
        lastLine_ = --l;
    } else {
        // Else the number of line starts before p, by a search without data-dependent
        // branches (which way a step goes is data a predictor cannot learn).
        const int* base = starts;
        for (int len = n; len > 1;) {
            const int half = len / 2;
            base = base[half] < p ? base + half : base;
            len -= half;
        }
        l = std::max(1, static_cast<int>(base - starts) + (*base < p ? 1 : 0));
        lastLine_ = l;
    }
    line = l;
    column = p - starts[line - 1];
}

std::string TfsParser::PositionText(int p) const {
    int line, column;
    LineAndColumn(p, line, column);
    return std::to_string(line) + ":" + std::to_string(column);
}

int TfsParser::OffsetOf(int column, int line) const {
    if (line < 1 || line > static_cast<int>(lines_.size())) return -1;
    return lines_[line - 1] + column;
}

} // namespace pt
