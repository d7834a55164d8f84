// The analysis before each parse: for every grammar element, what the next byte after the
// blanks (and, for some switch alternatives, the next word) proves about trying it. The
// matchers in fs_iilparser.cpp take these answers instead of entering the element.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "script/front/fs_iilgrammar.h"
#include "script/front/fs_iilparser.h"

namespace pt {

void TfsILParser::AnalyseGrammar() {
    // The byte classes are the parser's own (the matcher reads them too): made every time.
    bytes_ = {};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const bool digit = c >= '0' && c <= '9';
        if ((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
            (c >= '{' && c <= '~'))
            bytes_.punctuation.set(c);
        if (scanner_.IsIdentChar(c) && !digit) bytes_.wordStarts.set(c);
        if (digit) bytes_.numberStarts.set(c);
    }
    const std::string& hex = scanner_.HexSequence();
    if (!hex.empty()) bytes_.numberStarts.set(static_cast<unsigned char>(hex[0]));
    bytes_.stringStarts.set('#');
    if (scanner_.StringQuote() != '\0')
        bytes_.stringStarts.set(static_cast<unsigned char>(scanner_.StringQuote()));
    // The sets depend only on the grammar and on the scanner settings it gives, which differ
    // only in the extended character set: a kept grammar analysed for them is ready.
    const int settings = owner_.ExtendedCharset() ? 2 : 1;
    if (grammar_->AnalysedFor == settings) return;
    grammar_->AnalysedFor = 0;
    for (const auto& e : grammar_->Pool) e->analysis = 0;
    for (const auto& e : grammar_->Pool) Analyse(*e);
    for (const auto& e : grammar_->Pool) {
        e->candidates.clear();
        if ((e->kind != Kind::Switch && e->kind != Kind::OptionalSwitch) || e->children.size() > 64)
            continue;
        e->candidates.assign(256, 0);
        e->childrenQuickDepth = 0;
        for (size_t i = 0; i < e->children.size(); ++i) {
            const Element& c = *e->children[i];
            if (c.quick) e->childrenQuickDepth = std::max(e->childrenQuickDepth, c.quickDepth);
            for (int b = 0; b < 256; ++b)
                if (!(c.quick && c.fails[static_cast<size_t>(b)]))
                    e->candidates[static_cast<size_t>(b)] |= uint64_t{1} << i;
        }
    }
    for (const auto& e : grammar_->Pool) e->leadState = 0;
    for (const auto& e : grammar_->Pool) AnalyseWordLead(*e);
    for (const auto& e : grammar_->Pool) {
        e->wordDecided = e->wordNonKeywordOpen = e->wordWorth = 0;
        e->wordOpens.clear();
        e->wordDepth = 0;
        const std::vector<std::string>& keywords = scanner_.Keywords();
        if (e->candidates.empty() || keywords.size() > kMaxWordKeywords) continue;
        for (size_t i = 0; i < e->children.size(); ++i) {
            const Element& c = *e->children[i];
            // A child that passes empty at a word it does not begin with is tried as before.
            if (!c.leadKnown || c.leadOptional) continue;
            const uint64_t bit = uint64_t{1} << i;
            e->wordDecided |= bit;
            if (c.leadNonKeywords) e->wordNonKeywordOpen |= bit;
            // A child that takes names is open by its first byte at nearly every word, and
            // only the word can rule it out; one led by keywords is mostly ruled out by the
            // byte already. Only a long chain to fail is worth the look.
            if (c.leadNonKeywords && c.leadDepth >= kWordWorthDepth) e->wordWorth |= bit;
            e->wordDepth = std::max(e->wordDepth, c.leadDepth);
        }
        if (e->wordWorth == 0) continue;
        e->wordOpens.assign(keywords.size() + 1, ~e->wordDecided);
        e->wordOpens.back() |= e->wordNonKeywordOpen;
        for (size_t i = 0; i < e->children.size(); ++i)
            for (const std::string& w : e->children[i]->leadWords)
                for (size_t k = 0; k < keywords.size(); ++k)
                    if (TokenEquals(keywords[k], w)) e->wordOpens[k] |= uint64_t{1} << i;
    }
    for (const auto& e : grammar_->Pool) {
        e->passDirect = e->passEnd != nullptr;
        int frames = 0;
        for (const Element* c = e->passTo; c && e->passDirect; c = c->passTo) {
            ++frames;
            e->passDirect = c->fails == e->fails && c->passesEmpty == e->passesEmpty &&
                            (!e->quick || c->quickDepth + frames == e->quickDepth);
        }
    }
    grammar_->AnalysedFor = settings;
}

// The sets follow Match and MatchLoop step by step. An element still in progress (a rule
// reached again through its own alternatives) counts as deciding nothing, so every set is
// proven without it; its depth is not needed either, as no decided byte reaches it.
void TfsILParser::Analyse(const Element& e) {
    if (e.analysis != 0) return;
    e.analysis = 1;
    using Bytes = std::bitset<256>;
    Bytes all;
    all.set();
    int depth = 0;
    auto sets = [&](const Element& c, Bytes& f, Bytes& n) {
        Analyse(c);
        if (c.analysis != 2) {
            f.reset();
            n.reset();
            return;
        }
        f = c.fails;
        n = c.passesEmpty;
        depth = std::max(depth, c.quickDepth);
    };
    // Children in order from the bytes in `empty`: where one fails after the ones before it
    // passed empty, and where all pass empty (left in `empty`).
    auto sequence = [&](Bytes& empty) {
        Bytes failed, f, n;
        for (const Element* c : e.children) {
            if (empty.none()) break;
            sets(*c, f, n);
            failed |= empty & f;
            empty &= n;
        }
        return failed;
    };
    const bool recordsError = e.hasErr && !e.errMessage.empty();
    Bytes fails, passesEmpty;

    switch (e.kind) {
    case Kind::Switch:
    case Kind::OptionalSwitch: {
        Bytes allFail = all, firstEmpty, f, n;
        for (const Element* c : e.children) {
            if (allFail.none()) break;
            sets(*c, f, n);
            firstEmpty |= allFail & n;
            allFail &= f;
        }
        if (e.kind == Kind::Switch) {
            if (!recordsError) fails = allFail;
            passesEmpty = firstEmpty;
        } else {
            passesEmpty = allFail | firstEmpty;
        }
        break;
    }
    case Kind::Optional: {
        Bytes empty = all;
        passesEmpty = sequence(empty) | empty;
        break;
    }
    case Kind::Loop:
    case Kind::OptionalLoop: {
        // Only a first pass that fails is decided: the loop then fails, or passes empty.
        Bytes empty = all;
        (e.kind == Kind::Loop ? fails : passesEmpty) = sequence(empty);
        break;
    }
    case Kind::FrString:
        break; // it reads at the raw position, and writes output even when failing
    default: {
        // The terminals, Rule, Sequence and Reference: a head, then the children.
        Bytes headFails, headEmpty;
        switch (e.kind) {
        case Kind::Rule:
        case Kind::Sequence:
            headEmpty = all;
            break;
        case Kind::Reference:
            if (e.target) sets(*e.target, headFails, headEmpty);
            break;
        case Kind::Char:
            if (!e.skipBlanks) break;
            if (e.text.empty()) {
                headFails = ~bytes_.punctuation;
            } else {
                headFails = all;
                if (e.text.size() == 1) headFails.reset(static_cast<unsigned char>(e.text[0]));
            }
            break;
        case Kind::Keyword:
        case Kind::Ident:
            if (e.text.empty()) {
                headFails = ~bytes_.wordStarts;
            } else {
                // The first byte is compared as FirstCharMayMatch does; the text is lower case.
                const auto first = static_cast<unsigned char>(e.text[0]);
                Bytes may;
                may.set(first);
                if (!scanner_.CaseSensitive() && first >= 'a' && first <= 'z') may.set(first - 32);
                headFails = ~(bytes_.wordStarts & may);
            }
            break;
        case Kind::Number:
            headFails = ~bytes_.numberStarts;
            break;
        case Kind::String:
            headFails = ~bytes_.stringStarts;
            break;
        case Kind::Eol:
            // Read after the blanks, which stop before a line end only where line ends count
            // (and skip them otherwise): any other byte there fails. A line end is read, so
            // it never passes empty.
            headFails = all;
            headFails.reset('\r');
            headFails.reset('\n');
            break;
        default:
            break;
        }
        if (!recordsError) fails = headFails;
        // Output written before the children makes their failure visible.
        if ((!e.isRule && !e.node.empty()) || !e.add.empty()) headEmpty.reset();
        fails |= sequence(headEmpty);
        if (e.node.empty() && e.add.empty()) passesEmpty = headEmpty;
        break;
    }
    }
    e.fails = fails;
    e.passesEmpty = passesEmpty;
    e.quickDepth = 1 + depth;
    e.quick = fails.any() || passesEmpty.any();
    e.quickDeepest = e.quick ? kMaxNesting - e.quickDepth : -1;
    e.analysis = 2;
}

// Follows Match to the element's first token, as far as the word there decides it (see
// Element::leadKnown). An element still in progress is undecided, like any element that may
// write output, record an error or read something else than a word first.
void TfsILParser::AnalyseWordLead(const Element& e) {
    if (e.leadState != 0) return;
    e.leadState = 1;
    bool known = false, optional = false, nonKeywords = false;
    int depth = 0;
    std::vector<std::string> words;
    auto take = [&](const Element& c) {
        AnalyseWordLead(c);
        if (c.leadState != 2 || !c.leadKnown) return false;
        nonKeywords = nonKeywords || c.leadNonKeywords;
        for (const std::string& w : c.leadWords)
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        depth = std::max(depth, c.leadDepth);
        return true;
    };
    // Children in order: one that passes empty at the word lets the next one decide; the
    // first that fails there decides for all. Every child passing empty: optional.
    auto sequence = [&]() {
        for (const Element* c : e.children) {
            if (!take(*c)) return false;
            if (!c->leadOptional) return true;
        }
        optional = true;
        return !e.children.empty();
    };
    const bool recordsError = e.hasErr && !e.errMessage.empty();
    switch (e.kind) {
    case Kind::Keyword:
        if (!recordsError && !e.text.empty()) {
            known = true;
            words.push_back(e.text);
            // A text that is no keyword of the language matches a word that is none.
            nonKeywords = !scanner_.IsKeyword(e.text);
        }
        break;
    case Kind::Ident:
        known = !recordsError && e.text.empty();
        nonKeywords = true;
        break;
    case Kind::Rule:
    case Kind::Sequence:
        // A node is written at the start of a sequence, and at a rule's end even when empty.
        known = !e.hasAdd && (e.isRule || !e.hasNode) && sequence() && !(optional && e.hasNode);
        break;
    case Kind::Reference:
        known = e.target && !recordsError && take(*e.target);
        optional = known && e.target->leadOptional;
        if (optional && (e.hasNode || e.hasAdd || !e.children.empty())) known = false;
        break;
    case Kind::Switch:
    case Kind::OptionalSwitch:
        known = !recordsError && !e.children.empty();
        for (const Element* c : e.children) {
            if (!known) break;
            known = take(*c);
            optional = optional || c->leadOptional;
        }
        if (e.kind == Kind::OptionalSwitch) optional = true;
        break;
    case Kind::Loop:
        // A first pass that fails ends the loop failing; one that passes empty is not followed.
        known = sequence() && !optional;
        break;
    case Kind::OptionalLoop:
    case Kind::Optional:
        known = sequence();
        optional = true;
        break;
    default:
        break;
    }
    e.leadKnown = known;
    e.leadOptional = known && optional;
    e.leadNonKeywords = known && nonKeywords;
    e.leadWords = known ? std::move(words) : std::vector<std::string>{};
    e.leadDepth = 1 + depth;
    e.leadState = 2;
}

} // namespace pt
