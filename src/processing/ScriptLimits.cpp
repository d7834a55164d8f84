/*
 * Turns the texts of a script's limits and sandbox switch into values. ParseLimit and ParseSwitch
 * each read one text; ResolveLimits and ResolveSandbox choose between the configuration's text and
 * the host's and write the log warning for a value they could not read.
 */
#include "processing/ScriptLimits.h"

#include "value/TextUtil.h"

#include <charconv>

namespace pt {

std::optional<uint32_t> ParseLimit(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "10ms". from_chars into an unsigned type fails
    // on "-5" and on a leading '+'. The bound caps values at 2^31 - 1, so "2147483648" answers
    // nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || value > 0x7FFFFFFFu)
        return std::nullopt;
    return value;
}

namespace {

// A value that is stored wins; a bad stored value counts as none (it does not fall back to
// the host's, which the configuration meant to replace).
uint32_t Resolve(std::string_view name, const std::optional<std::string>& stored,
                 const std::optional<std::string>& host, std::string& warning) {
    // A stored text, even an unreadable one, hides the host's.
    const std::optional<std::string>& text = stored ? stored : host;
    if (!text) return 0;
    if (std::optional<uint32_t> v = ParseLimit(*text)) return *v;
    warning = std::string(name) + " \"" + *text + "\" is not a number of 0 or more" +
              (stored ? " in the configuration" : " from the host") + ": no limit";
    return 0;
}

} // namespace

TScriptLimits ResolveLimits(const std::optional<std::string>& storedTime,
                            const std::optional<std::string>& storedMemory,
                            const std::optional<std::string>& hostTime,
                            const std::optional<std::string>& hostMemory) {
    TScriptLimits l;
    // Warnings[0] belongs to the time limit and Warnings[1] to the memory limit; an empty one
    // means that value was absent or read.
    l.TimeLimitMs = Resolve(kTimeLimitName, storedTime, hostTime, l.Warnings[0]);
    l.MemoryLimitMiB = Resolve(kMemoryLimitName, storedMemory, hostMemory, l.Warnings[1]);
    return l;
}

std::optional<bool> ParseSwitch(std::string_view text) {
    text = Trim(text);
    for (const char* on : {"1", "true", "yes", "on"})
        if (IsSameText(text, on)) return true;
    for (const char* off : {"", "0", "false", "no", "off"})
        if (IsSameText(text, off)) return false;
    return std::nullopt;
}

TSandboxSettings ResolveSandbox(const std::optional<std::string>& stored,
                                const std::optional<std::string>& storedFolders,
                                const std::optional<std::string>& host,
                                const std::optional<std::string>& hostFolders) {
    TSandboxSettings s;
    auto on = [&s](const std::optional<std::string>& text, const char* where) {
        if (!text) return false;
        if (std::optional<bool> v = ParseSwitch(*text)) return *v;
        if (s.Warning.empty())
            s.Warning = std::string(kSandboxName) + " \"" + *text + "\" is not 0 or 1 " + where +
                        ": the sandbox is on";
        return true;
    };
    // The host's switch is read first, so when both texts are unreadable only the host's warning
    // is kept.
    const bool byHost = on(host, "from the host");
    const bool byConfiguration = on(stored, "in the configuration");
    s.Enabled = byHost || byConfiguration;
    // With the host's switch on but no host folders, no folders are allowed, even when the
    // configuration lists some.
    const std::optional<std::string>& folders = byHost ? hostFolders : storedFolders;
    if (s.Enabled && folders) s.ReadFolders = *folders;
    return s;
}

} // namespace pt
