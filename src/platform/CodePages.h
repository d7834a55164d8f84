// Code pages: the stand-in for the window system's code-page conversions. Texts inside the
// system are UTF-8; texts read from files written for the classic platform may be in one of
// its ANSI code pages and are converted once, when read.
#pragma once

#include "value/TextUtil.h" // IsValidUtf8

#include <cstdint>
#include <string>
#include <string_view>

namespace pt {

// The ANSI code page of a locale number (LCID): 1250 for Central European languages, 1251
// for Cyrillic, ... 1252 for the rest. 0 for LOCALE_USER_DEFAULT (0x400), the environment's
// locale, whose texts are UTF-8 on this platform.
int32_t AnsiCodePageOfLocale(uint32_t lcid) noexcept;

// Converts text in a code page to UTF-8. Code page 0 (or 65001): the text is taken as UTF-8
// when it is valid UTF-8 and as windows-1252 otherwise. Bytes that the code page does not
// map become U+FFFD.
class TCodePageDecoder {
public:
    explicit TCodePageDecoder(int32_t codePage);
    ~TCodePageDecoder();
    TCodePageDecoder(const TCodePageDecoder&) = delete;
    TCodePageDecoder& operator=(const TCodePageDecoder&) = delete;

    std::string Decode(std::string_view text);

private:
    std::string Convert(void* cd, std::string_view text);
    void* cd_ = nullptr;       // iconv descriptor of the code page, or none
    void* fallback_ = nullptr; // windows-1252, for invalid UTF-8 under code page 0
    bool utf8_ = false;
};


} // namespace pt
