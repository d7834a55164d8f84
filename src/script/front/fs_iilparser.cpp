#include "script/front/fs_iilparser.h"
#include "script/front/fs_iilgrammar.h"
#include "value/TextUtil.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "common/Classes.h"
#include "common/Streams.h"
#include "platform/Sandbox.h"
#include "value/KeptBlocks.h"
#include "value/fs_errors.h"

namespace pt {

namespace {

// Whether a line "<name ...>" is read back with exactly this element name.
bool ReadsBackAsName(std::string_view name) {
    return !name.empty() && name.find_first_of(" <>/") == std::string_view::npos &&
           !name.starts_with("!--");
}

// ---- Language registry ------------------------------------------------------------------------

struct LanguageRegistry {
    std::mutex lock;
    std::vector<std::pair<std::string, GrammarText>> languages;
};

LanguageRegistry& Languages() {
    static LanguageRegistry registry;
    return registry;
}

GrammarText SharedGrammar(std::string_view name) {
    LanguageRegistry& r = Languages();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& entry : r.languages)
        if (IsSameText(entry.first, name)) return entry.second;
    RaiseError("Language '" + std::string(name) + "' not found");
}

bool SameGrammar(const GrammarText& a, const GrammarText& b) {
    return a == b || (a && b && *a == *b);
}

const char* const kCRLF = "\r\n";

} // namespace

void RegisterLanguage(std::string_view name, std::string_view grammar) {
    LanguageRegistry& r = Languages();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& entry : r.languages)
        if (IsSameText(entry.first, name)) {
            entry.second = std::make_shared<const std::string>(grammar);
            return;
        }
    r.languages.emplace_back(std::string(name), std::make_shared<const std::string>(grammar));
}

std::string LanguageGrammar(std::string_view name) {
    return *SharedGrammar(name);
}

std::vector<std::string> LanguageNames() {
    LanguageRegistry& r = Languages();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<std::string> names;
    for (const auto& entry : r.languages) names.push_back(entry.first);
    return names;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        lines.emplace_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    // Written in place: a script has many short lines, and appending costs a call and a
    // capacity test per piece.
    std::string text(size, '\0');
    char* out = text.data();
    for (const auto& l : lines) {
        std::memcpy(out, l.data(), l.size());
        out += l.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

// A unit file's text with every line ended by CR LF, where only LF ends a line: positions in a
// unit count lines as they do in the main text (and as an editor shows the file), so a lone CR
// stays a character of its line.
static std::string UnitLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    size_t i = 0;
    while (i < text.size()) {
        size_t lf = text.find('\n', i);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t stop = end > i && text[end - 1] == '\r' ? end - 1 : end;
        out.append(text.substr(i, stop - i)).append(kCRLF);
        i = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return out;
}

// ---- Compiled grammar -------------------------------------------------------------------------

// Compiled grammars not lent out, by grammar text; a few per language are enough for the
// threads that compile at once (more are compiled when needed and dropped when returned).
// They are freed when the library unloads (or the process ends); a grammar returned after
// that is freed at once.
struct TfsILParser::KeptGrammarStore {
    static constexpr size_t kPerText = 4;
    std::mutex Lock;
    std::vector<std::unique_ptr<CompiledGrammar>> Grammars;
    bool Gone = false;
    ~KeptGrammarStore() {
        // Elements freed now must not go into this thread's kept blocks: the hook that frees
        // those at thread exit would belong to a library no longer loaded.
        StopKeepingBlocks();
        std::lock_guard<std::mutex> lock(Lock);
        Gone = true;
        Grammars.clear();
    }
};

TfsILParser::KeptGrammarStore& TfsILParser::KeptGrammars() {
    static KeptGrammarStore store;
    return store;
}

TfsILParser::TfsILParser(TfsILOwner& owner) : owner_(owner) {}

TfsILParser::TfsILParser(TfsScript& script)
    : scriptOwner_(std::make_unique<TfsScriptILOwner>(script)), owner_(*scriptOwner_),
      script_(&script) {}

TfsILParser::~TfsILParser() {
    ReturnGrammar();
}

TfsXMLDocument& TfsILParser::Grammar() {
    if (!grammar_) grammar_ = std::make_unique<CompiledGrammar>();
    return grammar_->Doc;
}

void TfsILParser::ReturnGrammar() noexcept {
    if (!grammar_ || !grammar_->Text) {
        grammar_.reset();
        return;
    }
    try {
        KeptGrammarStore& store = KeptGrammars();
        std::lock_guard<std::mutex> lock(store.Lock);
        auto& kept = store.Grammars;
        const size_t same =
            static_cast<size_t>(std::count_if(kept.begin(), kept.end(), [&](const auto& g) {
                return SameGrammar(g->Text, grammar_->Text);
            }));
        if (!store.Gone && same < KeptGrammarStore::kPerText) kept.push_back(std::move(grammar_));
    } catch (...) {
        // Not kept: the grammar is compiled again next time.
    }
    grammar_.reset();
}

void TfsILParser::SelectLanguage(std::string_view languageName) {
    // The tree names its elements with the grammar's own strings: a program made under the
    // grammar held so far is read from its document from now on.
    if (!ilReady_) {
        ILDocument();
        tree_.Clear();
        tree_.SetRoot(tree_.Adopt(il_.Root()));
    }
    languageName_ = std::string(languageName);
    needDeclareVars_ = true;

    GrammarText text;
    try {
        text = SharedGrammar(languageName);
    } catch (...) {
        scanner_.ResetSettings(); // a language not found leaves the defaults
        throw;
    }
    if (!grammar_ || !SameGrammar(grammar_->Text, text)) {
        ReturnGrammar();
        KeptGrammarStore& store = KeptGrammars();
        std::lock_guard<std::mutex> lock(store.Lock);
        auto& kept = store.Grammars;
        auto it = std::find_if(kept.begin(), kept.end(),
                               [&](const auto& g) { return SameGrammar(g->Text, text); });
        if (it != kept.end()) {
            grammar_ = std::move(*it);
            kept.erase(it);
        }
    }
    if (grammar_) {
        // Compiled before: the settings as ResetSettings and the `parser` element leave them,
        // from the copy, with the two that ResetSettings keeps carried over.
        if (!grammar_->Settings) {
            auto fresh = std::make_unique<TfsParser>();
            grammar_->DeclareVars = ApplyParserSettings(*fresh, grammar_->SetsCommentLine2);
            grammar_->Settings = std::move(fresh);
        }
        const bool caseSensitive = scanner_.CaseSensitive();
        const bool keepLine2 = !grammar_->SetsCommentLine2 && !scanner_.CommentLine2().empty();
        const std::string line2 = keepLine2 ? scanner_.CommentLine2() : std::string();
        scanner_.CopySettingsFrom(*grammar_->Settings);
        if (caseSensitive) scanner_.SetCaseSensitive(true);
        if (keepLine2) scanner_.SetCommentLine2(line2);
        needDeclareVars_ = grammar_->DeclareVars;
        if (owner_.ExtendedCharset()) scanner_.AddExtendedCharset();
        return;
    }

    scanner_.ResetSettings();
    grammar_ = std::make_unique<CompiledGrammar>();
    grammar_->Doc.LoadFromString(*text);
    bool setsCommentLine2 = false;
    needDeclareVars_ = ApplyParserSettings(scanner_, setsCommentLine2);
    if (owner_.ExtendedCharset()) scanner_.AddExtendedCharset();
    CompileGrammar();
    // Kept for the next parser only once it compiled whole.
    grammar_->Text = std::move(text);
}

// The keywords and settings of the grammar's `parser` element, applied to scanner; whether
// the language needs declarations, and whether it sets line comment 2.
bool TfsILParser::ApplyParserSettings(TfsParser& scanner, bool& setsCommentLine2) const {
    TfsXMLItem* parser = grammar_->Doc.Root()->FindItem("parser");
    TfsXMLItem* keywords = parser->FindItem("keywords");
    std::vector<std::string_view> words;
    words.reserve(static_cast<size_t>(keywords->Count()));
    for (int i = 0; i < keywords->Count(); ++i) words.push_back(keywords->Items(i)->Name);
    scanner.AddKeywords(words);
    bool declareVars = true;
    setsCommentLine2 = false;
    for (int i = 0; i < parser->Count(); ++i) {
        const TfsXMLItem* setting = parser->Items(i);
        std::string key = LowerCaseAscii(setting->Name);
        std::string value = setting->Prop("text");
        if (key == "declarevars") {
            if (value == "0") declareVars = false;
        } else if (key != "keywords" && key != "errors") {
            scanner.ApplySetting(key, value);
            if (key == "commentline2") setsCommentLine2 = true;
        }
    }
    return declareVars;
}

void TfsILParser::CompileGrammar() {
    grammar_->Pool.clear();
    grammar_->Rules.clear();
    grammar_->AnalysedFor = 0;
    TfsXMLItem* root = grammar_->Doc.Root();
    for (int i = 0; i < root->Count(); ++i) {
        Element* rule = CompileElement(*root->Items(i), true);
        grammar_->Rules.emplace(LowerCaseAscii(root->Items(i)->Name),
                                rule); // the first definition wins
    }
    for (auto& e : grammar_->Pool) {
        if (e->kind == Kind::Reference) {
            e->target = FindRule(e->refName);
            if (e->target && e->node.empty() && e->add.empty() && !e->hasErr && e->children.empty())
                e->passTo = e->target;
        } else if ((e->kind == Kind::Rule || e->kind == Kind::Sequence) && e->node.empty() &&
                   e->add.empty() && e->children.size() == 1 && PutsPositionBack(*e->children[0])) {
            e->passTo = e->children[0];
        }
    }
    // PIPETASK_NO_FAST_PATHS matches every element as written, to prove both ways agree.
    const bool fast = FastPathsEnabled();
    if (fast) CompileLadders();
    for (auto& e : grammar_->Pool) {
        // A sequence whose first child writes a leaf that its failure takes back (a rule with a
        // node) is worth deciding by its first two tokens, where the second child can fail.
        const Element* first = e->children.empty() ? nullptr : e->children[0];
        const Element* second = e->children.size() < 2 ? nullptr : e->children[1];
        e->pairDecided = fast && e->mode == Element::Mode::Sequence && second &&
                         first->plainToken && !first->hasErr && first->hasAdd && e->isRule &&
                         e->hasNode && !e->nodeIsUses && !e->hasAdd &&
                         second->kind != Kind::Optional && second->kind != Kind::OptionalLoop &&
                         second->kind != Kind::OptionalSwitch;
    }
    for (auto& e : grammar_->Pool) {
        // A chain that comes back to itself (a rule that only calls itself) is walked frame by
        // frame to the nesting limit, as Match would.
        int frames = 0;
        const Element* end = e.get();
        while (end->passTo && frames <= static_cast<int>(grammar_->Pool.size())) {
            end = end->passTo;
            ++frames;
        }
        if (frames > 0 && !end->passTo) {
            e->passEnd = end;
            e->passFrames = frames;
        }
    }
}

// Whether the element, where it fails, leaves the position where it started (a rule or
// sequence around it does that itself, so only then may it pass its frame on). Only a loop
// may not: a first pass that fails after some of its children matched ends there. A loop of
// one child fails only where that child fails in the first pass.
bool TfsILParser::PutsPositionBack(const Element& e) {
    if (e.kind != Kind::Loop) return true;
    return e.children.empty() || (e.children.size() == 1 && PutsPositionBack(*e.children[0]));
}

void TfsILParser::CompileLadders() {
    grammar_->Ladders.clear();
    // The level a rule makes, if it has the shape: children before the operand, the operand,
    // and an optional loop of exactly an operator and the same operand, nothing written
    // around them but the top rule's node.
    // A reference that only hands its frame on to its rule.
    auto passesToRule = [](const Element* e) {
        return e->kind == Kind::Reference && e->passTo != nullptr;
    };
    auto level = [&](const Element& r, bool top, Ladder::Level& out) {
        if (r.kind != Kind::Rule ||
            (r.mode != Element::Mode::Sequence && r.mode != Element::Mode::Ladder) || r.hasAdd ||
            r.hasErr || (r.hasNode && (!top || r.nodeIsUses)) || r.children.size() < 2)
            return false;
        const Element* loop = r.children.back();
        const Element* operand = r.children[r.children.size() - 2];
        if (loop->kind != Kind::OptionalLoop || !loop->text.empty() || loop->hasNode ||
            loop->hasAdd || loop->children.size() != 2 || !passesToRule(operand) ||
            !passesToRule(loop->children[1]) || loop->children[1]->target != operand->target)
            return false;
        out.rule = &r;
        out.prefix.assign(r.children.begin(), r.children.end() - 2);
        out.operand = operand;
        out.loop = loop;
        out.op = loop->children[0];
        out.loopOperand = loop->children[1];
        return true;
    };
    for (auto& e : grammar_->Pool) {
        Ladder::Level top;
        if (!e->isRule || !level(*e, true, top)) continue;
        auto ladder = std::make_unique<Ladder>();
        ladder->levels.push_back(std::move(top));
        for (;;) {
            const Element* next = ladder->levels.back().operand->target;
            bool seen = false;
            for (const Ladder::Level& l : ladder->levels) seen = seen || l.rule == next;
            Ladder::Level inner;
            if (seen || ladder->levels.size() == Ladder::kMaxLevels || !level(*next, false, inner))
                break;
            ladder->levels.push_back(std::move(inner));
        }
        // A single level saves too little to be worth a matcher of its own.
        if (ladder->levels.size() < 2) continue;
        e->ladder = ladder.get();
        e->mode = Element::Mode::Ladder;
        grammar_->Ladders.push_back(std::move(ladder));
    }
}

TfsILParser::Element* TfsILParser::CompileElement(const TfsXMLItem& item, bool isRule) {
    grammar_->Pool.push_back(std::make_unique<Element>());
    Element* e = grammar_->Pool.back().get();
    e->isRule = isRule;
    const std::string name = LowerCaseAscii(item.Name);
    if (isRule)
        e->kind = Kind::Rule;
    else if (name == "char")
        e->kind = Kind::Char;
    else if (name == "keyword")
        e->kind = Kind::Keyword;
    else if (name == "ident")
        e->kind = Kind::Ident;
    else if (name == "number")
        e->kind = Kind::Number;
    else if (name == "string")
        e->kind = Kind::String;
    else if (name == "frstring")
        e->kind = Kind::FrString;
    else if (name == "eol")
        e->kind = Kind::Eol;
    else if (name == "sequence")
        e->kind = Kind::Sequence;
    else if (name == "switch")
        e->kind = Kind::Switch;
    else if (name == "optionalswitch")
        e->kind = Kind::OptionalSwitch;
    else if (name == "loop")
        e->kind = Kind::Loop;
    else if (name == "optionalloop")
        e->kind = Kind::OptionalLoop;
    else if (name == "optional")
        e->kind = Kind::Optional;
    else {
        e->kind = Kind::Reference;
        e->refName = name;
    }

    // Most grammar elements have no attributes at all, and then every default holds.
    if (!item.Text.empty()) {
        e->text = LowerCaseAscii(item.Prop("text"));
        e->node = LowerCaseAscii(item.Prop("node"));
        e->nodeIsUses = e->node == "uses";
        e->nodeIsExpr = e->node == "expr";
        e->add = item.Prop("add");
        e->addText = item.Prop("addtext");
        e->hasNode = !e->node.empty();
        e->hasAdd = !e->add.empty();
        e->nodeTag = TagOfName(e->node);
        e->addTag = TagOfName(e->add);
        e->nodeRegular = ReadsBackAsName(e->node);
        e->addRegular = ReadsBackAsName(e->add);
        const std::string skip = item.Prop("skip");
        e->skipBlanks = skip != "0";
        e->loopForgive = skip == "1";
        e->term = item.Prop("term") == "1";
        const std::string err = item.Prop("err");
        if (!err.empty()) {
            e->hasErr = true;
            TfsXMLItem* errors = grammar_->Doc.Root()->FindItem("parser")->FindItem("errors");
            int index = errors->Find(err);
            if (index >= 0) e->errMessage = errors->Items(index)->Prop("text");
        }
    }
    for (int i = 0; i < item.Count(); ++i)
        e->children.push_back(CompileElement(*item.Items(i), false));
    e->plainToken = (e->kind == Kind::Char || e->kind == Kind::Keyword || e->kind == Kind::Ident) &&
                    e->children.empty() && !e->hasNode;
    e->mode = e->plainToken                                                ? Element::Mode::Token
              : e->kind == Kind::Rule || e->kind == Kind::Sequence         ? Element::Mode::Sequence
              : e->kind == Kind::Switch || e->kind == Kind::OptionalSwitch ? Element::Mode::Switch
              : e->kind == Kind::Eol && e->children.empty() && !e->hasNode && !e->hasAdd
                  ? Element::Mode::LineEnd
                  : Element::Mode::General;
    return e;
}

const TfsILParser::Element* TfsILParser::FindRule(std::string_view lowerName) const {
    auto it = grammar_->Rules.find(std::string(lowerName));
    return it == grammar_->Rules.end() ? nullptr : it->second;
}

// A leaf for every token kept (about one per two tokens), and as many taken back: inlined
// into the matchers.
inline void TfsILParser::AppendLeaf(std::string_view name, TfsILTag tag, std::string_view text,
                                    int p) {
    const size_t at = arena_.size();
    arena_ += text;
    records_.push_back({Record::Leaf, false, tag, name, static_cast<uint32_t>(at),
                        static_cast<uint32_t>(text.size()), 0, 0, p, 0, 0});
}

// ---- MakeIL -------------------------------------------------------------------------------

namespace {

// Thrown when element nesting passes the limit; MakeIL turns it into a recorded error.
struct NestingTooDeep {};

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > TfsILParser::kMaxNesting) {
            --depth_;
            throw NestingTooDeep{};
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

const char* const kNestingTooDeep = "Nesting too deep";

} // namespace

bool TfsILParser::MakeIL(std::string_view text) {
    // The nesting count as it was, whatever ends the parse (the matchers leave it to this).
    struct KeepDepth {
        int& depth;
        const int at = depth;
        ~KeepDepth() { depth = at; }
    } keepDepth{depth_};
    records_.clear();
    arena_.clear();
    keywordAt_ = 0;
    irregular_ = false;
    tree_.Clear();
    ilReady_ = true;
    errorText_.clear();
    errorPos_.clear();
    errorAt_ = 0;
    errorForgivable_ = false;
    errorFatal_ = false;
    if (unitName_.empty()) owner_.SetErrorUnitName("");
    scanner_.SetText(text);
    // About one record per two tokens survives, but failing rules write about as many again
    // before they are taken back.
    records_.reserve(text.size() / 2 + 16);
    arena_.reserve(text.size() / 2 + 16);

    // A language directive "#language Name" counts only at the very first byte.
    int start = 1;
    scanner_.SetPosition(1);
    if (scanner_.ReadPunctuation() == "#" && IsSameText(scanner_.ReadIdentifier(), "language")) {
        const std::string_view src = scanner_.Text();
        const size_t from = static_cast<size_t>(scanner_.Position() - 1);
        size_t cr = src.find('\r', from);
        size_t to = cr == std::string_view::npos ? src.size() : cr;
        size_t b = from, e = to;
        while (b < e && static_cast<unsigned char>(src[b]) <= 32) ++b;
        while (e > b && static_cast<unsigned char>(src[e - 1]) <= 32) --e;
        SelectLanguage(src.substr(b, e - b));
        // The program starts after the directive's line end (CR LF, or a lone CR).
        const size_t after = cr == std::string_view::npos                 ? src.size()
                             : cr + 1 < src.size() && src[cr + 1] == '\n' ? cr + 2
                                                                          : cr + 1;
        start = static_cast<int>(after) + 1;
    }
    scanner_.SetPosition(start);
    // Settings are final now (a directive may have changed them).
    skipped_.assign(static_cast<size_t>(scanner_.Size()) + 2, 0);
    words_.assign(static_cast<size_t>(scanner_.Size()) + 2, 0);
    AnalyseGrammar();

    const Element* program = FindRule("program");
    if (!program) RaiseError("Invalid language definition");
    bool matched = false;
    try {
        matched = Enter(*program);
    } catch (const NestingTooDeep&) {
        if (errorText_.empty() || errorForgivable_) {
            errorText_ = kNestingTooDeep;
            errorPos_ = scanner_.PositionText(SkippedFrom(scanner_.Position()));
            errorAt_ = 0;
        }
        matched = false;
    } catch (const EScriptError& e) {
        // A character code too large for the scanner is an error of the source, reported at
        // the start of the literal that holds it.
        if (e.className() != kEConvertError) throw;
        errorText_ = e.message();
        errorPos_ = scanner_.PositionText(scanner_.TokenStart());
        errorAt_ = 0;
        matched = false;
    }

    bool ok = false;
    if (matched && errorText_.empty()) {
        TfsXMLItem* types = grammar_->Doc.Root()->FindItem("types");
        if (irregular_) {
            // Names that the document's text reads differently, or units as text: the tree is
            // what reading that text gives.
            il_.LoadFromString(RecordsAsXml());
            il_.Root()->Add()->CopyFrom(types);
            tree_.SetRoot(tree_.Adopt(il_.Root()));
        } else {
            BuildTree(types);
            ilReady_ = false; // the document is made when asked for
        }
        ok = true;
    } else {
        // No stale program from an earlier parse is left for a builder to find.
        il_.Root()->Clear();
        il_.Root()->Name.clear();
        il_.Root()->Text.clear();
    }
    records_.clear();
    arena_.clear();
    skipped_.clear();
    words_.clear();
    if (errorAt_ != 0) errorPos_ = scanner_.PositionText(errorAt_);
    errorAt_ = 0;
    owner_.SetErrorLocation(errorPos_);
    owner_.SetErrorText(errorText_);
    return ok;
}

// Where each node's opening stands: before the record at its close's openAt, nodes that close
// later first. Gives, for each record index, the closes whose openings stand before it.
void TfsILParser::OpeningsByIndex(std::vector<uint32_t>& first,
                                  std::vector<uint32_t>& closes) const {
    const size_t n = records_.size();
    first.assign(n + 2, 0);
    for (const Record& r : records_)
        if (r.kind == Record::Close) ++first[r.openAt + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    closes.resize(first[n + 1]);
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t j = n; j-- > 0;)
        if (records_[j].kind == Record::Close)
            closes[fill[records_[j].openAt]++] = static_cast<uint32_t>(j);
}

void TfsILParser::BuildTree(const TfsXMLItem* types) {
    // The tree keeps the arena's buffer itself (MakeIL is done with it).
    const char* const chars = tree_.Keep(std::move(arena_)).data();
    // One pass in record order. Every finished node and leaf waits on a stack until a close
    // takes it as a child. The records nest, so the children of a close are the waiting
    // entries from the one that starts at the record its opening stands before: where that
    // entry waits is kept by the record it starts at (a node starts where its opening stands,
    // a leaf at itself), and a close waits in its first child's place.
    const size_t n = records_.size();
    const auto waitingNodes = std::make_unique_for_overwrite<const TfsILNode*[]>(n + 1);
    const auto slotsOfStarts = std::make_unique_for_overwrite<uint32_t[]>(n + 1);
    const TfsILNode** const waiting = waitingNodes.get();
    uint32_t* const slotOf = slotsOfStarts.get();
    size_t waits = 0;
    const Record* const records = records_.data();
    for (size_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        int line, column;
        if (r.kind == Record::Leaf) {
            // Leaves come in text order: mostly on the line of the one before.
            scanner_.LineAndColumn(r.pos, line, column);
            slotOf[i] = static_cast<uint32_t>(waits);
            waiting[waits++] = new (tree_.NodeStorage())
                TfsILNode(r.name, r.tag, std::string_view(chars + r.textAt, r.textSize),
                          TfsILNode::kText | TfsILNode::kPos, line, column, 0, 0, nullptr, 0);
            continue;
        }
        const size_t first = r.openAt < i ? slotOf[r.openAt] : waits;
        const size_t count = waits - first;
        const TfsILNode* const* from = waiting + first;
        // A node stands where its first token does, behind its children: on its first child's
        // line, mostly. Asking the scanner would send its last line back there and search for
        // the next leaf's line again.
        if (count > 0 && scanner_.OnLine(r.pos, from[0]->line_)) {
            line = from[0]->line_;
            column = r.pos - scanner_.LineStart(line);
        } else {
            scanner_.LineAndColumn(r.pos, line, column);
        }
        int line1 = 0, column1 = 0;
        uint8_t flags = TfsILNode::kPos;
        if (r.hasPos1) {
            scanner_.LineAndColumn(r.pos1, line1, column1);
            flags |= TfsILNode::kPos1;
        }
        const TfsILNode** kids = tree_.NewList(count);
        // Mostly one to three children: a call to copy them costs more than the copy.
        switch (count) {
        default:
            std::memcpy(kids, from, count * sizeof *kids);
            break;
        case 3:
            kids[2] = from[2];
            [[fallthrough]];
        case 2:
            kids[1] = from[1];
            [[fallthrough]];
        case 1:
            kids[0] = from[0];
            [[fallthrough]];
        case 0:
            break;
        }
        slotOf[r.openAt] = static_cast<uint32_t>(first);
        waiting[first] = new (tree_.NodeStorage()) TfsILNode(
            r.name, r.tag, {}, flags, line, column, line1, column1, kids, static_cast<int32_t>(count));
        waits = first + 1;
    }
    TfsILNode* root = tree_.NewNode();
    root->name_ = "program";
    const TfsILNode** kids = tree_.NewList(waits + 1);
    std::copy(waiting, waiting + waits, kids);
    kids[waits] = tree_.Adopt(types);
    root->kids_ = kids;
    root->count_ = static_cast<int32_t>(waits + 1);
    tree_.SetRoot(root);
}

void TfsILParser::AppendPosition(std::string& out, int p) const {
    int line = 0, column = 0;
    scanner_.LineAndColumn(p, line, column);
    char buf[24];
    char* end = std::to_chars(buf, buf + 11, line).ptr;
    *end++ = ':';
    end = std::to_chars(end, buf + sizeof buf, column).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

std::string TfsILParser::RecordsAsXml() const {
    std::string xml;
    xml.reserve(arena_.size() * 2 + 40 * records_.size() + 64);
    xml += "<?xml version=\"1.0\"?>\r\n<program>\r\n";
    std::vector<uint32_t> first, closes;
    OpeningsByIndex(first, closes);
    const size_t n = records_.size();
    for (size_t i = 0; i <= n; ++i) {
        for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
            const Record& c = records_[closes[k]];
            xml += '<';
            xml += c.name;
            xml += " pos=\"";
            AppendPosition(xml, c.pos);
            if (c.hasPos1) {
                xml += "\" pos1=\"";
                AppendPosition(xml, c.pos1);
            }
            xml += "\">\r\n";
        }
        if (i == n) break;
        const Record& r = records_[i];
        const std::string_view text(arena_.data() + r.textAt, r.textSize);
        switch (r.kind) {
        case Record::Leaf:
            xml += '<';
            xml += r.name;
            xml += " text=\"";
            AppendILTextValue(xml, text);
            xml += "\" pos=\"";
            AppendPosition(xml, r.pos);
            xml += "\"/>\r\n";
            break;
        case Record::Close:
            xml += "</";
            xml += r.name;
            xml += ">\r\n";
            break;
        case Record::Unit:
            xml += "<uses unit=\"";
            xml += text;
            xml += "\">\r\n";
            xml.append(arena_, r.extraAt, r.extraSize);
            xml += "\r\n</uses>\r\n";
            break;
        }
    }
    xml += "</program>";
    return xml;
}

TfsXMLDocument& TfsILParser::ILDocument() const {
    if (!ilReady_) {
        // Made once from the tree, as reading the parser's output as text would give it.
        TfsXMLItem* root = il_.Root();
        root->Clear();
        root->Name = "program";
        root->Text.clear();
        const TfsILNode* program = tree_.Root();
        root->ReserveItems(program->Count());
        for (int i = 0; i < program->Count(); ++i)
            root->AddItem(program->Items(i)->ToXml().release());
        ilReady_ = true;
    }
    return il_;
}

bool TfsILParser::FirstCharMayMatch(unsigned char c, char lowerFirst) const {
    const char ch = static_cast<char>(c);
    return scanner_.CaseSensitive() ? ch == lowerFirst : LowerAscii(ch) == lowerFirst;
}

// 1: the byte after the blanks proves that e fails here; 2: that it passes reading nothing;
// 0: it must be tried.
inline int TfsILParser::QuickAnswer(const Element& e) {
    if (depth_ > e.quickDeepest) return 0;
    const int p = scanner_.Position();
    int q = skipped_[static_cast<size_t>(p)];
    if (q == 0) {
        q = SkippedFrom(p);
        scanner_.MoveTo(p);
    }
    const auto b = static_cast<unsigned char>(scanner_.ByteAt(q));
    return e.fails[b] ? 1 : e.passesEmpty[b] ? 2 : 0;
}

// Run is called for nearly every element Match meets: the quick answer is taken inline.
inline bool TfsILParser::Run(const Element& e) {
    if (const int quick = QuickAnswer(e)) return quick == 2;
    return Descend(e);
}

// Run without the quick answer: to the element, or to where its frames are passed on.
inline bool TfsILParser::Descend(const Element& e) {
    if (!e.passTo) return Enter(e);
    if (e.passDirect && depth_ + e.passFrames <= kMaxNesting) {
        // No element on the way has an answer of its own: only their frames count. After a
        // throw MakeIL puts the count back.
        depth_ += e.passFrames;
        const bool result = Enter(*e.passEnd);
        depth_ -= e.passFrames;
        return result;
    }
    return RunPassedOn(e);
}

// Match, through the matcher made for the element's kind.
inline bool TfsILParser::Enter(const Element& e) {
    switch (e.mode) {
    case Element::Mode::Token:
        return MatchToken(e);
    case Element::Mode::Sequence:
        return MatchSequence(e);
    case Element::Mode::Switch:
        return MatchSwitch(e);
    case Element::Mode::LineEnd:
        return MatchLineEnd(e);
    case Element::Mode::Ladder:
        return MatchLadder(e);
    default:
        return Match(e);
    }
}

[[gnu::always_inline]] inline void TfsILParser::EmitNode(const Element& e, bool success,
                                                         int savedPos, size_t& savedRecords) {
    if (!e.hasNode) return;
    if (e.nodeIsUses) {
        IncludeUnits(savedRecords);
        return;
    }
    if (!success) {
        records_.resize(savedRecords);
        return;
    }
    if (!e.nodeRegular) irregular_ = true;
    const int current = scanner_.Position();
    int from = skipped_[static_cast<size_t>(savedPos)];
    if (from == 0) {
        from = SkipFrom(savedPos);
        scanner_.MoveTo(current);
    }
    records_.push_back({Record::Close, e.nodeIsExpr, e.nodeTag, e.node, 0, 0, 0, 0, from, current,
                        static_cast<uint32_t>(savedRecords)});
}

// Match for a rule or a sequence: the node and leaf around the children, which run in order.
bool TfsILParser::MatchSequence(const Element& e) {
    if (e.pairDecided && PairFails(e)) return false;
    DepthGuard guard(depth_);
    const int savedPos = scanner_.Position();
    size_t savedRecords = records_.size();
    if (!e.isRule && e.hasNode) EmitNode(e, true, savedPos, savedRecords);
    if (e.hasAdd) {
        if (!e.addRegular) irregular_ = true;
        AppendLeaf(e.add, e.addTag, e.addText, scanner_.Position());
    }
    bool result = true;
    for (const Element* child : e.children)
        if (!Run(*child)) {
            result = false;
            break;
        }
    if (!result) scanner_.MoveTo(savedPos);
    if (e.isRule) EmitNode(e, result, savedPos, savedRecords);
    return result;
}

// The levels of a ladder in one loop, as MatchSequence would match each level's rule, Run its
// children and MatchLoop its loop: the same frames counted at the same points, the same
// elements run at the same depths, the same positions put back and errors forgiven. Only the
// quick answers of the level rules and of the references between them are not asked for: by
// their analysis they give what trying gives.
bool TfsILParser::MatchLadder(const Element& top) {
    const Ladder& ladder = *top.ladder;
    const size_t last = ladder.levels.size() - 1;
    struct Active {
        int savedPos;
        size_t savedRecords;
        bool inLoop; // the loop's frame is entered and a pass runs
        int loopSavedPos, passStart, passes;
    };
    Active active[Ladder::kMaxLevels];
    // A frame entered, as DepthGuard counts it (MakeIL puts the count back after a throw).
    const auto frame = [this] {
        if (depth_ >= kMaxNesting) throw NestingTooDeep{};
        ++depth_;
    };
    size_t k = 0;
    bool result = false;
    bool passResult = false;

enter : // level k's rule: its frame, the children before its operand, its operand
{
    const Ladder::Level& level = ladder.levels[k];
    frame();
    Active& a = active[k];
    a.savedPos = scanner_.Position();
    a.savedRecords = records_.size();
    a.inLoop = false;
    for (const Element* child : level.prefix)
        if (!Run(*child)) {
            result = false;
            goto leave;
        }
    if (k < last) {
        frame(); // the reference to the next level
        ++k;
        goto enter;
    }
    if (!Run(*level.operand)) {
        result = false;
        goto leave;
    }
}

loop : // level k's operand, or a pass of its loop, has matched: the loop goes on
{
    const Ladder::Level& level = ladder.levels[k];
    Active& a = active[k];
    if (!a.inLoop) {
        if (const int quick = QuickAnswer(*level.loop)) {
            result = quick == 2;
            goto leave;
        }
        frame();
        a.inLoop = true;
        a.loopSavedPos = scanner_.Position();
        a.passes = 0;
    } else if (scanner_.Position() == a.passStart) {
        passResult = true; // no progress
        goto loopEnd;
    }
    ++a.passes;
    a.passStart = scanner_.Position();
    if (!Run(*level.op)) {
        passResult = false;
        goto loopEnd;
    }
    if (k < last) {
        frame(); // the reference to the next level
        ++k;
        goto enter;
    }
    if (!Run(*level.loopOperand)) {
        passResult = false;
        goto loopEnd;
    }
    goto loop;
}

loopEnd : // level k's loop ends with passResult
{
    const Active& a = active[k];
    if (a.passes >= 2) {
        if (!errorFatal_ && (ladder.levels[k].loop->loopForgive || errorForgivable_)) {
            errorText_.clear();
            errorPos_.clear();
            errorAt_ = 0;
            errorForgivable_ = false;
        }
    } else if (!passResult) {
        scanner_.MoveTo(a.loopSavedPos);
    }
    --depth_;
    result = true;
}

leave : // level k's rule ends with result
{
    Active& a = active[k];
    if (!result) scanner_.MoveTo(a.savedPos);
    --depth_;
    if (k == 0) {
        EmitNode(top, result, a.savedPos, a.savedRecords);
        return result;
    }
    --depth_; // the reference's frame
    --k;
    if (!active[k].inLoop) {
        if (result) goto loop;
        goto leave;
    }
    if (result) goto loop;
    passResult = false;
    goto loopEnd;
}
}

bool TfsILParser::MatchSwitch(const Element& e) {
    DepthGuard guard(depth_);
    return MatchAlternatives(e, scanner_.Position());
}

bool TfsILParser::MatchAlternatives(const Element& e, int savedPos) {
    // Every alternative starts from the same position, whatever the previous one left, so
    // the byte that decides many of them is the same for all: the answers Run would give
    // from it are taken here, without a call per alternative.
    const auto b = static_cast<unsigned char>(scanner_.ByteAt(SkippedFrom(savedPos)));
    if (!e.candidates.empty() && depth_ + e.childrenQuickDepth <= kMaxNesting) {
        // The same answers, from the table: only the alternatives the byte leaves open.
        uint64_t open = e.candidates[b];
        if ((open & e.wordWorth) != 0 && bytes_.wordStarts[b] &&
            depth_ + e.wordDepth <= kMaxNesting)
            open &= WordOpens(e, SkippedFrom(savedPos));
        for (; open != 0; open &= open - 1) {
            const Element* child = e.children[static_cast<size_t>(std::countr_zero(open))];
            scanner_.MoveTo(savedPos);
            if (child->quick && child->passesEmpty[b]) return true;
            if (Descend(*child)) return true;
        }
    } else
        for (const Element* child : e.children) {
            if (child->quick && depth_ + child->quickDepth <= kMaxNesting) {
                if (child->fails[b]) continue;
                if (child->passesEmpty[b]) {
                    scanner_.MoveTo(savedPos);
                    return true;
                }
            }
            scanner_.MoveTo(savedPos);
            if (Run(*child)) return true;
        }
    scanner_.MoveTo(savedPos);
    if (e.kind == Kind::OptionalSwitch) return true;
    RecordError(e, savedPos);
    return false;
}

// The switch's children that the word at q leaves open: all but those whose lead it rules out.
uint64_t TfsILParser::WordOpens(const Element& e, int q) {
    int& slot = words_[static_cast<size_t>(q)];
    if (slot == 0) slot = scanner_.WordEndFrom(q);
    if ((slot & kWordChecked) && !(slot & kWordIsKeyword)) return e.wordOpens.back();
    // Looked up here, and kept for the name read next; the switches nested at a line's start
    // ask for the same keyword one after the other.
    if (q == keywordAt_) return e.wordOpens[static_cast<size_t>(keywordIndexAt_)];
    const int end = slot & kWordEnd;
    const int index = scanner_.KeywordIndexAt(q, end);
    slot |= kWordChecked | (index >= 0 ? kWordIsKeyword : 0);
    if (index >= 0) {
        keywordAt_ = q;
        keywordIndexAt_ = index;
    }
    return index >= 0 ? e.wordOpens[static_cast<size_t>(index)] : e.wordOpens.back();
}

// The word at q, as ReadWordView and ReadIdentifierView give it, read once per position.
// Inlined into the token matchers: a call costs about as much as the lookup.
[[gnu::always_inline]] inline std::string_view TfsILParser::WordAt(int q, Kind kind, int& end) {
    int& slot = words_[static_cast<size_t>(q)];
    if (slot == 0) slot = scanner_.WordEndFrom(q);
    end = slot & kWordEnd;
    // Inside the text (a word start and its end): no range test.
    const std::string_view word(scanner_.Text().data() + q - 1, static_cast<size_t>(end - q));
    if (kind != Kind::Ident) return word;
    if (!(slot & kWordChecked))
        slot |= kWordChecked | (scanner_.KeywordIndexAt(q, end) >= 0 ? kWordIsKeyword : 0);
    return slot & kWordIsKeyword ? std::string_view{} : word;
}

// The token a plain token element reads from p, as MatchToken reads it: false when it does
// not match; otherwise the token and the position after it. A punctuation token is
// `punctuation`.
[[gnu::always_inline]] inline bool TfsILParser::TokenAt(const Element& e, int p,
                                                        std::string_view& token, char& punctuation,
                                                        int& end) {
    // Where the blanks end, looked up here (the callers move the scanner afterwards).
    int q = p;
    if (e.skipBlanks || e.kind != Kind::Char) {
        q = skipped_[static_cast<size_t>(p)];
        if (q == 0) q = SkipFrom(p);
    }
    if (e.kind == Kind::Char) {
        const char c = scanner_.ByteAt(q);
        if ((e.text.empty() || (e.text.size() == 1 && c == e.text[0])) &&
            bytes_.punctuation[static_cast<unsigned char>(c)]) {
            punctuation = c;
            token = std::string_view(&punctuation, 1);
            end = q + 1;
        }
    } else {
        const auto c = static_cast<unsigned char>(scanner_.ByteAt(q));
        if (bytes_.wordStarts[c] && (e.text.empty() || FirstCharMayMatch(c, e.text[0]))) {
            token = WordAt(q, e.kind, end);
        }
    }
    return !token.empty() && (e.text.empty() || TokenEquals(token, e.text));
}

// Match for a plain token (a third of all elements tried): the same reads, checks, error and
// leaf, without the general frame.
bool TfsILParser::MatchToken(const Element& e) {
    if (depth_ >= kMaxNesting) throw NestingTooDeep{};
    const int savedPos = scanner_.Position();
    std::string_view token;
    char punctuation = '\0';
    int end = savedPos;
    if (!TokenAt(e, savedPos, token, punctuation, end)) {
        if (e.hasErr) RecordError(e, savedPos);
        scanner_.MoveTo(savedPos);
        return false;
    }
    scanner_.MoveTo(end);
    if (e.hasAdd) {
        if (!e.addRegular) irregular_ = true;
        AppendLeaf(e.add, e.addTag, e.addText.empty() ? token : std::string_view(e.addText), end);
    }
    return true;
}

// Whether a sequence that begins with a plain token (see Element::pairDecided) fails as the
// token and the byte after it prove: the token does not match, or the second child fails at
// that byte by its quick answer.
bool TfsILParser::PairFails(const Element& e) {
    const Element& second = *e.children[1];
    // The second child runs inside the sequence's frame.
    if (depth_ + 1 > second.quickDeepest) return false;
    const int p = scanner_.Position();
    std::string_view token;
    char punctuation = '\0';
    int end = p;
    const bool matched = TokenAt(*e.children[0], p, token, punctuation, end);
    const bool fails =
        !matched || second.fails[static_cast<unsigned char>(scanner_.ByteAt(SkippedFrom(end)))];
    scanner_.MoveTo(p);
    return fails;
}

// Match for an `eol` without node, leaf or children (one per BasicScript line): the same read,
// error and position put back, without the general frame.
bool TfsILParser::MatchLineEnd(const Element& e) {
    if (depth_ >= kMaxNesting) throw NestingTooDeep{};
    const int savedPos = scanner_.Position();
    scanner_.MoveTo(SkippedFrom(savedPos));
    if (scanner_.ReadLineEndHere()) return true;
    RecordError(e, savedPos);
    scanner_.MoveTo(savedPos);
    return false;
}

bool TfsILParser::RunPassedOn(const Element& element) {
    // Elements that only pass their frame on are followed here; each counts as the frame Match
    // would have used for it.
    struct PassedOn {
        int& depth;
        int count = 0;
        ~PassedOn() { depth -= count; }
    } passedOn{depth_};
    for (const Element* e = &element;;) {
        if (depth_ >= kMaxNesting) throw NestingTooDeep{};
        ++depth_;
        ++passedOn.count;
        e = e->passTo;
        if (const int quick = QuickAnswer(*e)) return quick == 2;
        if (!e->passTo) return Enter(*e);
    }
}

int TfsILParser::SkipFrom(int p) {
    scanner_.MoveTo(p);
    scanner_.SkipBlanks();
    return skipped_[static_cast<size_t>(p)] = scanner_.Position();
}

bool TfsILParser::Match(const Element& e) {
    DepthGuard guard(depth_);
    const int savedPos = scanner_.Position();
    size_t savedRecords = records_.size();
    // A terminal's token: mostly a view into the scanner's text; readers that build their
    // token leave it in `ownedToken_`, which is read only before the children run.
    std::string_view token;
    char punctuation = '\0';
    bool terminal = false;
    bool matched = true;

    switch (e.kind) {
    case Kind::Rule:
    case Kind::Sequence:
        break;
    // Terminals look at the first byte of the token before asking the scanner: most
    // alternatives fail there, and a read that cannot match is skipped (the position is put
    // back on failure anyway).
    case Kind::Char: {
        const int q = e.skipBlanks ? SkippedFrom(savedPos) : savedPos;
        scanner_.MoveTo(q);
        if (e.text.empty() || (e.text.size() == 1 && scanner_.ByteAt(q) == e.text[0])) {
            punctuation = scanner_.ReadPunctuationChar();
            if (punctuation != '\0') token = std::string_view(&punctuation, 1);
        }
        terminal = true;
        break;
    }
    case Kind::Keyword:
    case Kind::Ident: {
        const int q = SkippedFrom(savedPos);
        scanner_.MoveTo(q);
        const unsigned char c = static_cast<unsigned char>(scanner_.ByteAt(q));
        if (scanner_.IsIdentChar(c) && !(c >= '0' && c <= '9') &&
            (e.text.empty() || FirstCharMayMatch(c, e.text[0]))) {
            int end;
            token = WordAt(q, e.kind, end);
            scanner_.MoveTo(end);
        }
        terminal = true;
        break;
    }
    case Kind::Number: {
        const int q = SkippedFrom(savedPos);
        scanner_.MoveTo(q);
        const char c = scanner_.ByteAt(q);
        const std::string& hex = scanner_.HexSequence();
        if ((c >= '0' && c <= '9') ||
            (!hex.empty() &&
             scanner_.Text().substr(static_cast<size_t>(q - 1), hex.size()) == hex)) {
            token = scanner_.ReadNumberHere(ownedToken_);
        }
        terminal = true;
        break;
    }
    case Kind::String: {
        const int q = SkippedFrom(savedPos);
        scanner_.MoveTo(q);
        const char c = scanner_.ByteAt(q);
        if (c == '#' || (c != '\0' && c == scanner_.StringQuote())) {
            ownedToken_ = scanner_.ReadString();
            token = ownedToken_;
        }
        terminal = true;
        break;
    }
    case Kind::FrString: {
        // "<text>" in an expression becomes a call Get('text'); the records stay even when the
        // text is empty and the element fails.
        ownedToken_ = scanner_.ReadBracketed();
        token = ownedToken_;
        const int p = scanner_.Position();
        const auto at = static_cast<uint32_t>(records_.size());
        AppendLeaf("node", TfsILTag::Node, "Get", p);
        const size_t text = arena_.size();
        arena_ += '\'';
        arena_ += token;
        arena_ += '\'';
        records_.push_back({Record::Leaf, false, TfsILTag::String, "string",
                            static_cast<uint32_t>(text),
                            static_cast<uint32_t>(arena_.size() - text), 0, 0, p, 0, 0});
        records_.push_back(
            {Record::Close, false, TfsILTag::Expr, "expr", 0, 0, 0, 0, p, 0, at + 1});
        records_.push_back({Record::Close, false, TfsILTag::Dsgn, "dsgn", 0, 0, 0, 0, p, 0, at});
        terminal = true;
        break;
    }
    case Kind::Eol:
        scanner_.MoveTo(SkippedFrom(savedPos));
        matched = scanner_.ReadLineEndHere();
        break;
    case Kind::Switch:
    case Kind::OptionalSwitch:
        return MatchAlternatives(e, savedPos);
    case Kind::Loop:
    case Kind::OptionalLoop:
        return MatchLoop(e, savedPos);
    case Kind::Optional:
        for (const Element* child : e.children)
            if (!Run(*child)) {
                scanner_.MoveTo(savedPos);
                break;
            }
        return true;
    case Kind::Reference:
        if (!e.target) RaiseError("Invalid language definition");
        matched = Run(*e.target);
        break;
    }

    if (terminal) matched = !token.empty() && (e.text.empty() || TokenEquals(token, e.text));

    bool result = matched;
    if (!matched) {
        RecordError(e, savedPos);
    } else {
        if (!e.isRule && e.hasNode) EmitNode(e, true, savedPos, savedRecords);
        if (e.hasAdd) {
            if (!e.addRegular) irregular_ = true;
            AppendLeaf(e.add, e.addTag, e.addText.empty() ? token : std::string_view(e.addText),
                       scanner_.Position());
        }
        for (const Element* child : e.children)
            if (!Run(*child)) {
                result = false;
                break;
            }
    }
    if (!result) scanner_.MoveTo(savedPos);
    if (e.isRule && e.hasNode) EmitNode(e, result, savedPos, savedRecords);
    return result;
}

bool TfsILParser::MatchLoop(const Element& e, int savedPos) {
    int passes = 0;
    int endPos = savedPos;
    bool passResult = false;
    for (;;) {
        ++passes;
        const int passStart = scanner_.Position();
        passResult = true;
        for (const Element* child : e.children)
            if (!Run(*child)) {
                passResult = false;
                break;
            }
        endPos = scanner_.Position();
        if (!passResult) break;
        if (!e.text.empty()) {
            // The separator as ReadPunctuationChar reads it, from the byte after the blanks
            // (the padding after the text is NUL, no punctuation).
            const int q = SkippedFrom(endPos);
            const char separator = scanner_.ByteAt(q);
            if (e.text.size() != 1 || separator != e.text[0] ||
                !bytes_.punctuation[static_cast<unsigned char>(separator)]) {
                scanner_.MoveTo(endPos);
                break;
            }
            scanner_.MoveTo(q + 1);
        }
        if (scanner_.Position() == passStart) break; // no progress
    }

    bool result = passResult;
    if (passes >= 2) {
        if (!errorFatal_ && (e.loopForgive || errorForgivable_)) {
            errorText_.clear();
            errorPos_.clear();
            errorAt_ = 0;
            errorForgivable_ = false;
        }
        scanner_.MoveTo(endPos);
        result = true;
    }
    if (!result && e.kind == Kind::OptionalLoop) {
        scanner_.MoveTo(savedPos);
        result = true;
    }
    return result;
}

void TfsILParser::RecordError(const Element& e, int savedPos) {
    if (!e.hasErr || !errorText_.empty() || e.errMessage.empty()) return;
    const int current = scanner_.Position();
    errorAt_ = SkippedFrom(savedPos);
    scanner_.MoveTo(current);
    errorText_ = e.errMessage;
    errorForgivable_ = e.term;
}

void TfsILParser::IncludeUnits(size_t& savedRecords) {
    // The clause's file leaves are replaced by the units they name, last name first. A
    // name is the leaf's text as the document writes it, without its first and last byte.
    {
        while (records_.size() > savedRecords) {
            const Record last = records_.back();
            records_.pop_back();
            if (last.kind != Record::Leaf) continue;
            const std::string name =
                EscapeValue(std::string_view(arena_.data() + last.textAt, last.textSize));
            if (name.size() < 2) continue;
            IncludeUnit(name.substr(1, name.size() - 2), savedRecords);
        }
    }
}

void TfsILParser::IncludeUnit(const std::string& name, size_t& savedRecords) {
    for (const auto& unit : included_)
        if (IsSameText(unit, name)) return;
    included_.push_back(name);

    const std::string unitText = UnitLines(ReadUnitText(name));
    std::string unitIL;
    if (!unitText.empty()) {
        TfsILParser nested(owner_);
        nested.script_ = script_;
        nested.SetUnitName(name);
        nested.depth_ = depth_;
        nested.SelectLanguage(languageName_);
        nested.included_ = included_;
        if (nested.MakeIL(unitText)) {
            included_ = nested.included_;
            unitIL = nested.ILDocument().SaveToString();
            const size_t header = unitIL.find("?>");
            if (header != std::string::npos) unitIL.erase(0, header + 2);
        } else {
            // The unit's error replaces any error of this text and is never forgiven.
            if (!owner_.ErrorText().empty()) {
                errorText_ = owner_.ErrorText();
                errorPos_ = owner_.ErrorLocation();
                errorAt_ = 0;
                errorForgivable_ = false;
                errorFatal_ = true;
                if (owner_.ErrorUnitName().empty()) owner_.SetErrorUnitName(name);
            }
        }
    }
    // The unit's element goes to the rule's start; the document's text carries it.
    irregular_ = true;
    const size_t at = arena_.size();
    arena_ += name;
    const size_t il = arena_.size();
    arena_ += unitIL;
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(savedRecords),
                    Record{Record::Unit, false, TfsILTag::Uses, "uses", static_cast<uint32_t>(at),
                           static_cast<uint32_t>(name.size()), static_cast<uint32_t>(il),
                           static_cast<uint32_t>(unitIL.size()), 0, 0, 0});
    savedRecords += 1;
}

std::string TfsILParser::ReadUnitText(const std::string& name) {
    std::string text;
    if (owner_.GetUnit(name, text)) return text;

    namespace fs = std::filesystem;
    std::string path = name;
    for (const std::string& entry : owner_.IncludePath()) {
        path = entry;
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) break;
    }
    // Only regular files are read: a device or a folder named as a unit must not hang the
    // compilation or exhaust memory.
    auto fail = [&](const std::string& why) { RaiseFileOpenError(path, why); };
    CheckSandboxRead(path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) fail(ec.message());
    if (!fs::is_regular_file(status)) fail("Not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) fail(std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) RaiseError("EReadError", "Cannot read file \"" + path + "\"");
    return content.str();
}

} // namespace pt
