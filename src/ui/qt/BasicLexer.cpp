/*
 * Styles BasicScript text for a QScintilla editor. styleText re-reads the requested range from the
 * start of its first line and walks it byte by byte, giving each run one of the five styles. The
 * view picks this lexer for language index 3 and sets the fonts and colours of these styles.
 */
#include "BasicLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QSet>
#include <cctype>
#include <string>

namespace pt::ui {

namespace {

const QSet<QByteArray>& Keywords() {
    // Held in lower case, because styleText lowers each word before looking it up, so "If" and
    // "IF" match as well. "rem" never reaches the lookup, because it starts a comment first.
    static const QSet<QByteArray> words = {
        "and",   "as",     "byref", "byval",  "call",    "case",   "catch", "const",  "dim",
        "do",    "each",   "else",  "elseif", "end",     "exit",   "false", "finally", "for",
        "function", "goto", "if",   "imports", "in",     "is",     "loop",  "mod",    "new",
        "next",  "not",    "nothing", "or",   "redim",   "return", "select", "set",   "step",
        "sub",   "then",   "to",    "true",   "try",     "until",  "wend",  "while",  "with",
        "xor",   "rem",
    };
    return words;
}

// Bytes from 0x80 up count as word bytes, so the bytes of a UTF-8 letter stay inside one word.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

} // namespace

TBasicLexer::TBasicLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString TBasicLexer::description(int style) const {
    switch (style) {
    case Default: return "Default";
    case Comment: return "Comment";
    case Keyword: return "Keyword";
    case String: return "String";
    case Number: return "Number";
    default: return {};
    }
}

void TBasicLexer::styleText(int start, int end) {
    QsciScintilla* ed = editor();
    if (!ed || end <= start) return;
    // Every construct ends with its line: restyling from the line's start is enough.
    const long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    start = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // One byte more for the terminating NUL that SCI_GETTEXTRANGE writes; the resize below drops
    // it again.
    std::string text(static_cast<size_t>(end - start) + 1, '\0');
    ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, text.data());
    text.resize(static_cast<size_t>(end - start));

    startStyling(start);
    const size_t n = text.size();
    size_t i = 0;
    // Every branch ends in put, which styles from i and moves i to the run's end, so each byte
    // gets exactly one style, in order.
    auto put = [&](size_t from, size_t to, int style) {
        setStyling(static_cast<int>(to - from), style);
        i = to;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t j = i;
        if (c == '\'') {
            while (j < n && text[j] != '\n' && text[j] != '\r') ++j;
            put(i, j, Comment);
        } else if (c == '"') {
            ++j;
            // A doubled quote is skipped as part of the string, so "a""b" is one String run of six
            // bytes. An unclosed string stops at the end of its line.
            while (j < n && text[j] != '\n' && text[j] != '\r') {
                if (text[j] == '"') {
                    if (j + 1 < n && text[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            put(i, j, String);
        } else if (std::isdigit(c)) {
            // Letters and dots after a leading digit stay in the number, so 3.14 and 12abc are
            // each one Number run.
            while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                ++j;
            put(i, j, Number);
        } else if (IsWordByte(c)) {
            while (j < n && IsWordByte(static_cast<unsigned char>(text[j]))) ++j;
            const QByteArray word = QByteArray(text.data() + i, static_cast<int>(j - i)).toLower();
            if (word == "rem") {
                while (j < n && text[j] != '\n' && text[j] != '\r') ++j;
                put(i, j, Comment);
            } else {
                put(i, j, Keywords().contains(word) ? Keyword : Default);
            }
        } else {
            put(i, i + 1, Default);
        }
    }
}

} // namespace pt::ui
