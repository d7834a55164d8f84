// The host side of the module boundary: the loaded library and its exports, the host window
// that receives the module's messages (served by its own thread), the host's send exports,
// and one module object driven through LOAD, packets and UNLOAD.
#pragma once

#include "Console.h"
#include "Runner.h"

#include <pipetask/pt_helpers.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

namespace pt::host {

// The plug-in cannot be loaded or does not answer as a Pipetask module; one line for the user.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libpipetask.so and its twelve exports, resolved with dlsym.
class PluginLibrary {
public:
    // Throws PluginError when the library cannot be opened, lacks an export or speaks another
    // interface version.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // build/libpipetask.so next to the running executable.
    static std::string defaultPath();

    TGetPluginIntfVersion GetPluginIntfVersion = nullptr;
    TGetAppMinVersion GetAppMinVersion = nullptr;
    TGetModuleDescription GetModuleDescription = nullptr;
    TGetModuleType GetModuleType = nullptr;
    TMultiThreadSupport MultiThreadSupport = nullptr;
    TGetCustomCommands GetCustomCommands = nullptr;
    TExecutePluginCommand ExecutePluginCommand = nullptr;
    TShowOptionsDialog ShowOptionsDialog = nullptr;
    TGetLogEx GetLogEx = nullptr;
    TGetData GetData = nullptr;
    TGetEvents GetEvents = nullptr;
    TProcessData ProcessData = nullptr;

private:
    void* handle_ = nullptr;
};

// A NoxMessageWindow: posts of "log lines wait" and "events wait" are coalesced into two flags
// that a thread of the window serves, so that a flood of posts needs no memory; data-copy
// sends (log lines) are handled at once on the sending thread, so they never wait for the
// window's thread and never time out.
class MessageWindow {
public:
    struct Handlers {
        std::function<void()> logWaiting;    // on the window's thread
        std::function<void()> eventsWaiting; // on the window's thread
        std::function<void(uintptr_t tag, std::string_view bytes)> copyData; // on the sender's
    };
    explicit MessageWindow(Handlers handlers);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // The value of "MessagesProcessorHandle".
    intptr_t handle() { return reinterpret_cast<intptr_t>(&rec_); }
    // Stops the thread after the flags set so far were served; later messages are refused.
    void close();

private:
    static int post(NoxMessageWindow* self, uint32_t msg, uintptr_t wParam, intptr_t lParam);
    static int send(NoxMessageWindow* self, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                    uint32_t timeoutMs, intptr_t* result);
    bool flag(uint32_t msg);
    void loop();

    NoxMessageWindow rec_;
    Handlers handlers_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool logFlag_ = false, eventsFlag_ = false, stop_ = false;
    std::atomic<bool> closed_{false};
    std::thread thread_;
};

// Where the bytes that a script sends (fSendData, fSendString, fSendByte) go for one HostTag.
using ReplyFn = std::function<bool(const void* data, size_t n)>;
// Registers a reply target and answers the HostTag to hand the module; unregister when done.
uint32_t registerReplyTarget(ReplyFn fn);
void unregisterReplyTarget(uint32_t hostTag);

} // namespace pt::host

// The host's send exports (defined with default visibility for the module's dlsym).
extern "C" {
int32_t PT_STDCALL fSendData(uint32_t hostTag, uint32_t zero, uint32_t sourceTag, const void* data,
                             int32_t count);
int32_t PT_STDCALL fSendString(uint32_t hostTag, uint32_t zero, uint32_t sourceTag,
                               const char* text);
int32_t PT_STDCALL fSendByte(uint32_t hostTag, uint32_t zero, uint32_t sourceTag,
                             uint32_t byteValue);
}

namespace pt::host {

struct SessionCounters {
    std::atomic<uint64_t> errorLines{0}, warningLines{0}, infoLines{0}, events{0};
};

// One module object of the plug-in, from "LOAD" to its release.
class PluginSession final : public PacketProcessor {
public:
    struct LoadOptions {
        std::string iniFile;
        std::string sectionPrefix;
        std::string registryPath = "\\Software\\Pipetask\\Host";
        std::string uiLanguage; // "LANGUAGE" of the module's texts; empty: its default
        // The script's limits for configurations that set none (0: none).
        uint32_t timeLimitMs = 0;
        uint32_t memoryLimitMiB = 0;
        // The sandbox, whatever the configuration says, with the folders scripts may read
        // (":"-separated); off: the configuration decides.
        bool sandbox = false;
        std::string sandboxAllowRead;
    };
    // `logLine` receives every log line as "error: ...", "warning: ...", "info: ...", with
    // the input position (PacketProcessor::position) for errors and warnings written while a
    // packet runs, else an empty position; `eventLine` every event as a JSON object line.
    // Both may be called from the window's thread and from the calling thread.
    using LogFn = std::function<void(const std::string& position, const std::string& line)>;
    PluginSession(PluginLibrary& lib, ReplyFn reply, LogFn logLine,
                  std::function<void(const std::string&)> eventLine);
    ~PluginSession() override;

    // Sends "LOAD"; answers the command's result.
    int load(const LoadOptions& o);
    // Runs an empty packet that makes the module compile its script; answers -4 when it does
    // not compile, else the packet's result.
    int compile();
    // Shows the module's options dialog (the ShowOptionsDialog export, with the INI file of
    // "LOAD"); answers the export's status: 1 accepted, 0 not accepted, 2 no module, 3 no
    // dialog, 4 refused.
    int showOptionsDialog();
    int process(Packet& packet, RowSink& sink) override;
    // Packets built straight into boundary lists.
    std::unique_ptr<PacketBuilder> newPacket() override;
    int processBuilt(PacketBuilder& packet, RowSink& sink) override;
    double callSeconds() const override { return callSeconds_; }
    // Whether callSeconds() is measured (two clock readings per packet); on by default.
    void setTiming(bool on) { timing_ = on; }
    // Whether information lines go to the log function; when not, they are only counted
    // (a script that discards most rows sends one per row).
    void setInfoShown(bool on) { infoShown_ = on; }
    // Fetches what is still pending, closes the window, sends "UNLOAD" and releases the
    // module object. Called by the destructor when not called before.
    void close();
    const SessionCounters& counters() const { return counters_; }

private:
    void initRecord(TPluginCallRec& rec) const;
    int processList(PtParamsList* input, uint8_t callTypes, RowSink* sink);
    void fetchLog();
    void fetchEvents();
    void emitLogBytes(std::string_view bytes, bool block);
    int command(const char* name, const std::function<void(PtParamsList*)>& fill);

    PluginLibrary& lib_;
    LogFn logLine_;
    std::function<void(const std::string&)> eventLine_;
    // The thread inside ProcessData with a packet of input, whose log lines get its position.
    std::atomic<std::thread::id> packetThread_{};
    int packetErrors_ = 0; // error lines of the packet in hand (only its thread counts them)
    uint32_t instanceId_;
    uint32_t hostTag_;
    std::string iniFile_;
    void* selfHandle_ = nullptr;
    PtParamsList* emptyParams_ = nullptr;
    PtParamsList* input_ = nullptr;
    std::unique_ptr<MessageWindow> window_;
    // Serialises the calls that hand out module-owned lists (ProcessData with the reading of
    // its output rows, the two GetEvents calls with the reading of the events) between the
    // calling thread and the window's thread.
    std::mutex callMu_;
    SessionCounters counters_;
    bool loaded_ = false, closed_ = false;
    std::vector<FieldView> view_;
    double callSeconds_ = 0;
    bool timing_ = true;
    bool infoShown_ = true;
    // The item names of the packets this session builds (used by one building thread at a
    // time).
    std::shared_ptr<class ItemNames> names_;
    std::unique_ptr<class ListPacket> hostRows_; // for process(Packet&)
};

// The boundary strings of recently used item names (name, lower-case name), each holding one
// reference: items share them instead of allocating two strings each. Not thread-safe; the
// strings' reference counts are, so items may be freed on any thread.
class ItemNames {
public:
    ItemNames() = default;
    ~ItemNames() { drop(); }
    ItemNames(const ItemNames&) = delete;
    ItemNames& operator=(const ItemNames&) = delete;
    // Gives `it` its name strings (each with a reference of its own). Throws bad_alloc.
    void name(PtParamsListItem* it, std::string_view name);

private:
    void drop();
    struct Strings {
        char* name;
        char* lower;
    };
    std::unordered_map<std::string, Strings> map_;
    std::string key_;
};

// A packet built straight into a boundary list for ProcessData: one row as a plain list,
// several as a rows list with a marker after each row. The list keeps its items from one
// packet to the next: an item whose name is the one the next packet has at its place only
// changes its value, so a stream of rows of one shape allocates nothing but text values.
class ListPacket final : public PacketBuilder {
public:
    explicit ListPacket(std::shared_ptr<ItemNames> names);
    ~ListPacket() override;
    ListPacket(const ListPacket&) = delete;
    ListPacket& operator=(const ListPacket&) = delete;
    void clear() override;
    void beginRow() override;
    void add(std::string_view name, PtValue value) override;
    // Refills the text the item at this place already holds when nobody else holds it and
    // it is about as long: a stream of rows of one shape then allocates nothing per row.
    void addText(std::string_view name, std::string_view utf8) override;
    size_t rows() const override { return rows_; }
    // Drops the items of the last packet beyond this one's, closes the last row and sets the
    // list's class; on the building thread (it names items).
    void end() override;
    // The finished packet; the list stays the packet's.
    PtParamsList* list() const { return list_; }

private:
    void put(std::string_view name, const PtValue& value);
    std::shared_ptr<ItemNames> names_;
    PtParamsList* list_;
    int32_t next_ = 0; // where the next item goes
    size_t rows_ = 0;
};

} // namespace pt::host
