// `pipetask run`: the options, the exit codes and the run itself.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pt::host {

// Exit codes of the executable; a run ended by SIGINT or SIGTERM answers 128 + the signal.
enum Exit {
    kOk = 0,      // every packet processed without error
    kCompile = 1, // the script does not compile
    kUsage = 2,   // a usage error
    kIo = 3,      // an input or output failure (the plug-in cannot be loaded, a broker is away)
    kPartial = 4, // finished, but packets failed at run time or input lines were skipped
};

// A usage error found after parsing (a combination CLI11 cannot express).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunArgs {
    std::string script, expr, config, section, language;
    std::vector<std::string> inputs;
    std::string format = "jsonl", outputFormat, output = "-", events, reply;
    std::string plugin;
    std::string uiLanguage; // "LANGUAGE" on LOAD: the language of the plug-in's log messages
    std::string retry; // MQTT: seconds to keep trying an unreachable broker, or "forever"
    size_t maxLine = 1 << 20;
    uint32_t timeLimit = 10000; // ms per packet; 0: none
    uint32_t memoryLimit = 256; // MiB of strings and arrays; 0: none
    bool sandbox = false;       // also set by allowRead
    std::vector<std::string> allowRead; // folders scripts may read in the sandbox
    std::string stats; // "", "text" or "json"
    bool quiet = false;
};

int runCommand(const RunArgs& a);

std::string readWholeFile(const std::string& path);
// The language index for a script file: `language` when given, else the file's extension.
int languageFor(const std::string& path, const std::string& language);

} // namespace pt::host
