#include "RunCommand.h"

#include "Console.h"
#include "Formats.h"
#include "LineReader.h"
#include "Mqtt.h"
#include "PluginHost.h"
#include "Runner.h"
#include "ScriptConfig.h"
#include "Signals.h"
#include "Sources.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace pt::host {
namespace {

void fail(const std::string& msg) {
    Console::err().line("pipetask: " + msg);
}

// Where events go: standard error through the console (the default), or a file or standard
// output ("-"), written whole per event.
class EventOutput {
public:
    explicit EventOutput(const std::string& location) {
        if (!location.empty()) sink_ = ByteSink::open(location, 1);
    }
    void line(const std::string& text) {
        if (!sink_) {
            Console::err().line(text);
            return;
        }
        std::lock_guard<std::mutex> lock(mu_);
        try {
            sink_->write(text);
            sink_->write("\n", 1);
            sink_->flush();
        } catch (const IoError& e) {
            if (!failed_) Console::err().line(std::string("pipetask: ") + e.what());
            failed_ = true;
        }
    }
    bool failed() const { return failed_; }

private:
    std::mutex mu_;
    std::unique_ptr<ByteSink> sink_;
    bool failed_ = false;
};

// One --input: a byte stream read line by line, or a message source.
struct Input {
    std::string location, name;
    std::unique_ptr<ByteSource> bytes;
    std::unique_ptr<LineInput> lines;
};

Input openInput(const std::string& location, const MqttSettings& mqtt) {
    Input in;
    in.location = location;
    in.name = location == "-" ? "<stdin>" : location;
    if (isMqttLocation(location)) {
        in.lines = openMqttInput(location, mqtt);
        return in;
    }
    in.bytes =
        openSource(location, [](const std::string& msg) { Console::err().line("info: " + msg); });
    return in;
}

// An inline PascalScript text without a main block ("begin ... end.") is taken as the body of
// one, so that `-e "SetVariable('f', 1);"` works; the body stays on its lines.
std::string inlineScript(const std::string& text, int lang) {
    if (lang != 0) return text;
    size_t end = text.find_last_not_of(" \t\r\n;");
    if (end != std::string::npos && end >= 3) {
        std::string tail = text.substr(end - 3, 4);
        for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (tail == "end.") return text;
    }
    return "begin " + text + "\nend.";
}

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string readWholeFile(const std::string& path) {
    if (path == "-") {
        std::stringstream ss;
        ss << std::cin.rdbuf();
        return ss.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("cannot read " + path + ": " + std::strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw IoError("cannot read " + path);
    return ss.str();
}

int languageFor(const std::string& path, const std::string& language) {
    if (!language.empty()) {
        auto i = languageIndex(language);
        if (!i)
            throw UsageError("unknown language '" + language +
                             "'; use PascalScript, C++Script, JScript or BasicScript");
        return *i;
    }
    auto i = languageOfFile(path);
    if (!i)
        throw UsageError("cannot tell the language of " + path +
                         " from its extension (.pas, .cpp, .js, .vb); use --language");
    return *i;
}

int runCommand(const RunArgs& a) {
    // Only a run stops gracefully; check and il end on the first SIGINT like any program.
    installStopHandlers();
    auto inFormat = formatFromName(a.format);
    if (!inFormat) throw UsageError("unknown format '" + a.format + "'; use jsonl, csv or raw");
    Format outFormat = *inFormat;
    if (!a.outputFormat.empty()) {
        auto f = formatFromName(a.outputFormat);
        if (!f)
            throw UsageError("unknown output format '" + a.outputFormat +
                             "'; use jsonl, csv or raw");
        outFormat = *f;
    }
    int sources = !a.script.empty() + !a.config.empty() + !a.expr.empty();
    if (sources != 1) throw UsageError("give one of --script FILE, --expr TEXT or --config INI");
    if (!a.section.empty() && a.config.empty()) throw UsageError("--section goes with --config");
    if (!a.language.empty() && !a.config.empty())
        throw UsageError("--language goes with --script or --expr");
    if (a.maxLine == 0) throw UsageError("--max-line must be at least 1");
    std::vector<std::string> inputs = a.inputs.empty() ? std::vector<std::string>{"-"} : a.inputs;
    int stdinInputs = 0;
    for (const std::string& i : inputs) stdinInputs += i == "-";
    if (a.script == "-" && stdinInputs)
        throw UsageError("--script - reads the script from standard input; give the data with "
                         "--input");
    if (stdinInputs > 1) throw UsageError("standard input can be read only once");
    MqttSettings mqtt;
    mqtt.maxMessage = a.maxLine;
    if (!a.retry.empty()) mqtt.retrySeconds = parseRetry(a.retry);

    // The configuration the module loads: a private INI file made from the script, or the
    // user's own. The private one lives in a directory of the run's own, which also takes the
    // plug-in's lock file for it, and goes away with everything in it at exit.
    std::unique_ptr<PrivateDir> privateDir;
    PluginSession::LoadOptions load;
    load.uiLanguage = a.uiLanguage;
    if (a.config.empty()) {
        // An inline script or one from standard input is PascalScript unless --language
        // says otherwise.
        int lang = 0;
        std::string text;
        if (!a.expr.empty() || a.script == "-") {
            if (!a.language.empty()) lang = languageFor("", a.language);
            text = a.expr.empty() ? readWholeFile("-") : inlineScript(a.expr, lang);
        } else {
            lang = languageFor(a.script, a.language);
            text = readWholeFile(a.script);
        }
        privateDir = std::make_unique<PrivateDir>();
        load.iniFile = privateDir->path() + "/script.ini";
        writeWholeFile(load.iniFile, scriptIniText(text, lang, ""));
        // The plug-in keeps its inter-process lock files in the runtime folder; this INI file
        // is the run's own, so its lock is too.
        setenv("XDG_RUNTIME_DIR", privateDir->path().c_str(), 1);
    } else {
        if (access(a.config.c_str(), R_OK) != 0)
            throw IoError("cannot read " + a.config + ": " + std::strerror(errno));
        load.iniFile = a.config;
        load.sectionPrefix = a.section;
    }
    load.timeLimitMs = a.timeLimit;
    load.memoryLimitMiB = a.memoryLimit;
    load.sandbox = a.sandbox || !a.allowRead.empty();
    for (const std::string& folder : a.allowRead) {
        // The plug-in takes the folders as one ":"-separated list.
        if (folder.find(':') != std::string::npos)
            throw UsageError("--allow-read: a folder name holding \":\" cannot be given: " +
                             folder);
        if (!load.sandboxAllowRead.empty()) load.sandboxAllowRead += ':';
        load.sandboxAllowRead += folder;
    }

    // Everything that can fail for a plain reason (a missing file, a refused connection, a
    // taken port, a broker that is away) fails before the plug-in is loaded, with one line.
    std::vector<Input> ins;
    for (const std::string& loc : inputs) ins.push_back(openInput(loc, mqtt));
    if (stopRequested()) return 128 + stopSignal();
    std::unique_ptr<ByteSink> out = isMqttLocation(a.output)
                                        ? openMqttOutput(a.output, outFormat, mqtt)
                                        : ByteSink::open(a.output, 1);
    if (stopRequested()) return 128 + stopSignal();
    EventOutput events(a.events);
    bool anyReplyWay = false;
    for (const Input& i : ins) anyReplyWay |= i.bytes && i.bytes->canReply();
    std::unique_ptr<ReplyTarget> replyTarget;
    if (isMqttLocation(a.reply))
        replyTarget = openMqttReply(a.reply, mqtt);
    else if (!a.reply.empty() && !anyReplyWay)
        replyTarget = std::make_unique<ReplyFile>(a.reply);
    else if (!a.reply.empty())
        Console::err().line("warning: --reply is not used: bytes go back to the source");
    if (stopRequested()) return 128 + stopSignal();

    PluginLibrary lib(a.plugin.empty() ? PluginLibrary::defaultPath() : a.plugin);

    // The reply target outlives the run loop only until session.close(); the source pointer
    // is cleared before the source goes away.
    std::mutex sourceMu;
    ByteSource* source = nullptr;
    auto reply = [&](const void* data, size_t n) {
        std::lock_guard<std::mutex> lock(sourceMu);
        if (source && source->canReply()) return source->reply(data, n);
        if (replyTarget) return replyTarget->write(data, n);
        return false;
    };
    bool quiet = a.quiet;
    PluginSession session(
        lib, reply,
        [quiet](const std::string& position, const std::string& line) {
            if (!quiet || line.rfind("info: ", 0) != 0) Console::err().note(position, line);
        },
        [&](const std::string& line) { events.line(line); });

    session.setTiming(!a.stats.empty()); // the division of time is only shown by --stats
    session.setInfoShown(!quiet);
    int r = session.load(load);
    if (r != PT_RESULT_OK)
        throw IoError("the plug-in refused LOAD (result " + std::to_string(r) + ")");
    r = session.compile();
    if (r == PT_RESULT_COMPILE_ERROR) {
        session.close();
        fail("the script does not compile" +
             (a.script.empty() || a.script == "-"
                  ? std::string()
                  : "; 'pipetask check " + a.script + "' shows where"));
        return kCompile;
    }

    auto writer =
        makeWriter(outFormat, [](const std::string& w) { Console::err().line("warning: " + w); });
    RunStats total;
    RunEnd end = RunEnd::Done;
    int lastResult = 0;
    bool outputGone = false;
    try {
        for (Input& in : ins) {
            if (stopRequested()) break;
            {
                std::lock_guard<std::mutex> lock(sourceMu);
                source = in.bytes.get();
            }
            std::unique_ptr<LineReader> reader;
            LineInput* lines = in.lines.get();
            if (!lines) {
                in.bytes->start();
                reader = std::make_unique<LineReader>(*in.bytes, a.maxLine);
                lines = reader.get();
            }
            // A parser per input: a csv file brings its own header.
            auto parser = makeParser(*inFormat);
            RunSettings settings;
            settings.progress = in.bytes && isatty(2) && in.bytes->sizeHint() > (16 << 20);
            // A message source acknowledges a message only once its rows were written, which
            // a read-ahead would undo: messages are read on this thread.
            settings.overlap = in.bytes && overlapUseful();
            settings.timing = !a.stats.empty();
            Runner runner(*lines, *parser, session, *writer, *out, Console::err(), in.name,
                          settings);
            if (in.bytes) runner.setSizeHint(in.bytes->sizeHint());
            end = runner.run();
            total += runner.stats();
            lastResult = runner.lastResult();
            {
                std::lock_guard<std::mutex> lock(sourceMu);
                source = nullptr;
            }
            in.lines.reset();
            in.bytes.reset();
            if (end != RunEnd::Done) break;
        }
    } catch (const BrokenPipe&) {
        // The reader of the output went away (`| head`): nothing more is wanted.
        outputGone = true;
    }
    {
        std::lock_guard<std::mutex> lock(sourceMu);
        source = nullptr;
    }
    session.close();
    if (!outputGone) {
        try {
            out->close(); // a message output waits here for what it still has to deliver
        } catch (const BrokenPipe&) {
            outputGone = true;
        } catch (const IoError& e) {
            fail(e.what());
            return kIo;
        }
    }
    Console::err().flushRepeats();

    if (!a.stats.empty()) {
        const SessionCounters& c = session.counters();
        LogCounts counts{c.events.load(), c.errorLines.load(), c.warningLines.load()};
        if (a.stats == "json") {
            Console::err().line(formatStatsJson(total, counts));
        } else {
            Console::err().line(formatStats(total));
            Console::err().line("stats: " + std::to_string(counts.events) + " events, " +
                                std::to_string(counts.errorLines) + " error and " +
                                std::to_string(counts.warningLines) + " warning log lines");
        }
    }
    if (stopRequested()) return 128 + stopSignal();
    if (outputGone) return kOk;
    if (end == RunEnd::CompileFailed) {
        fail("the script does not compile");
        return kCompile;
    }
    if (end == RunEnd::Refused) {
        fail("the plug-in refused a packet (result " + std::to_string(lastResult) + ")");
        return kIo;
    }
    if (events.failed()) return kIo;
    if (total.failedPackets || total.malformed) {
        fail("finished with " + plural(total.failedPackets, "packet", "packets") +
             " failed at run time and " + plural(total.malformed, "input line", "input lines") +
             " skipped");
        return kPartial;
    }
    return kOk;
}

} // namespace pt::host
