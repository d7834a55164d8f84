// Standard error as several threads share it: diagnostics, log lines of the plug-in and
// events from the message thread, and a progress bar that other lines must not tear.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace pt::host {

class Console {
public:
    // Writes one line (a line break is added); a shown progress bar is cleared first and
    // drawn again by the next progress() call.
    void line(std::string_view text);
    // A diagnostic, written as "POSITION: TEXT" (TEXT alone without a position). One whose
    // TEXT equals the previous diagnostic's is counted instead of written, so that a script
    // failing on every row cannot flood the terminal; the count goes out as
    // "POSITION: ... repeated N times" (the last such position) before the next other line
    // and at flushRepeats().
    void note(std::string_view position, std::string_view text);
    void flushRepeats();
    // Replaces the progress bar (no line break); only call when standard error is a terminal.
    void progress(std::string_view text);
    // Removes the progress bar for good.
    void endProgress();

    static Console& err();

private:
    void writeRaw(std::string_view s);
    void repeatsLocked(std::string& out);
    std::mutex mu_;
    bool barShown_ = false;
    std::string lastNote_, lastPosition_;
    bool haveNote_ = false;
    uint64_t repeats_ = 0;
};

} // namespace pt::host
