// pipetask: the host application of the Pipetask plug-in.
//   pipetask run    runs a script over a stream of packets through libpipetask.so
//   pipetask check  compiles a script and reports the first error with its position
//   pipetask il     prints a script's intermediate form
//   pipetask catalogue  prints everything a script can call
//   pipetask configure  shows the plug-in's options dialog over a stored configuration
// Exit codes: see kExitCodes.
#include "Catalogue.h"
#include "CompileTools.h"
#include "Configure.h"
#include "Console.h"
#include "PluginHost.h"
#include "RunCommand.h"
#include "Sources.h"
#include "processing/Startup.h"

#include <CLI/CLI.hpp>

#include <csignal>

namespace pt::host {
namespace {

// Every error message goes out through this one helper, as a single line starting with "pipetask:
// ", so each failure path in main reports in the same form before returning its exit code.
void fail(const std::string& msg) {
    Console::err().line("pipetask: " + msg);
}

const char* kRunFooter = R"(
Input formats (--format, default jsonl; output uses the same unless --output-format):
  jsonl  one JSON object per line (one row) or an array of objects (one row each)
  csv    a header line naming the columns, then one row per line
  raw    one row per line, with the single value DATA holding the line

Sources (--input, may be given several times; read in order):
  -  FILE  tcp://HOST:PORT  tcp-listen://HOST:PORT  serial:DEVICE[?baud=N]
  mqtt://[USER[:PASS]@]HOST[:PORT]/TOPIC[?qos=1&client=ID]  (mqtts:// for TLS, ?cafile=PATH)
    each message is one packet; wildcards and $share/GROUP/TOPIC are allowed
Rows go to --output (a file, - or mqtt://HOST/TOPIC[?per=packet]), events to --events
(standard error when not given, as JSON objects), log lines of the plug-in to standard error
("FILE:LINE: error: ..." for errors of a packet; repeated lines are counted, not repeated).
Bytes the script sends go back to a TCP or serial source, else to --reply FILE or
--reply mqtt://HOST/TOPIC. SIGINT and SIGTERM finish the packet in hand and end the run; a
second SIGINT ends it at once.

Examples:
  pipetask run -s examples/convert.pas -i examples/convert.jsonl
  pipetask run -e "SetVariable('f', GetVariable('c') * 1.8 + 32);" -i readings.jsonl
  pipetask run -s filter.pas -i tcp-listen://127.0.0.1:5000 -f raw
  pipetask run -s filter.pas -i 'mqtt://broker/$share/pipetask/sensors/#?qos=1&client=a'
  pipetask run --config site.ini --section Probe1 -i serial:/dev/ttyUSB0?baud=115200
)";

const char* kExitCodes = R"(Exit codes:
  0    every packet was processed without error
  1    the script does not compile
  2    usage error
  3    input or output failure (including a plug-in that cannot be loaded, an unreachable
       MQTT broker or refused credentials)
  4    finished, but packets failed at run time or input lines were skipped (the last line
       on standard error says how many of each)
  For configure: 0 accepted and stored, 3 the dialog cannot be shown, 4 cancelled.
  130  ended by SIGINT, 143 ended by SIGTERM (after the packet in hand)
)";

} // namespace
} // namespace pt::host

// Control runs in four steps: process setup, building the option tree, an early check of the
// command word, then parsing and dispatch to the one parsed subcommand. Each exception type is
// mapped to an exit code there.
int main(int argc, char** argv) {
    // Runs before any option is parsed or any command runs, so every later step finds the
    // processing side set up.
    pt::Startup();
    using namespace pt::host;
    std::signal(SIGPIPE, SIG_IGN); // a closed output is seen as EPIPE and ends the run quietly

    CLI::App app{"pipetask: runs Pipetask scripts over rows of data packets, through the "
                 "Pipetask plug-in (libpipetask.so)."};
    app.name("pipetask");
    // Exactly one subcommand. A bare `pipetask` or two commands on one line fail in parse() and
    // end with kUsage.
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", std::string("pipetask ") + PT_VERSION_TEXT);
    app.footer(std::string(kExitCodes) +
               "\nRun 'pipetask COMMAND --help' for the options of a command.");

    // Filled by parse() through the bound options. Fields whose options are not given keep the
    // defaults RunArgs gives them; the defaults named in the help texts are applied by runCommand.
    RunArgs ra;
    CLI::App* run = app.add_subcommand("run", "Run a script over a stream of packets");
    auto* scriptOpt =
        run->add_option("-s,--script", ra.script,
                        "Script file (- reads it from standard input); the language follows the "
                        "extension (.pas PascalScript, .cpp C++Script, .js JScript, .vb "
                        "BasicScript)");
    auto* exprOpt = run->add_option("-e,--expr", ra.expr,
                                    "Inline script text (PascalScript unless --language says "
                                    "otherwise), instead of --script");
    auto* configOpt = run->add_option("--config", ra.config,
                                      "INI file with the plug-in's stored configuration (script "
                                      "and language) instead of --script");
    // The three script sources exclude each other in pairs, so any two of them fail at parse. For
    // example, `-s a.pas --config x.ini` ends with kUsage.
    scriptOpt->excludes(configOpt);
    exprOpt->excludes(configOpt);
    exprOpt->excludes(scriptOpt);
    run->add_option("--section", ra.section, "Section prefix inside the --config file");
    run->add_option("-l,--language", ra.language,
                    "Script language: PascalScript, C++Script, JScript or BasicScript");
    // Each -i takes one value, so a second source needs -i again; `-i a b` leaves `b` over as an
    // extra argument and the parse fails.
    run->add_option("-i,--input", ra.inputs,
                    "Where packets come from (default: - for standard input); may be given "
                    "several times")
        ->allow_extra_args(false);
    run->add_option("-f,--format", ra.format, "Line format of input and output: jsonl, csv or raw");
    run->add_option("--output-format", ra.outputFormat,
                    "Line format of the output, when it differs");
    run->add_option("-o,--output", ra.output, "Where rows go (default: - for standard output)");
    run->add_option("--events", ra.events,
                    "Where events go (default: standard error; - for standard output)");
    run->add_option("--reply", ra.reply,
                    "File or mqtt:// topic for the bytes the script sends, for sources "
                    "without a way back");
    run->add_option("--max-line", ra.maxLine,
                    "Longest input line or MQTT message in bytes; longer ones are reported "
                    "and skipped (default: 1048576)");
    run->add_option("--retry", ra.retry,
                    "MQTT: seconds to keep trying a broker that cannot be reached at start "
                    "(default 30), or forever");
    run->add_option("--time-limit", ra.timeLimit,
                    "Time a packet's script may run, in ms; 0 for none (default: 10000; a "
                    "TimeLimit in the configuration wins)");
    run->add_option("--memory-limit", ra.memoryLimit,
                    "Strings and arrays a script may hold, in MiB; 0 for none (default: 256; a "
                    "MemoryLimit in the configuration wins)");
    run->add_flag("--sandbox", ra.sandbox,
                  "Run the script in the sandbox: starting programs, changing files, writing "
                  "files and reading the environment are refused, and files are read only "
                  "below --allow-read folders (also when the configuration has no Sandbox)");
    // A folder that does not exist fails at parse time, with kUsage, rather than during the run.
    run->add_option("--allow-read", ra.allowRead,
                    "In the sandbox, let scripts read files below this folder (may be given "
                    "several times; implies --sandbox)")
        ->check(CLI::ExistingDirectory)
        ->allow_extra_args(false);
    run->add_option("--plugin", ra.plugin,
                    "The plug-in library (default: libpipetask.so next to "
                    "this program, else the installed one)");
    run->add_option("--ui-language", ra.uiLanguage,
                    "Language of the plug-in's log messages, e.g. DE (from libpipetask.lng "
                    "beside the plug-in; English when it has no such language)");
    // Given bare, --stats takes the value "text"; --stats=json picks JSON, and any other value
    // fails the IsMember check at parse.
    run->add_flag("--stats{text}", ra.stats,
                  "At the end, print packets, rows, errors, time and rows per second; "
                  "--stats=json prints one JSON object")
        ->check(CLI::IsMember({"text", "json"}));
    run->add_flag("-q,--quiet", ra.quiet, "Leave out the plug-in's information log lines");
    run->footer(std::string(kRunFooter) + "\n" + kExitCodes);

    // The commands other than `run` bind plain locals. Only the subcommand that parsed has its
    // values read at dispatch.
    std::string checkFile, checkLanguage;
    CLI::App* check = app.add_subcommand(
        "check", "Compile a script and report the first error as FILE:LINE:COL: message");
    check->add_option("FILE", checkFile, "Script file")->required();
    check->add_option("-l,--language", checkLanguage,
                      "Script language when the extension does not tell it");

    std::string ilFile, ilLanguage;
    CLI::App* il = app.add_subcommand("il", "Print the intermediate form (XML) of a script");
    il->add_option("FILE", ilFile, "Script file")->required();
    il->add_option("-l,--language", ilLanguage,
                   "Script language when the extension does not tell it");

    bool catalogueJson = false, catalogueFunctionsOnly = false;
    CLI::App* catalogue = app.add_subcommand(
        "catalogue", "Print what scripts can call: functions by category, classes with their "
                     "members, types, variables and constants (the same for every language)");
    catalogue->add_flag("--json", catalogueJson, "Write JSON instead of an indented tree");
    catalogue->add_flag("--functions-only", catalogueFunctionsOnly, "Only the functions");

    std::string configFile, configSection, configPlugin, configUiLanguage;
    CLI::App* configure = app.add_subcommand(
        "configure", "Show the plug-in's options dialog for a configuration stored in an INI "
                     "file (needs a display); on OK the file holds the new script and language");
    configure->add_option("--config", configFile, "INI file of the configuration")->required();
    configure->add_option("--section", configSection, "Section prefix inside the file");
    configure->add_option("--plugin", configPlugin,
                          "The plug-in library (default: libpipetask.so next to this program, "
                          "else the installed one)");
    configure->add_option("--ui-language", configUiLanguage,
                          "Language of the dialog's captions and messages, e.g. DE (from "
                          "libpipetask.lng beside the plug-in; English when it has no such "
                          "language)");

    // Runs before parse(). A first word that is not an option and not one of the five commands
    // gets a message listing them all, then kUsage. For example, `pipetask runn -i x` stops here.
    // Words starting with '-', such as --help or --version, go on to the parser.
    std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "run" && first != "check" && first != "il" &&
        first != "catalogue" && first != "configure") {
        fail("unknown command '" + first +
             "'; the commands are run, check, il, catalogue and configure. Run 'pipetask "
             "--help' for usage.");
        return kUsage;
    }
    try {
        // Help and version requests arrive as exceptions. app.exit prints the text and returns the
        // code CLI11 assigns, which main passes on unchanged.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Adds a period only when the parser's message lacks one. "--script is required" becomes
        // "--script is required. Run 'pipetask --help' for usage."; an empty message gets no
        // period.
        std::string msg = e.what();
        fail(msg + (msg.empty() || msg.back() == '.' ? "" : ".") +
             " Run 'pipetask --help' for usage.");
        return kUsage;
    }

    // Each subcommand's function returns the exit code itself. Anything they throw is mapped by
    // the handlers below.
    try {
        if (run->parsed()) return runCommand(ra);
        if (check->parsed()) {
            // The language comes from the file's extension unless -l names it. The file is read
            // whole before checkScript sees it.
            int lang = languageFor(checkFile, checkLanguage);
            return checkScript(checkFile, readWholeFile(checkFile), lang);
        }
        if (catalogue->parsed()) return printCatalogue(catalogueJson, catalogueFunctionsOnly);
        // configureCommand returns 0, 3 or 4 as kExitCodes lists for configure.
        if (configure->parsed()) return configureCommand(configFile, configSection, configPlugin, configUiLanguage);
        if (il->parsed()) {
            int lang = languageFor(ilFile, ilLanguage);
            return printIntermediate(ilFile, readWholeFile(ilFile), lang);
        }
    } catch (const UsageError& e) {
        fail(std::string(e.what()) + ". Run 'pipetask --help' for usage.");
        return kUsage;
    } catch (const std::invalid_argument& e) {
        fail(e.what());
        return kUsage;
    } catch (const IoError& e) {
        fail(e.what());
        return kIo;
    } catch (const PluginError& e) {
        fail(e.what());
        return kIo;
    } catch (const std::exception& e) {
        fail(std::string("unexpected failure: ") + e.what());
        return kIo;
    }
    // Reached only when no command returned above, that is when none of the five subcommands
    // reports being parsed.
    return kUsage;
}
