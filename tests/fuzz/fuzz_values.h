// Shared by the targets that call into the runtime (library functions, class members):
// values of every kind read from the input, and the sandbox and memory bound the calls run
// under, so that no input changes the machine or takes its memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Sandbox.h"
#include "value/fs_memory.h"
#include "value/fs_variant.h"

namespace fuzz {

using pt::Variant;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ == end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    template <class T> T Number() {
        unsigned char buf[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) buf[i] = Byte();
        T v;
        std::memcpy(&v, buf, sizeof v);
        return v;
    }
    std::string Text() {
        size_t n = Byte();
        if (n == 255) n = Number<uint16_t>(); // now and then a long one
        std::string s;
        while (n-- > 0 && !Empty()) s.push_back(static_cast<char>(Byte()));
        return s;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Numbers that reach the edges of every conversion.
inline double SpecialDouble(uint8_t which) {
    constexpr double table[] = {0.0,
                                -0.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                2147483648.0,
                                -2147483649.0,
                                9.3e18,
                                -693594.0,        // 1 January 0001
                                2958465.99999999, // 31 December 9999, just before midnight
                                1e300,
                                0.5};
    return table[which % std::size(table)];
}

inline Variant ValueOf(Reader& in, int depth) {
    switch (in.Byte() % 18) {
    case 0:
        return Variant();
    case 1:
        return Variant::Null();
    case 2:
        return Variant(in.Number<int32_t>());
    case 3:
        return Variant(in.Number<int64_t>());
    case 4:
        return Variant(in.Number<double>());
    case 5:
        return Variant(SpecialDouble(in.Byte()));
    case 6:
        return Variant::Date(SpecialDouble(in.Byte()) + in.Number<int16_t>());
    case 7:
        return Variant::Date(in.Number<double>());
    case 8:
        return Variant((in.Byte() & 1) != 0);
    case 9:
        return Variant::Byte(in.Byte());
    case 10:
        return Variant::Word(in.Number<uint16_t>());
    case 11:
        return Variant::LongWord(in.Number<uint32_t>());
    case 12:
        return Variant::Currency(in.Number<int64_t>());
    case 13: {
        const std::string bytes = in.Text();
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        return Variant::Wide(units);
    }
    case 14:
        if (depth < 2) {
            std::vector<Variant> items(in.Byte() % 4);
            for (Variant& item : items) item = ValueOf(in, depth + 1);
            return Variant::Array(items);
        }
        [[fallthrough]];
    case 15:
        return Variant(static_cast<int32_t>(static_cast<int8_t>(in.Byte()))); // small numbers
    default:
        return Variant(in.Text());
    }
}

// The folders whose files the sandbox lets calls read: the current one, and a temporary one
// holding a file, a folder and a link.
inline const pt::TSandbox& Sandbox() {
    static const pt::TSandbox* sandbox = [] {
        char tmpl[] = "/tmp/pt_fuzz_calls_XXXXXX";
        const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(dir + "/sub", ec);
        if (FILE* f = std::fopen((dir + "/a.txt").c_str(), "w")) {
            std::fputs("a\n", f);
            std::fclose(f);
        }
        std::filesystem::create_symlink(dir + "/a.txt", dir + "/link", ec);
        static std::string removeAtExit;
        removeAtExit = dir;
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(removeAtExit, e);
        });
        auto* s = new pt::TSandbox;
        s->AllowRead(dir);
        s->AllowRead("."); // relative names (libFuzzer's own paths are relative: no chdir)
        return s;
    }();
    return *sandbox;
}

// Each allocation is held against the bound alone (a call's growth in many small steps is
// left to libFuzzer's RSS limit).
inline int64_t NothingHeld(void*) {
    return 0;
}

// A memory bound of 64 MiB for one call.
inline pt::TMemoryAccount Bound() {
    pt::TMemoryAccount account;
    account.Limit = 64 << 20;
    account.Measure = &NothingHeld;
    return account;
}

} // namespace fuzz
