/*
 * Shares standard error between threads under one mutex. Each public call builds its whole text,
 * then under the lock updates the progress-bar and repeat state and writes everything with one
 * writeRaw loop. A shown bar is erased with a carriage return and an erase-line sequence before
 * other output. A pending repeat count is written before the next line, before the next note with
 * different text, or at flushRepeats.
 */
#include "Console.h"

#include <cerrno>
#include <unistd.h>

namespace pt::host {

// A function-local static gives one shared instance, created on first use with thread-safe
// initialisation.
Console& Console::err() {
    static Console c;
    return c;
}

void Console::writeRaw(std::string_view s) {
    while (!s.empty()) {
        // Partial writes are continued from where they stopped, and EINTR is retried.
        ssize_t w = ::write(2, s.data(), s.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return; // standard error is gone: nothing sensible is left to do
        s.remove_prefix(static_cast<size_t>(w));
    }
}

// Needs mu_ held. Clearing haveNote_ makes the next note print even if its text repeats. Example:
// three equal notes print the first, count two, then "POS: ... repeated 2 times".
void Console::repeatsLocked(std::string& out) {
    if (repeats_ > 0) {
        if (!lastPosition_.empty()) out.append(lastPosition_).append(": ");
        out.append("... repeated ").append(std::to_string(repeats_)).append(" times\n");
    }
    repeats_ = 0;
    haveNote_ = false;
}

void Console::flushRepeats() {
    std::string out;
    std::lock_guard<std::mutex> lock(mu_);
    // The bar is erased only when a count line is about to be written.
    if (barShown_ && repeats_) out.append("\r\033[K");
    if (repeats_) barShown_ = false;
    repeatsLocked(out);
    writeRaw(out);
}

void Console::note(std::string_view position, std::string_view text) {
    std::string out;
    std::lock_guard<std::mutex> lock(mu_);
    // Only the text is compared, and the position kept is the latest repeat's.
    if (haveNote_ && text == lastNote_) {
        ++repeats_;
        lastPosition_.assign(position);
        return;
    }
    if (barShown_) out.append("\r\033[K");
    barShown_ = false;
    repeatsLocked(out);
    if (!position.empty()) out.append(position).append(": ");
    out.append(text);
    out.push_back('\n');
    haveNote_ = true;
    lastNote_.assign(text);
    writeRaw(out);
}

void Console::line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::lock_guard<std::mutex> lock(mu_);
    if (barShown_) out.append("\r\033[K");
    // This also clears haveNote_, so a note after a plain line is written even if it equals the
    // earlier note.
    repeatsLocked(out);
    out.append(text);
    out.push_back('\n');
    barShown_ = false;
    writeRaw(out);
}

void Console::progress(std::string_view text) {
    std::string out = "\r\033[K";
    out.append(text);
    std::lock_guard<std::mutex> lock(mu_);
    barShown_ = true;
    writeRaw(out);
}

void Console::endProgress() {
    std::lock_guard<std::mutex> lock(mu_);
    if (barShown_) writeRaw("\r\033[K");
    barShown_ = false;
}

} // namespace pt::host
