// The compiled form of a grammar: the element tree that TfsILParser's matchers walk
// (fs_iilparser.cpp) and that the analysis before each parse annotates with what the next
// byte or word decides (fs_iilanalysis.cpp). Internal to the front end.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/front/fs_iilparser.h"
#include "value/TextUtil.h"

namespace pt {

// A grammar text is shared, not copied, with the parsers that use it; its address tells
// quickly whether a kept compiled grammar was made from it.
using GrammarText = std::shared_ptr<const std::string>;

enum class TfsILParser::Kind : unsigned char {
    Rule, // a rule definition: its children run as a sequence
    Char,
    Keyword,
    Ident,
    Number,
    String,
    FrString,
    Eol,
    Sequence,
    Switch,
    OptionalSwitch,
    Loop,
    OptionalLoop,
    Optional,
    Reference,
};

struct TfsILParser::Element {
    // Run and Match read the first fields for nearly every element they meet: they come first,
    // so that one or two cache lines hold them.
    Kind kind = Kind::Sequence;
    bool isRule = false;
    bool skipBlanks = true;   // char: skip="0" turns blank skipping off
    bool loopForgive = false; // loop: skip="1"
    bool term = false;
    bool hasErr = false;
    bool nodeIsUses = false; // node="uses": the clause's units are included
    bool nodeIsExpr = false; // node="expr": the end position is written too
    // A char, keyword or ident without node and children: matched by MatchToken, which needs
    // no frame of its own beyond the nesting count.
    bool plainToken = false;
    // A rule with a node whose first child is a plain token without an error and with a leaf,
    // and whose second child has a quick answer: where the token does not match, or the
    // second child fails at the byte after it, MatchSequence fails at once. Trying would write
    // the leaf and take it back with the rule's output, and record no error. (A type name
    // read first by a declaration that a "name =" assignment is not.)
    bool pairDecided = false;
    // Which matcher Enter calls (set when compiled).
    enum class Mode : unsigned char {
        General,
        Token,
        LineEnd,
        Sequence,
        Switch,
        Ladder
    } mode = Mode::General;
    // What the byte after the blanks at the element's start decides, for the scanner settings
    // of one MakeIL (filled by Analyse): the bytes where Match certainly fails, and those where
    // it certainly succeeds without reading anything; in both cases it writes no output,
    // records no error and nests at most quickDepth frames. Run answers such bytes without
    // descending. Derived data, so it may be filled in through a const element.
    mutable bool quick = false;
    mutable unsigned char analysis = 0;   // 0 not yet, 1 in progress, 2 done
    bool hasNode = false, hasAdd = false; // node and add are not empty
    mutable int quickDepth = 0;
    // The deepest nesting at which Run may take the quick answer (-1: it has none).
    mutable int quickDeepest = -1;
    // Where Match would only pass this element's frame on to one other element (a reference
    // without node, add, err or children goes to its rule; a rule or sequence without node or
    // add to its only child, unless that is a loop that may fail without putting the
    // position back, see PutsPositionBack): Run counts the frame and goes there directly.
    const Element* passTo = nullptr;
    // The end of that chain (an element that passes nothing on) and the frames up to it; when
    // every element on the way answers the first byte as this one does (passDirect), Run goes
    // to the end at once.
    const Element* passEnd = nullptr;
    int passFrames = 0;
    mutable bool passDirect = false;
    const Element* target = nullptr;
    // Mode::Ladder: the rule and the levels under it (see Ladder).
    const Ladder* ladder = nullptr;
    // Run reads a bit of each for nearly every element; Match reads the children.
    mutable std::bitset<256> fails;
    mutable std::bitset<256> passesEmpty;
    std::vector<const Element*> children;
    // Switch of at most 64 alternatives: by byte, the alternatives that byte does not rule
    // out (bit i: child i), valid while the nesting allows every child's quick answer.
    mutable std::vector<uint64_t> candidates;
    mutable int childrenQuickDepth = 0;
    // What the word after the blanks decides (filled by AnalyseWordLead): where `leadKnown`,
    // the element fails at a word start, without output, without a recorded error and within
    // leadDepth frames, unless the word is one of leadWords (lower case) or, with
    // leadNonKeywords, not a keyword. The statement alternatives of a line-based language
    // mostly begin with their keyword or a name, and a block's end word ("End", "Next",
    // "Wend") is neither: the per-line chain is not entered there at all.
    mutable unsigned char leadState = 0; // 0 not yet, 1 in progress, 2 done
    mutable bool leadKnown = false, leadNonKeywords = false;
    // With leadKnown: at such a word the element passes reading nothing (still without output
    // or error) instead of failing.
    mutable bool leadOptional = false;
    mutable int leadDepth = 0;
    mutable std::vector<std::string> leadWords;
    // Switch: the children whose lead is known, those of them open at a word that is no
    // keyword, the ones each keyword text leaves open, and the frames they need to fail.
    mutable uint64_t wordDecided = 0, wordNonKeywordOpen = 0;
    // The decided children worth looking at the word for (see AnalyseGrammar): only where
    // the byte leaves one of them open is the word looked at.
    mutable uint64_t wordWorth = 0;
    // By the word's index in the scanner's keywords, the children it leaves open; the last
    // entry for a word that is no keyword. Empty: the word is never looked at.
    mutable std::vector<uint64_t> wordOpens;
    mutable int wordDepth = 0;

    std::string text;       // lower case
    std::string node;       // lower case
    std::string add;        // leaf element name, as written
    std::string addText;    // the leaf's text instead of the token, when not empty
    std::string errMessage; // resolved from the grammar's errors table
    std::string refName;    // lower-case rule name of a reference
    // Whether node and add read back from the document's text as these element names (no
    // blank, bracket or slash, no comment start); output with other names goes through it.
    bool nodeRegular = false, addRegular = false;
    TfsILTag nodeTag = TfsILTag::Other, addTag = TfsILTag::Other;
};

// An operator-precedence ladder: rules of the shape
//     level := prefix... operand (op operand)*
// where each level's operand is the next level's rule (a reference that only passes its frame
// on) and the last level's operand is anything (the factor). The expression rules of every
// language are such a chain, and only the top one writes a node: MatchLadder walks the levels
// itself instead of entering each level's rule, reference and loop through the general
// matchers, with the same frames, quick answers, output and errors.
struct TfsILParser::Ladder {
    static constexpr size_t kMaxLevels = 8;
    struct Level {
        const Element* rule = nullptr;
        std::vector<const Element*> prefix; // the children before the operand, run as they are
        const Element* operand = nullptr;   // a reference to the next level (not on the last)
        const Element* loop = nullptr;      // the optional loop of operator and operand
        const Element* op = nullptr;
        const Element* loopOperand = nullptr;
    };
    std::vector<Level> levels;
};

struct TfsILParser::CompiledGrammar {
    GrammarText Text; // the grammar document's text: the key of the kept grammars
    TfsXMLDocument Doc;
    std::vector<std::unique_ptr<Element>> Pool;
    std::vector<std::unique_ptr<Ladder>> Ladders;
    std::unordered_map<std::string, const Element*> Rules;
    // The scanner settings the elements' first-byte sets were worked out for (0: none yet).
    int AnalysedFor = 0;
    // The `parser` element applied to a scanner fresh from ResetSettings (null until the
    // grammar is selected again once compiled): selecting the language copies it, which costs
    // less than reading the settings from the document each compile.
    std::unique_ptr<TfsParser> Settings;
    bool SetsCommentLine2 = false;
    bool DeclareVars = true;
};

inline bool TfsILParser::TokenEquals(std::string_view token, const std::string& lowerText) const {
    if (token.size() != lowerText.size()) return false;
    // The text is lower case: the token's bytes, lowered unless case counts, must equal it.
    const bool exact = scanner_.CaseSensitive();
    for (size_t i = 0; i < token.size(); ++i)
        if ((exact ? token[i] : LowerAscii(token[i])) != lowerText[i]) return false;
    return true;
}

} // namespace pt
