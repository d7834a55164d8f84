/*
 * Reads declaration text in two passes: the constructor turns the whole text into a token list
 * closed by an End token, then Read walks that list with Next and Peek. Read takes the leading
 * word and the name, finds a function's result type by scanning the whole list, and hands a
 * parenthesized list to ReadGroups, which calls ReadDefault for each '=' default. Every error goes
 * through Fail, which raises with the full text, so a malformed registration can be told apart
 * from the others.
 */
#include "script/runtime/fs_prototype.h"

#include "common/Classes.h"
#include "script/front/fs_iparser.h"
#include "value/fs_errors.h"
#include "script/runtime/fs_iinterpreter.h"

#include <cstdint>
#include <limits>

namespace pt {

namespace {

// One lexical unit; a default-built Token has kind End and serves as the sentinel that closes
// every token list.
struct Token {
    enum Kind : uint8_t { End, Ident, Number, String, Punct } kind = End;
    std::string text;  // identifier, number or punctuation text
    std::string value; // string literal contents (quotes resolved)
};

class Reader {
public:
    Reader(std::string_view text, const TfsScript* scope) : text_(text), scope_(scope) {
        Tokenize();
    }

    TfsPrototype Read();

private:
    [[noreturn]] void Fail(const std::string& why) const {
        RaiseError("Invalid prototype '" + std::string(text_) + "': " + why);
    }

    void Tokenize();
    const Token& Peek() const { return tokens_[pos_]; }
    // Returns the current token and advances, except on the last token, where it stays put; since
    // Tokenize always appends End, reading past the text keeps yielding End instead of running off
    // the vector.
    const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    // Only the first character is tested, which is enough for the one-character marks the reader
    // looks for.
    bool IsPunct(const Token& t, char c) const { return t.kind == Token::Punct && t.text[0] == c; }
    void ReadGroups(TfsPrototype& p);
    Variant ReadDefault();

    std::string_view text_;
    const TfsScript* scope_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// Tokens as the script scanner reads them in its default settings (comments skipped).
void Reader::Tokenize() {
    // One scanner per thread in its default settings; registrations come in hundreds.
    thread_local TfsParser scanner;
    // The scanner is shared by every reader on this thread, so it must be given this text before
    // anything is read.
    scanner.SetText(text_);
    int depth = 0;
    try {
        while (true) {
            scanner.SkipBlanks();
            if (scanner.Position() > scanner.Size()) break;
            const int start = scanner.Position();
            Token t;
            // Each alternative is tried from the same start, rewinding with SetPosition after a
            // failed one: word, then number, then quoted string, then punctuation.
            if (!(t.text = scanner.ReadWord()).empty()) {
                t.kind = Token::Ident;
            } else if (scanner.SetPosition(start), !(t.text = scanner.ReadNumber()).empty()) {
                t.kind = Token::Number;
            } else if (scanner.SetPosition(start), !(t.text = scanner.ReadString()).empty()) {
                t.kind = Token::String;
                // text keeps the quotes; value drops the first and last character.
                t.value = t.text.substr(1, t.text.size() - 2);
            } else {
                scanner.SetPosition(start);
                t.text = scanner.ReadPunctuation();
                if (t.text.empty()) Fail("unexpected character");
                // A quote that comes back as punctuation means the string reader rejected it, so
                // the literal has no closing quote.
                if (t.text[0] == '\'') Fail("unterminated string");
                t.kind = Token::Punct;
                // depth counts open parentheses; a ')' that would take it below zero fails at
                // once, and any left open fail after the loop.
                if (t.text[0] == '(') ++depth;
                if (t.text[0] == ')' && --depth < 0) Fail("unbalanced parentheses");
            }
            tokens_.push_back(std::move(t));
        }
    } catch (const EScriptError&) {
        // Script errors already carry a message and pass through unchanged; any other exception
        // from the scanner is rethrown through Fail so its message names the prototype text.
        throw;
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (depth != 0) Fail("unbalanced parentheses");
    // The End sentinel that Next and Peek rely on, so the list is never empty.
    tokens_.push_back(Token{});
}

Variant Reader::ReadDefault() {
    const Token& t = Next();
    switch (t.kind) {
    case Token::Number:
        return ConstantFromText(t.text);
    case Token::String:
        return Variant(t.value);
    case Token::Ident: {
        // With no scope every identifier default fails; a found identifier contributes its value
        // as it stands when the prototype is read.
        const TfsCustomVariable* item = scope_ ? scope_->Lookup(t.text) : nullptr;
        if (!item) Fail("unknown identifier '" + std::string(t.text) + "' in a default value");
        return item->Value;
    }
    case Token::Punct:
        // A '-' is accepted only directly before a number; integers are negated as Int64 and
        // narrowed back when they fit, so '-2147483648' stays an Integer while '-2147483649'
        // becomes Int64. The one value whose negation cannot be represented fails instead.
        if (IsPunct(t, '-') && Peek().kind == Token::Number) {
            Variant v = ConstantFromText(Next().text);
            if (v.Kind() == varInteger || v.Kind() == varInt64) {
                int64_t x = v.ToInt64();
                if (x == std::numeric_limits<int64_t>::min()) Fail("number out of range");
                x = -x;
                if (x >= std::numeric_limits<int32_t>::min())
                    return Variant(static_cast<int32_t>(x));
                return Variant(x);
            }
            // Any other number kind is negated as a double.
            return Variant(-v.ToDouble());
        }
        break;
    default:
        break;
    }
    // Reached for End, for any punctuation other than a leading '-', and for a '-' not followed by
    // a number.
    Fail("default value expected");
}

void Reader::ReadGroups(TfsPrototype& p) {
    Next(); // "("
    // '()' gives an empty parameter list.
    if (IsPunct(Peek(), ')')) {
        Next();
        return;
    }
    while (true) {
        bool byRef = false;
        std::vector<std::string_view> names;
        while (true) {
            const Token& t = Next();
            if (t.kind != Token::Ident) Fail("parameter name expected");
            // 'var' and 'const' count as modifiers only when another identifier follows, so a
            // parameter named var, followed by ',' or ':', is read as a name.
            if (IsSameText(t.text, "var") && Peek().kind == Token::Ident)
                byRef = true;
            else if (IsSameText(t.text, "const") && Peek().kind == Token::Ident)
                ;
            else {
                names.push_back(t.text);
                if (IsPunct(Peek(), ',')) {
                    Next();
                    continue;
                }
                break;
            }
        }
        if (!IsPunct(Next(), ':'))
            Fail("':' expected after parameter '" + std::string(names.back()) + "'");
        const Token& type = Next();
        if (type.kind != Token::Ident) Fail("type name expected");
        // Only the first word is kept: for 'array of const' TypeName is 'array' and the following
        // words are skipped.
        std::string typeName(type.text);
        while (Peek().kind == Token::Ident) Next(); // "array of const"
        Variant def = Variant::Null();
        if (IsPunct(Peek(), '=')) {
            Next();
            def = ReadDefault();
        }
        // Only the last name of a group gets the default: in 'a, b: Integer = 1' b is optional
        // with default 1, while a stays required with a Null default.
        for (size_t k = 0; k < names.size(); ++k) {
            TfsPrototypeParam prm;
            prm.Name = std::string(names[k]);
            prm.TypeName = typeName;
            prm.ByReference = byRef;
            if (k + 1 == names.size()) {
                prm.DefaultValue = def;
                // Optional stays false when the default was left out or was itself Null.
                prm.Optional = !def.IsNull();
            }
            p.Params.push_back(std::move(prm));
        }
        const Token& sep = Next();
        if (IsPunct(sep, ')')) return;
        if (!IsPunct(sep, ';')) Fail("';' or ')' expected");
    }
}

TfsPrototype Reader::Read() {
    TfsPrototype p;
    const Token& kind = Next();
    if (kind.kind != Token::Ident) Fail("'function' or 'procedure' expected");
    std::string_view word = kind.text;
    // A 'macro' prefix is stripped case-insensitively, so 'macrofunction' reads as a macro
    // function.
    if (word.size() >= 5 && IsSameText(word.substr(0, 5), "macro")) {
        p.IsMacro = true;
        word.remove_prefix(5);
    }
    // Only 'function' sets IsFunction; any other word leaves it false, as for a procedure.
    p.IsFunction = IsSameText(word, "function");
    const Token& name = Next();
    if (name.kind != Token::Ident) Fail("name expected");
    p.Name = std::string(name.text);

    if (p.IsFunction) {
        // The result type is the identifier after the last ':' of the text.
        size_t colon = tokens_.size();
        // The scan covers the whole token list rather than reading from pos_, since the result
        // type's ':' comes after the parameter list; with no ':' colon stays past the end and the
        // check below fails.
        for (size_t k = 0; k < tokens_.size(); ++k)
            if (IsPunct(tokens_[k], ':')) colon = k;
        if (colon + 1 >= tokens_.size() || tokens_[colon + 1].kind != Token::Ident)
            Fail("result type expected");
        p.TypeName = std::string(tokens_[colon + 1].text);
    }
    // Tokens after the list, such as ': String' or a closing ';', are left unread; the result type
    // has already been taken.
    if (IsPunct(Peek(), '(')) ReadGroups(p);
    return p;
}

} // namespace

TfsPrototype ReadPrototype(std::string_view text, const TfsScript* scope) {
    return Reader(text, scope).Read();
}

} // namespace pt
