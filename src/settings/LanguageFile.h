// Language files (".lng"): reading them safely, parsing the directives and blocks of
// equivalent lines into translation tables, the "[Languages]" section, and writing the side
// files of collected texts (".new", ".unused").
//
// The form: lines end with LF or CR LF (a lone CR belongs to the line) and are stripped of
// blanks (the character 32) at both ends. Lines 1 to 19 may hold directives ("//filenew",
// "//saveuntr", ..., "Encoding=", "BiDiMode=", "Locale=", "Charset="); a line beginning with
// "//" is a comment anywhere. Every other non-empty line belongs to the current block, an
// empty line ends it; in a block, "CODE:>text" gives a language's text. Texts hold control
// characters as "%" and two upper-case hex digits.
//
// On this platform texts are UTF-8: a file with a UTF-16 byte-order mark (or UTF-16 without
// one, recognised by its zero bytes) is converted first, a UTF-8 mark is dropped, and a file
// in an ANSI code page (no "Encoding=utf-8"; "Charset=" or "Locale=" naming the page) has its
// texts converted when it is read, so the tables hold UTF-8 keys and translations.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pt {

enum TWtranslEncoding : uint8_t { encNone, encUtf8, encUtf16, encUnicode };

// The file's directives. Everything but CollectMode and OutputFileMode is reset when a file
// is loaded; those two change only when a file names them.
struct TLanguageDirectives {
    TWtranslEncoding Encoding = encNone;
    uint8_t BiDiMode = 0; // 0 none, 1 right to left, 2 ... without alignment, 3 reading only
    int32_t FontCharset = 1;
    int32_t CodePage = 0;
    uint32_t ThreadLocale = 0x400; // LOCALE_USER_DEFAULT: the environment's locale
    uint8_t CollectMode = 0;       // 1 saveuntr, 2 saveall, 3 saveunused, 4 saveuntrobj
    uint8_t OutputFileMode = 0;    // 0 filenew, 1 filerewrite, 2 fileappend
};

// The translation tables: source text to translation, and the lower-cased source to the
// translation (only for sources that change when lower-cased). When a source appears in
// several blocks, the first block counts.
class TWtranslLanguagesList {
public:
    std::unordered_map<std::string, std::string> Exact;
    std::unordered_map<std::string, std::string> Lower;
    void Clear() {
        Exact.clear();
        Lower.clear();
    }
};

// Why a language file was not used; the message is one line for the log.
class ELanguageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files larger than this are refused: a language file holds texts of one program.
inline constexpr size_t kMaxLanguageFileSize = 16u << 20;

struct TLanguageFileText {
    std::string Text;     // UTF-8 when Unicode, else the file's bytes
    bool Unicode = false; // the file was UTF-16 or marked as UTF-8
};

// Reads the whole file at once. Raises ELanguageFileError for a file that cannot be read, is
// not a regular file, is larger than kMaxLanguageFileSize, holds zero bytes outside UTF-16, or
// changed while it was being read (checked three times).
TLanguageFileText ReadLanguageFileText(const std::string& path);
// The same for bytes already read (`path` names the file in the error's message).
TLanguageFileText LanguageFileTextFromBytes(std::string bytes, const std::string& path);

// Parses a file's text into `tables` (which it clears), with `d` reset as described above.
// Pairs are (base text, target text) of blocks that hold both, non-empty. `sources` receives
// every base text when d.CollectMode is 3 after the directives. Returns the number of pairs.
int ParseLanguageFile(const TLanguageFileText& file, std::string_view base, std::string_view target,
                      TLanguageDirectives& d, TWtranslLanguagesList& tables,
                      std::vector<std::string>* sources);

// The "[Languages]" section: "Default" and the "$CODE = name" lines (code without "$").
struct TLanguagesSection {
    std::string Default;
    std::vector<std::pair<std::string, std::string>> Languages;
};
TLanguagesSection ParseLanguagesSection(std::string_view text);

// The side file of collected texts: languageFile + ".unused" (collect mode 3) or ".new".
// Output mode 0 never overwrites (".1", ".2", ... go before the last extension), 1 replaces,
// 2 appends. A new file starts with a "[Languages]" section naming base and target. Then,
// sorted, each non-empty text as "BASE:>text", "TARGET:>" and an empty line; one more empty
// line at the end. Returns the path written, or empty when writing failed.
std::string WriteCollectedTexts(const std::string& languageFile, uint8_t collectMode,
                                uint8_t outputFileMode, std::string_view base,
                                std::string_view target, std::vector<std::string> texts);

} // namespace pt
