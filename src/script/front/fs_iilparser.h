// TfsILParser: the grammar-driven front end shared by every script language, and the
// process-wide language registry.
//
// A language is an XML grammar text. SelectLanguage loads it, configures the scanner from its
// `parser` section and compiles its rules into a small element tree; MakeIL interprets that
// tree over the source text (recursive descent, alternatives in written order, the scanner
// position put back when an element fails) and produces the intermediate program: an XML
// document whose element names come from the grammar's `node` and `add` attributes.
//
// Invariants:
//  - While MakeIL runs, the intermediate program is a list of records: leaves and node ends.
//    A failing rule truncates the list back to the count it saw on entry; wrapping output in
//    a node appends one record that names that count as where its opening stands, so nothing
//    already written moves. The list becomes the tree the builder reads once, at the end; the
//    XML document of the program is made from that tree only when asked for.
//  - Only the first recorded error counts; a loop that completed a pass may forgive it.
//    Errors of included units are never forgiven.
//  - Element nesting is bounded (kMaxNesting frames, shared with nested unit parsers), so a
//    deeply nested script ends with the error "Nesting too deep" instead of a stack overflow.
//  - An element is passed over only where the byte after the blanks proves what trying it
//    would give: a failure, or a success that reads nothing, either one without output,
//    without a recorded error and within the nesting bound. The result is the same as trying.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/front/fs_iltree.h"
#include "script/front/fs_iparser.h"
#include "script/front/fs_xml.h"
#include "script/runtime/fs_iinterpreter.h"

namespace pt {

// ---- Language registry ------------------------------------------------------------------------
// One process-wide list of (language name, grammar text); names match case-insensitively.
// Registering a present name replaces its grammar.
void RegisterLanguage(std::string_view name, std::string_view grammar);
// Raises "Language '%s' not found" for a name that is not registered.
std::string LanguageGrammar(std::string_view name);
// Registered names in registration order.
std::vector<std::string> LanguageNames();

// ---- What the parser needs from the script it compiles for ----------------------------------
class TfsILOwner {
public:
    virtual ~TfsILOwner() = default;
    virtual bool ExtendedCharset() const = 0;
    // Folders searched for unit files, in order.
    virtual std::vector<std::string> IncludePath() const = 0;
    // The OnGetUnit hook: returns false when the script has none; otherwise fills text.
    virtual bool GetUnit(const std::string& unitName, std::string& text) = 0;

    virtual std::string ErrorText() const = 0;
    virtual std::string ErrorLocation() const = 0;
    virtual std::string ErrorUnitName() const = 0;
    virtual void SetErrorText(const std::string& text) = 0;
    virtual void SetErrorLocation(const std::string& location) = 0;
    virtual void SetErrorUnitName(const std::string& unitName) = 0;
};

// A plain owner for tools and tests: fields instead of a script object.
class TfsILOwnerData : public TfsILOwner {
public:
    bool extendedCharset = false;
    std::vector<std::string> includePath{""};
    // Unset: no OnGetUnit hook, units are read from files along includePath.
    std::function<std::string(const std::string& unitName)> onGetUnit;
    std::string errorText, errorLocation, errorUnitName;

    bool ExtendedCharset() const override { return extendedCharset; }
    std::vector<std::string> IncludePath() const override { return includePath; }
    bool GetUnit(const std::string& unitName, std::string& text) override {
        if (!onGetUnit) return false;
        text = onGetUnit(unitName);
        return true;
    }
    std::string ErrorText() const override { return errorText; }
    std::string ErrorLocation() const override { return errorLocation; }
    std::string ErrorUnitName() const override { return errorUnitName; }
    void SetErrorText(const std::string& t) override { errorText = t; }
    void SetErrorLocation(const std::string& l) override { errorLocation = l; }
    void SetErrorUnitName(const std::string& u) override { errorUnitName = u; }
};

// The owner script itself: its error fields, IncludePath, OnGetUnit and ExtendedCharset.
class TfsScriptILOwner : public TfsILOwner {
public:
    explicit TfsScriptILOwner(TfsScript& script) : script_(script) {}
    TfsScript& Script() const { return script_; }

    bool ExtendedCharset() const override { return script_.ExtendedCharset; }
    std::vector<std::string> IncludePath() const override { return script_.IncludePath; }
    bool GetUnit(const std::string& unitName, std::string& text) override {
        if (!script_.OnGetUnit) return false;
        script_.OnGetUnit(&script_, unitName, text);
        return true;
    }
    std::string ErrorText() const override { return script_.ErrorText; }
    std::string ErrorLocation() const override { return script_.ErrorLocation; }
    std::string ErrorUnitName() const override { return script_.ErrorUnitName; }
    void SetErrorText(const std::string& t) override { script_.ErrorText = t; }
    void SetErrorLocation(const std::string& l) override { script_.ErrorLocation = l; }
    void SetErrorUnitName(const std::string& u) override { script_.ErrorUnitName = u; }

private:
    TfsScript& script_;
};

// Splits a text into lines the way a line list loads it (CR LF, LF or CR end a line; a final
// line end adds no empty line), and joins lines with CR LF after every line, the last included.
std::vector<std::string> SplitLines(std::string_view text);
std::string JoinLines(const std::vector<std::string>& lines);

class TfsILParser {
public:
    // Element frames allowed on the stack during one MakeIL, nested unit parsers included:
    // about 250 nested parentheses, under 1 MB of stack (about 5 MB with AddressSanitizer).
    static constexpr int kMaxNesting = 2500;

    explicit TfsILParser(TfsILOwner& owner);
    // Parses for a script object (the usual case): the parser reads and fills its fields.
    explicit TfsILParser(TfsScript& script);
    ~TfsILParser();
    TfsILParser(const TfsILParser&) = delete;
    TfsILParser& operator=(const TfsILParser&) = delete;

    // May raise "Language '%s' not found".
    void SelectLanguage(std::string_view languageName);
    // Returns true when the intermediate document was produced; always sets the owner's
    // ErrorText and ErrorLocation (empty when nothing was recorded). Raises "Invalid language
    // definition" for a reference to a missing rule, and file errors of unit files.
    bool MakeIL(std::string_view text);

    // The intermediate program as a document; its root is the `program` element (nameless
    // and empty when MakeIL failed). Made from the tree on first use after MakeIL.
    TfsXMLDocument& ILDocument() const;
    // The intermediate program as the builder reads it; null when MakeIL failed.
    const TfsILNode* ILRoot() const { return tree_.Root(); }
    // The grammar document of the selected language.
    TfsXMLDocument& Grammar();
    // The scanner, holding the text parsed last (the builder maps positions through it).
    TfsParser& Scanner() { return scanner_; }
    TfsILOwner& Owner() { return owner_; }
    // The script when created for one (nested unit parsers share it); null otherwise.
    TfsScript* Script() const { return script_; }

    const std::string& LanguageName() const { return languageName_; }
    bool NeedDeclareVars() const { return needDeclareVars_; }
    // Empty for the main text; the unit file name for a nested unit parser.
    const std::string& UnitName() const { return unitName_; }
    void SetUnitName(std::string name) { unitName_ = std::move(name); }
    // Units included so far (shared with nested parsers by copying in and out).
    std::vector<std::string>& IncludedUnits() { return included_; }

private:
    struct Element;
    struct Ladder;
    enum class Kind : unsigned char;

    void CompileGrammar();
    bool ApplyParserSettings(TfsParser& scanner, bool& setsCommentLine2) const;
    static bool PutsPositionBack(const Element& e);
    // Finds the operator-precedence ladders among the rules (see Ladder).
    void CompileLadders();
    // The tree from the records (every name reads back as written, no unit text).
    void BuildTree(const TfsXMLItem* types);
    // The records as the document's text, one tag (or unit) per line.
    std::string RecordsAsXml() const;
    void OpeningsByIndex(std::vector<uint32_t>& first, std::vector<uint32_t>& closes) const;
    void AppendPosition(std::string& out, int p) const;
    void AppendLeaf(std::string_view name, TfsILTag tag, std::string_view text, int p);
    Element* CompileElement(const TfsXMLItem& item, bool isRule);
    const Element* FindRule(std::string_view lowerName) const;

    bool Match(const Element& e);
    bool MatchToken(const Element& e);
    bool MatchLineEnd(const Element& e);
    bool TokenAt(const Element& e, int p, std::string_view& token, char& punctuation, int& end);
    bool PairFails(const Element& e);
    // The word starting at q (read once per position), empty for an identifier element when
    // the word is a keyword; `end` gets the position after the word.
    std::string_view WordAt(int q, Kind kind, int& end);
    bool MatchSequence(const Element& e);
    bool MatchSwitch(const Element& e);
    bool MatchAlternatives(const Element& e, int savedPos);
    bool Enter(const Element& e);
    bool Descend(const Element& e);
    // Match, unless the byte after the blanks already decides the element.
    bool Run(const Element& e);
    int QuickAnswer(const Element& e);
    // Run for an element that passes its frame on, its own quick answer taken.
    bool RunPassedOn(const Element& e);
    // Fills every element's first-byte sets for the current scanner settings.
    void AnalyseGrammar();
    void Analyse(const Element& e);
    void AnalyseWordLead(const Element& e);
    // A switch's children (bit i: child i) that the word at q does not rule out.
    uint64_t WordOpens(const Element& e, int q);
    static constexpr int kWordWorthDepth = 6;
    static constexpr size_t kMaxWordKeywords = 256;
    bool MatchLoop(const Element& e, int savedPos);
    bool MatchLadder(const Element& top);
    bool TokenEquals(std::string_view token, const std::string& lowerText) const;
    bool FirstCharMayMatch(unsigned char c, char lowerFirst) const;
    // Where blank skipping from p ends; the text is fixed during MakeIL, so it is cached.
    int SkippedFrom(int p) {
        const int q = skipped_[static_cast<size_t>(p)];
        return q != 0 ? q : SkipFrom(p);
    }
    // Skips from p, leaving the scanner there, and keeps where skipping ended.
    int SkipFrom(int p);
    void RecordError(const Element& e, int savedPos);
    void EmitNode(const Element& e, bool success, int savedPos, size_t& savedRecords);
    void IncludeUnits(size_t& savedRecords);
    void IncludeUnit(const std::string& name, size_t& savedRecords);
    std::string ReadUnitText(const std::string& name);

    std::unique_ptr<TfsScriptILOwner> scriptOwner_; // when created for a script
    TfsILOwner& owner_;
    TfsScript* script_ = nullptr;
    TfsParser scanner_;
    mutable TfsXMLDocument il_;
    mutable bool ilReady_ = true; // il_ holds the program of tree_
    TfsILTree tree_;
    std::string languageName_;
    std::string unitName_;
    bool needDeclareVars_ = true;
    std::vector<std::string> included_;

    // The selected language's grammar document and its compiled form (every element owned by
    // Pool; rules by lower-case name, first wins). Compiling a grammar costs about as much as
    // parsing a short script, so compiled grammars are kept process-wide and lent to one
    // parser at a time (the analysis of one MakeIL is written into the elements).
    struct CompiledGrammar;
    std::unique_ptr<CompiledGrammar> grammar_;
    void ReturnGrammar() noexcept; // to the kept grammars; grammar_ is null after
    struct KeptGrammarStore;
    static KeptGrammarStore& KeptGrammars();

    // State of one MakeIL: the output records. A leaf's text, and a unit's name and program
    // text, are in the arena; names are the grammar's own strings (or fixed ones).
    struct Record {
        enum Kind : unsigned char { Leaf, Close, Unit } kind;
        bool hasPos1;          // Close: the node is an expression, its end is written too
        TfsILTag tag;          // of the name
        std::string_view name; // element name
        uint32_t textAt, textSize;
        uint32_t extraAt, extraSize; // Unit: the unit's program as text
        int pos, pos1;               // scanner positions
        uint32_t openAt;             // Close: the record its opening stands before
    };
    std::string arena_;
    std::vector<Record> records_;
    std::string ownedToken_; // a token the scanner built (numbers, strings), while it is used
    bool irregular_ = false; // a name or unit that only the document's text gives right
    std::string errorText_;
    std::string errorPos_;
    // Where the recorded error stands, until MakeIL ends; 0: errorPos_ says it. Most errors
    // are forgiven, so their position is written as text only once one is reported.
    int errorAt_ = 0;
    bool errorForgivable_ = false;
    bool errorFatal_ = false; // from an included unit: no loop forgives it
    int depth_ = 0;
    std::vector<int> skipped_; // by position; 0 = not computed yet
    // By position of a word's first byte: where the word ends (kWordEnd bits), and once
    // looked up whether it is a keyword; 0 = not read yet. Alternatives read the same word
    // again and again.
    std::vector<int> words_;
    static constexpr int kWordEnd = (1 << 29) - 1;
    static constexpr int kWordChecked = 1 << 29;
    static constexpr int kWordIsKeyword = 1 << 30;
    // The keyword index of the word WordOpens looked up last, and where it stands (0: none).
    int keywordAt_ = 0, keywordIndexAt_ = 0;
    // Bytes that can start a token of each kind under the current scanner settings.
    struct ByteClasses {
        std::bitset<256> punctuation, wordStarts, numberStarts, stringStarts;
    };
    ByteClasses bytes_;
};

} // namespace pt
