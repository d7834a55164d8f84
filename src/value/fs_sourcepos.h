// TfsSourcePos: a source position as compiled programs keep it (statements, expression nodes,
// designator steps, declared items).
//
// A program of a few thousand lines holds tens of thousands of positions and reads almost none
// of them: only a compile error, the run-line hook and a few diagnostics want the text. So a
// position is two numbers, written as "line:column" when someone asks. A position that is not
// such a text (an intermediate program given as text may carry anything in a "pos") keeps its
// text in a process-wide table of such texts, so that it reads back exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pt {

class TfsSourcePos {
public:
    // The empty position (text "").
    constexpr TfsSourcePos() noexcept = default;
    // Line and column as numbers (neither negative).
    static constexpr TfsSourcePos At(int32_t line, int32_t column) noexcept {
        TfsSourcePos p;
        p.line_ = static_cast<uint32_t>(line) + 1;
        p.column_ = static_cast<uint32_t>(column);
        return p;
    }
    // The position whose Text() is text.
    static TfsSourcePos FromText(std::string_view text);

    bool Empty() const noexcept { return line_ == 0 && column_ == 0; }
    // "line:column", or the text it was made from.
    std::string Text() const;
    // Text() into out, replacing what out held (its storage reused).
    void WriteTo(std::string& out) const;
    // Line and column when the position holds them as numbers.
    bool Numbers(int32_t& line, int32_t& column) const noexcept {
        if (line_ == 0) return false;
        line = static_cast<int32_t>(line_ - 1);
        column = static_cast<int32_t>(column_);
        return true;
    }
    bool operator==(const TfsSourcePos&) const noexcept = default;

private:
    // line_ is the line + 1; 0 means column_ numbers a kept text (0: the empty text).
    uint32_t line_ = 0;
    uint32_t column_ = 0;
};

} // namespace pt
