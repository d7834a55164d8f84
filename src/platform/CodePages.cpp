/*
 * Maps locale numbers (LCIDs) to ANSI code page numbers and converts text in such a code page to
 * UTF-8 through iconv. A TCodePageDecoder opens its iconv descriptors in the constructor and
 * closes them in the destructor. For code page 0 or 65001 it keeps only a windows-1252 descriptor,
 * which is used just for input that is not valid UTF-8; for any other page it opens that page.
 * Decode chooses the descriptor and Convert runs iconv over the bytes, writing U+FFFD for each
 * byte that cannot be converted.
 */
#include "platform/CodePages.h"

#include "value/TextUtil.h"

#include <cerrno>
#include <iconv.h>

namespace pt {

int32_t AnsiCodePageOfLocale(uint32_t lcid) noexcept {
    // Both 0 and 0x400 give 0, which the decoder treats as UTF-8.
    if (lcid == 0 || lcid == 0x400) return 0;
    switch (lcid & 0x3ff) { // the primary language
    case 0x05:
    case 0x0e:
    case 0x15:
    case 0x18:
    case 0x1a:
    case 0x1b:
    case 0x1c:
    case 0x24:
        return 1250; // Czech, Hungarian, Polish, Romanian, Croatian, Slovak, Albanian, Slovenian
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2f:
        return 1251; // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian
    case 0x08:
        return 1253; // Greek
    case 0x1f:
    case 0x2c:
    case 0x43:
        return 1254; // Turkish, Azeri, Uzbek
    case 0x0d:
        return 1255; // Hebrew
    case 0x01:
    case 0x20:
    case 0x29:
        return 1256; // Arabic, Urdu, Farsi
    case 0x25:
    case 0x26:
    case 0x27:
        return 1257; // Estonian, Latvian, Lithuanian
    case 0x2a:
        return 1258; // Vietnamese
    case 0x1e:
        return 874; // Thai
    case 0x11:
        return 932; // Japanese
    case 0x12:
        return 949; // Korean
    case 0x04:      // Chinese: traditional for Taiwan, Hong Kong and Macao
        // The sublanguage is the bits above the low ten. For example, 0x0404 gives primary 0x04
        // and sublanguage 0x01, so 950; 0x0804 gives sublanguage 0x02, so 936.
        return ((lcid >> 10) == 0x01 || (lcid >> 10) == 0x03 || (lcid >> 10) == 0x05) ? 950 : 936;
    default:
        // Every primary language not listed above gets 1252. For example, 0x0409 masks to 0x09 and
        // lands here.
        return 1252;
    }
}

namespace {

// The iconv name is "CP" followed by the number, so 1250 becomes "CP1250"; 1361 is opened as
// "JOHAB" instead. A name that iconv cannot open gives null, and Convert then returns the text
// unchanged.
void* OpenToUtf8(int32_t codePage) {
    std::string name;
    switch (codePage) {
    case 1361:
        name = "JOHAB";
        break;
    default:
        name = "CP" + std::to_string(codePage);
        break;
    }
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

} // namespace

TCodePageDecoder::TCodePageDecoder(int32_t codePage) {
    // 0 and 65001 both select UTF-8 mode, with windows-1252 kept for input that is not valid
    // UTF-8.
    if (codePage == 0 || codePage == 65001) {
        utf8_ = true;
        fallback_ = OpenToUtf8(1252);
    } else {
        // cd_ stays null when the page cannot be opened, and Decode then passes bytes through
        // unchanged.
        cd_ = OpenToUtf8(codePage);
    }
}

TCodePageDecoder::~TCodePageDecoder() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
    if (fallback_) iconv_close(static_cast<iconv_t>(fallback_));
}

std::string TCodePageDecoder::Decode(std::string_view text) {
    if (utf8_) {
        // Valid UTF-8 is returned as is, so windows-1252 is used only when the bytes cannot be
        // UTF-8.
        if (IsValidUtf8(text)) return std::string(text);
        return Convert(fallback_, text);
    }
    return Convert(cd_, text);
}

std::string TCodePageDecoder::Convert(void* cdp, std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Pure ASCII is the same in every supported page and in UTF-8, so iconv is skipped. A null
    // descriptor also returns the input unchanged.
    if (ascii || !cdp) return std::string(text);
    iconv_t cd = static_cast<iconv_t>(cdp);
    // Resets the descriptor's shift state so that a previous Decode call cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // A UTF-8 character takes at most four bytes, so 4 bytes per input byte plus 16 is enough. For
    // example, 10 input bytes reserve 56.
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // A result other than -1 means all input was consumed.
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) { // cannot happen with four bytes per byte, but stay safe
            size_t used = static_cast<size_t>(o - out.data());
            out.resize(out.size() * 2);
            o = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // An unmapped or incomplete byte: U+FFFD, and go on after it.
        if (outLeft < 3) break;
        *o++ = '\xEF';
        *o++ = '\xBF';
        *o++ = '\xBD';
        outLeft -= 3;
        // Skips the offending input byte after writing U+FFFD in its place.
        ++in;
        --inLeft;
        // Resets the shift state again so that conversion restarts cleanly after the skipped byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Trims the buffer to the bytes actually written.
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

} // namespace pt
