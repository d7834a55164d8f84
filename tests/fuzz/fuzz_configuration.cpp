// Fuzz target for a stored configuration: arbitrary text as the INI file a module object
// loads, read by the configuration record as "LOAD" reads it (the entry list, then our
// optional values TimeLimit, MemoryLimit, Sandbox and SandboxAllowRead), and the limits and the
// sandbox made from them as the module makes them, with host values taken from the input too.
//
// Checks: a value that is stored wins over the host's; a limit is a whole number up to
// 2^31 - 1, and a bad one is none with exactly one warning; the sandbox is off only for a
// switch that reads as off, and a switch that does not read at all turns it on with one
// warning; every folder the sandbox lets scripts read is an existing folder below which the
// folder itself may be read.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/IniFiles.h"
#include "platform/Sandbox.h"
#include "processing/CfgOptionsProxy.h"
#include "processing/ScriptLimits.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/pt_fuzz_configuration_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        // The settings store's inter-process lock goes here too.
        setenv("XDG_RUNTIME_DIR", tmpl, 1);
        static std::string removeAtExit = tmpl;
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(removeAtExit, e);
        });
        return std::string(tmpl);
    }();
    return folder;
}

// Host values: the input's last lines (counted from the end), when it has more lines.
std::optional<std::string> Piece(const std::string& text, size_t fromEnd) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    if (lines.size() <= fromEnd + 1) return std::nullopt;
    return lines[lines.size() - 1 - fromEnd];
}

void CheckLimit(const std::optional<std::string>& stored, const std::optional<std::string>& host,
                uint32_t value, const std::string& warning) {
    const std::optional<std::string>& text = stored ? stored : host;
    const std::optional<uint32_t> parsed = text ? pt::ParseLimit(*text) : std::nullopt;
    PT_FUZZ_CHECK(value <= 0x7FFFFFFFu);
    PT_FUZZ_CHECK(value == (parsed ? *parsed : 0));
    PT_FUZZ_CHECK(warning.empty() == (!text || parsed.has_value()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string ini(Folder());
    ini.append("/host.ini");
    if (FILE* f = std::fopen(ini.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        std::abort();
    }
    pt::TModuleSettings settings;
    settings.INIFile = ini;
    settings.INISectionPrefix.push_back('P');
    pt::TDataSourceCfg config(nullptr, settings);
    try {
        config.Load();
    } catch (const pt::EIniFileException&) {
        // An entry the store cannot take ("Invalid INI entry").
        return 0;
    }
    const std::optional<std::string> hostTime = Piece(text, 0), hostMemory = Piece(text, 1),
                                     hostSandbox = Piece(text, 2), hostFolders = Piece(text, 3);
    const pt::TScriptLimits limits =
        pt::ResolveLimits(config.StoredTimeLimit, config.StoredMemoryLimit, hostTime, hostMemory);
    CheckLimit(config.StoredTimeLimit, hostTime, limits.TimeLimitMs, limits.Warnings[0]);
    CheckLimit(config.StoredMemoryLimit, hostMemory, limits.MemoryLimitMiB, limits.Warnings[1]);

    const pt::TSandboxSettings sandbox = pt::ResolveSandbox(
        config.StoredSandbox, config.StoredSandboxAllowRead, hostSandbox, hostFolders);
    const auto reads = [](const std::optional<std::string>& t) -> std::optional<bool> {
        if (!t) return false;
        return pt::ParseSwitch(*t);
    };
    const std::optional<bool> stored = reads(config.StoredSandbox), host = reads(hostSandbox);
    PT_FUZZ_CHECK(sandbox.Enabled == (stored.value_or(true) || host.value_or(true)));
    PT_FUZZ_CHECK(sandbox.Warning.empty() == (stored.has_value() && host.has_value()));
    if (!sandbox.Enabled) PT_FUZZ_CHECK(sandbox.ReadFolders.empty());

    pt::TSandbox policy;
    std::string_view folders = sandbox.ReadFolders;
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        (void)policy.AllowRead(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    for (const std::string& folder : policy.ReadFolders()) {
        PT_FUZZ_CHECK(!folder.empty() && folder[0] == '/');
        PT_FUZZ_CHECK(std::filesystem::is_directory(folder));
        PT_FUZZ_CHECK(policy.MayRead(folder));
        std::string within(folder);
        within.append("/./x/..");
        PT_FUZZ_CHECK(policy.MayRead(within));
    }
    return 0;
}
