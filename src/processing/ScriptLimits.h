// Limits of a module's script (our extension, docs/limits.md): a time limit per packet and a
// bound on the strings and arrays the script holds. Each comes from the stored configuration
// ("TimeLimit" in milliseconds, "MemoryLimit" in MiB; values older hosts do not know, so an
// absent value means none) or, when the configuration has none, from the host's "LOAD"
// parameters of the same names. 0 means none; a negative value or one that is no number is
// taken as none with one warning, never as a limit that fails every packet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pt {

class TModuleSettings;

inline constexpr std::string_view kTimeLimitName = "TimeLimit";
inline constexpr std::string_view kMemoryLimitName = "MemoryLimit";

// One limit's value from its text: a whole decimal number from 0 to 2^31 - 1, blanks around it
// allowed. Anything else answers nullopt.
std::optional<uint32_t> ParseLimit(std::string_view text);

struct TScriptLimits {
    uint32_t TimeLimitMs = 0;    // 0: none
    uint32_t MemoryLimitMiB = 0; // 0: none
    // The warnings about values taken as none, one per bad value, for the log.
    std::string Warnings[2];
};

// The limits from the stored texts (nullopt: not stored) and the host's texts (likewise).
TScriptLimits ResolveLimits(const std::optional<std::string>& storedTime,
                            const std::optional<std::string>& storedMemory,
                            const std::optional<std::string>& hostTime,
                            const std::optional<std::string>& hostMemory);

// The sandbox (platform/Sandbox.h) is configured the same way: "Sandbox" switches it on, and
// "SandboxAllowRead" lists the folders whose files scripts may read, separated by ":" as in
// PATH. It is on when the configuration or the host asks for it; the folders are the host's
// when the host asks for it, else the configuration's.
inline constexpr std::string_view kSandboxName = "Sandbox";
inline constexpr std::string_view kSandboxAllowReadName = "SandboxAllowRead";

// The switch's value from its text: 1, true, yes and on turn it on; 0, false, no, off and the
// empty text leave it off (case and blanks around are ignored). Anything else answers nullopt.
std::optional<bool> ParseSwitch(std::string_view text);

struct TSandboxSettings {
    bool Enabled = false;
    std::string ReadFolders; // ":"-separated, as given
    // A switch that is not understood turns the sandbox on (a misspelt "off" must not open
    // it), with this warning for the log.
    std::string Warning;
};

TSandboxSettings ResolveSandbox(const std::optional<std::string>& stored,
                                const std::optional<std::string>& storedFolders,
                                const std::optional<std::string>& host,
                                const std::optional<std::string>& hostFolders);

} // namespace pt
