// TfsParser: the character-level scanner under the grammar-driven parser.
//
// It holds one source text and a current position and, on request, reads one token of a
// given kind there. It never decides which kind comes next; an empty result means "no token
// of that kind here", and the caller may put the position back.
//
// Invariants:
//  - Positions are 1-based byte indexes into the text; valid positions are 1..Size()+1.
//  - The stored text always ends with a NUL sentinel at position Size()+1 (and more NUL
//    padding after it), so reading at Size()+1 yields NUL. Every loop is also bounded by Size():
//    NUL bytes inside the text never let a scan run past the sentinel.
//  - The line table holds 0 followed by the position of every LF, in order; it is rebuilt by
//    SetText only.
//  - Tokens are scanned in place; text is copied only when a token is returned.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pt {

class TfsParser {
public:
    TfsParser();

    // ---- Settings -------------------------------------------------------------------------
    // Restores the defaults: no keywords, backslash escapes off, line comment 1 "//", block
    // comments "{,}" and "(*,*)", hex prefix "$", default identifier characters, no
    // continuation character, line ends skipped, string quote "'". Line comment 2 and case
    // sensitivity are left as they are.
    void ResetSettings();

    // Applies one grammar setting (key in lower case, value from its `text` attribute):
    // identchars, commentline1, commentline2, commentblock1, commentblock2, stringquotes,
    // hexsequence, skipchar take the text; specstrchar "1" and casesensitive "1" turn those
    // on; skipeol "0" turns skipping of line ends off. Returns false for an unknown key.
    bool ApplySetting(std::string_view key, std::string_view value);

    void SetCommentLine1(std::string_view marker) {
        commentLine1_ = marker;
        UpdateCommentStarts();
    }
    void SetCommentLine2(std::string_view marker) {
        commentLine2_ = marker;
        UpdateCommentStarts();
    }
    // "open,close" split like a comma-separated list (blanks also separate, double quotes
    // group); a single item gives an empty closing marker.
    void SetCommentBlock1(std::string_view setting);
    void SetCommentBlock2(std::string_view setting);
    // Only the first character is used; empty means no quoted strings.
    void SetStringQuotes(std::string_view quotes);
    // Empty means no hexadecimal numbers.
    void SetHexSequence(std::string_view prefix) { hexSequence_ = prefix; }
    void SetSpecStrChar(bool on) { specStrChar_ = on; }
    void SetSkipEOL(bool on) { skipEOL_ = on; }
    // Only the first character is used; empty means none.
    void SetSkipChar(std::string_view chars);
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }
    // Replaces the identifier character set by exactly these bytes.
    void SetIdentChars(std::string_view chars);
    // Adds bytes 128-255 to the identifier set (the script's extended character set flag).
    void AddExtendedCharset();
    // Takes every setting of another scanner (what the functions above set, keywords
    // included); the text and the position stay.
    void CopySettingsFrom(const TfsParser& from);

    void AddKeyword(std::string_view word);
    // The same for many words at once.
    void AddKeywords(const std::vector<std::string_view>& words);
    void ClearKeywords();
    const std::vector<std::string>& Keywords() const { return keywords_; }

    const std::string& CommentLine1() const { return commentLine1_; }
    const std::string& CommentLine2() const { return commentLine2_; }
    const std::string& CommentBlock1Open() const { return block1Open_; }
    const std::string& CommentBlock1Close() const { return block1Close_; }
    const std::string& CommentBlock2Open() const { return block2Open_; }
    const std::string& CommentBlock2Close() const { return block2Close_; }
    char StringQuote() const { return quote_; } // NUL when none
    const std::string& HexSequence() const { return hexSequence_; }
    bool SpecStrChar() const { return specStrChar_; }
    bool SkipEOL() const { return skipEOL_; }
    char SkipChar() const { return skipChar_; } // NUL when none
    bool CaseSensitive() const { return caseSensitive_; }
    bool IsIdentChar(unsigned char c) const { return identChars_[c]; }

    // ---- Text and position ----------------------------------------------------------------
    // Stores the text with a NUL sentinel, sets position and token start to 1 and builds the
    // line table.
    void SetText(std::string_view text);
    // The text without the sentinel.
    std::string_view Text() const { return std::string_view(text_.data(), size_); }
    int Size() const { return size_; }
    int Position() const { return pos_; }
    // Sets position and token start; clamped to 1..Size()+1.
    void SetPosition(int p) {
        pos_ = p < 1 ? 1 : (p > size_ + 1 ? size_ + 1 : p);
        tokenStart_ = pos_;
    }
    // For a caller that moves only between positions the scanner gave it (1..Size()+1, as the
    // grammar interpreter does): no clamping, and the byte there without a range test (the
    // sentinel NUL at Size()+1).
    void MoveTo(int p) {
        pos_ = p;
        tokenStart_ = p;
    }
    char ByteAt(int p) const { return text_[static_cast<size_t>(p - 1)]; }
    int TokenStart() const { return tokenStart_; }
    // The byte at a position; NUL outside 1..Size().
    char CharAt(int p) const { return (p >= 1 && p <= size_) ? text_[p - 1] : '\0'; }

    // ---- Reading ----------------------------------------------------------------------------
    // All readers except ReadPunctuation and ReadBracketed skip blanks and comments first.
    void SkipBlanks() {
        // Mostly the blanks end at a token: no comment or continuation to look at.
        pos_ = BlanksEnd(pos_);
        if (blankStops_[At(pos_)]) SkipCommentsAndJoins();
        tokenStart_ = pos_;
    }
    bool ReadLineEnd();
    std::string ReadWord();
    // A keyword gives empty and leaves the position after the word.
    std::string ReadIdentifier();
    std::string ReadPunctuation();
    // The same reads without a copy: the views point into the text and stay valid until the
    // next SetText; ReadPunctuationChar gives NUL where ReadPunctuation gives empty.
    std::string_view ReadWordView();
    std::string_view ReadIdentifierView();
    char ReadPunctuationChar();
    // For a caller that skipped the blanks already (the grammar interpreter keeps where
    // skipping ends): ReadLineEnd without the skipping, and where the word that ReadWordView
    // reads from p (a byte that starts a word) ends.
    bool ReadLineEndHere() {
        if (pos_ > size_ || (At(pos_) != '\r' && At(pos_) != '\n')) return false;
        // The run (CR LF, or more where lines are empty) eight bytes at a time; the padding
        // after the text ends it there.
        for (;;) {
            const uint64_t w = EightAt(pos_);
            const uint64_t other = ~(ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n')));
            if ((other & kHigh) != 0) {
                pos_ = std::min(pos_ + FirstMarked(other & kHigh), size_ + 1);
                return true;
            }
            pos_ += 8;
        }
    }
    // ReadNumber's token without the skipping: a view into the text, or into buffer when a hex
    // prefix was rewritten (valid until the next SetText, or change of buffer).
    std::string_view ReadNumberHere(std::string& buffer);
    int WordEndFrom(int p) const {
        if (identWords_ != IdentWords::Other) return WordEndEightAtATime(p);
        while (p <= size_ && identChars_[At(p)]) ++p;
        return p;
    }
    // Hex prefix normalised to "$".
    std::string ReadNumber();
    // One string token, always wrapped in single quotes. Raises EConvertError "'%s' is not a
    // valid integer value" for a character code beyond the 32-bit range.
    std::string ReadString();
    // Raw text up to the bracket that closes an already consumed "<"; the closing bracket
    // is not consumed.
    std::string ReadBracketed();

    bool IsKeyword(std::string_view word) const;
    // Where a word that is not empty stands in Keywords(); -1 when it is no keyword.
    int KeywordIndex(std::string_view word) const;
    // KeywordIndex of the word of the text from p up to end (p < end): a word of up to eight
    // bytes is compared with each candidate keyword as one number, not byte by byte.
    int KeywordIndexAt(int p, int end) const;

    // "line:column" of the current position (or of p), both counted from 1.
    std::string PositionText() const { return PositionText(pos_); }
    std::string PositionText(int p) const;
    // Line and column of a position (line >= 1). Asked for every node of the intermediate
    // program, mostly on the line of the previous answer: that case is answered inline.
    void LineAndColumn(int p, int& line, int& column) const {
        const int l = lastLine_; // 1 .. lines_.size()
        const int* starts = lines_.data();
        if (starts[l - 1] < p && (l == static_cast<int>(lines_.size()) || p <= starts[l])) {
            line = l;
            column = p - starts[l - 1];
            return;
        }
        LineAndColumnElsewhere(p, line, column);
    }
    // Whether p lies on a line (1 .. LineCount()); then its column is p - LineStart(line).
    bool OnLine(int p, int line) const {
        const int* starts = lines_.data();
        return starts[line - 1] < p && (line == static_cast<int>(lines_.size()) || p <= starts[line]);
    }
    int LineStart(int line) const { return lines_[static_cast<size_t>(line - 1)]; }
    // Position of a column in a line; -1 when the line is outside the table.
    int OffsetOf(int column, int line) const;

private:
    // Byte at a 1-based position inside 1..size_+1 (the sentinel included).
    unsigned char At(int p) const { return static_cast<unsigned char>(text_[p - 1]); }
    // NUL bytes after the text: the sentinel and enough more to read eight bytes from any
    // position inside it.
    static constexpr size_t kPadding = 8;
    // Where the run of blanks from p ends (bytes up to 32, but a CR where line ends count):
    // the first other byte inside the text, else Size()+1.
    int BlanksEnd(int p) const {
        // Eight bytes at a time: the length of a run of blanks is data (one space, an indent,
        // none) that a byte-by-byte loop mispredicts at its end; a run rarely outlasts one word.
        while (p <= size_) {
            const uint64_t w = EightAt(p);
            // Bytes above 32: from 33 the low seven bits plus 95 reach the high bit (no carry
            // leaves a byte), and bytes from 128 have it already.
            uint64_t stop = (((w & kLow7) + kOnes * 95) | w) & kHigh;
            if (!skipEOL_) stop |= ZeroBytes(w ^ (kOnes * '\r')); // and CR bytes
            if (stop != 0) return std::min(p + FirstMarked(stop), size_ + 1);
            p += 8;
        }
        // The padding is blank too: a run that reaches the end stops at the sentinel.
        return size_ + 1;
    }
    // The rest of SkipBlanks, from a byte that may start a comment or be the continuation
    // character.
    void SkipCommentsAndJoins();
    // Where a line comment from p ends: at the next LF (or CR, when stopAtCR), else Size()+1.
    int LineRestEnd(int p, bool stopAtCR) const;
    // Byte-parallel helpers on the eight bytes from a position (the padding makes that safe
    // up to Size()+1): a mark is the high bit of a byte.
    static constexpr uint64_t kOnes = 0x0101010101010101ULL;
    static constexpr uint64_t kHigh = 0x8080808080808080ULL;
    static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    uint64_t EightAt(int p) const {
        uint64_t w;
        std::memcpy(&w, text_.data() + p - 1, sizeof w);
        return w;
    }
    // Marks the bytes that are zero.
    static uint64_t ZeroBytes(uint64_t w) { return ~(((w & kLow7) + kLow7) | w) & kHigh; }
    // Marks the bytes from `from` up to `to` (ASCII bytes only, from >= 1).
    static uint64_t AsciiInRange(uint64_t w, unsigned char from, unsigned char to) {
        const uint64_t low = w & kLow7;
        return (low + kOnes * (128 - from)) & ~(low + kOnes * (127 - to)) & ~w & kHigh;
    }
    // How many bytes stand before the first marked one (in text order).
    static int FirstMarked(uint64_t marks) {
        return (std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                           : std::countl_zero(marks)) /
               8;
    }
    // WordEndFrom for the usual identifier sets, eight bytes at a time: a word's length is
    // data that a byte loop mispredicts at its end.
    int WordEndEightAtATime(int p) const {
        if (p > size_) return p;
        for (;;) {
            const uint64_t w = EightAt(p);
            uint64_t word = AsciiInRange(w, '0', '9') | AsciiInRange(w | kOnes * 0x20, 'a', 'z') |
                            ZeroBytes(w ^ (kOnes * '_'));
            if (identWords_ == IdentWords::DefaultAndHigh) word |= w & kHigh;
            // The padding after the text ends every word there.
            if (word != kHigh) return p + FirstMarked(~word & kHigh);
            p += 8;
        }
    }
    // Which identifier set is in force: letters, digits and "_" (with or without bytes from
    // 128), or another one that WordEndFrom reads byte by byte.
    enum class IdentWords : unsigned char { Default, DefaultAndHigh, Other };
    void UpdateIdentWords();
    bool MatchAt(int p, std::string_view s) const;
    static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(unsigned char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }
    bool SkipBlockComment(const std::string& open, const std::string& close);
    // Recomputes commentStarts_ and blankStops_ after a comment marker or the continuation
    // character changed.
    void UpdateCommentStarts();
    void UpdateKeywordRuns();
    // Reads an integer part (decimal digits, or hex prefix plus hex digits) at pos_.
    // Returns false and leaves pos_ unchanged when there is none.
    bool ReadIntegerPart(bool& hex);
    bool ReadQuotedPiece(std::string& out);
    bool ReadCharCodePiece(std::string& out);

    std::string text_; // source + NUL sentinel
    int size_ = 0;
    int pos_ = 1;
    int tokenStart_ = 1;
    std::vector<int> lines_{0};
    mutable int lastLine_ = 1; // the answer of the previous LineAndColumn (positions cluster)
    void LineAndColumnElsewhere(int p, int& line, int& column) const;

    std::string commentLine1_;
    std::string commentLine2_;
    std::string block1Open_, block1Close_;
    std::string block2Open_, block2Close_;
    std::string hexSequence_;
    char quote_ = '\'';
    char skipChar_ = '\0';
    bool specStrChar_ = false;
    bool skipEOL_ = true;
    bool caseSensitive_ = false;
    std::bitset<256> identChars_;
    // First bytes of the comment markers: blank skipping tries the markers only there.
    std::bitset<256> commentStarts_;
    // Those and the continuation character: where skipping blanks needs a closer look.
    std::bitset<256> blankStops_;
    IdentWords identWords_ = IdentWords::Default;
    std::vector<std::string> keywords_; // sorted, case-insensitively
    // The run of keywords_ starting with each lower-case byte (the sort keeps such keywords
    // together): IsKeyword compares a word only with the few keywords that can equal it.
    std::array<std::pair<unsigned, unsigned>, 256> keywordRuns_{};
    // By the same byte, the lengths of those keywords (bit 63: 63 bytes or more).
    std::array<uint64_t, 256> keywordLengths_{};
    // Each keyword of up to eight bytes as EightAt reads it from the text (the bytes after it
    // zero), as written and lowered; 0 for a longer one, which no word of eight bytes equals.
    std::vector<uint64_t> keywordEights_, keywordEightsLower_;
};

} // namespace pt
