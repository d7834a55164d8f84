#include "PluginHost.h"

#include "Signals.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <shared_mutex>
#include <thread>
#include <typeinfo>
#include <unistd.h>

namespace pt::host {

// ---- library -----------------------------------------------------------------------------

template <class F> static void resolve(void* h, const char* name, F& out, const std::string& path) {
    out = reinterpret_cast<F>(dlsym(h, name));
    if (!out) throw PluginError(path + " is not a Pipetask plug-in: it does not export " + name);
}

PluginLibrary::PluginLibrary(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        throw PluginError("cannot load the plug-in " + path + ": " + (e ? e : "unknown error"));
    }
    try {
        resolve(handle_, "GetPluginIntfVersion", GetPluginIntfVersion, path);
        resolve(handle_, "GetAppMinVersion", GetAppMinVersion, path);
        resolve(handle_, "GetModuleDescription", GetModuleDescription, path);
        resolve(handle_, "GetModuleType", GetModuleType, path);
        resolve(handle_, "MultiThreadSupport", MultiThreadSupport, path);
        resolve(handle_, "GetCustomCommands", GetCustomCommands, path);
        resolve(handle_, "ExecutePluginCommand", ExecutePluginCommand, path);
        resolve(handle_, "ShowOptionsDialog", ShowOptionsDialog, path);
        resolve(handle_, "GetLogEx", GetLogEx, path);
        resolve(handle_, "GetData", GetData, path);
        resolve(handle_, "GetEvents", GetEvents, path);
        resolve(handle_, "ProcessData", ProcessData, path);
        uint32_t v = GetPluginIntfVersion();
        if ((v & 0xFFFF) != PT_INTF_VERSION_MAJOR)
            throw PluginError(path + " speaks plug-in interface " + std::to_string(v & 0xFFFF) +
                              "." + std::to_string(v >> 16) + "; this host needs " +
                              std::to_string(PT_INTF_VERSION_MAJOR) + ".x");
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

std::string PluginLibrary::defaultPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "libpipetask.so";
    std::string exe(buf, static_cast<size_t>(n));
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    // In the build folder the plug-in sits next to the executable; installed, it is in the
    // library folder beside the binary folder (wherever the package was unpacked).
    std::string beside = dir + "libpipetask.so";
#ifdef PT_PLUGIN_FROM_BINDIR
    if (access(beside.c_str(), F_OK) != 0) {
        std::string installed = dir + PT_PLUGIN_FROM_BINDIR "/libpipetask.so";
        if (access(installed.c_str(), F_OK) == 0) return installed;
    }
#endif
    return beside;
}

// ---- message window ----------------------------------------------------------------------

MessageWindow::MessageWindow(Handlers handlers) : handlers_(std::move(handlers)) {
    rec_.magic = NOX_MESSAGE_WINDOW_MAGIC;
    rec_.userData = this;
    rec_.post = &MessageWindow::post;
    rec_.send = &MessageWindow::send;
    StopSignalsBlocked blocked; // SIGINT and SIGTERM are the main thread's to take
    thread_ = std::thread([this] { loop(); });
}

MessageWindow::~MessageWindow() {
    close();
}

void MessageWindow::close() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return;
        stop_ = true;
    }
    closed_ = true;
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool MessageWindow::flag(uint32_t msg) {
    if (closed_) return false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return false;
        if (msg == PT_WM_LOG_WAITING)
            logFlag_ = true;
        else if (msg == PT_WM_EVENTS_WAITING)
            eventsFlag_ = true;
        else
            return true; // a message this host has no use for is taken and ignored
    }
    cv_.notify_one();
    return true;
}

int MessageWindow::post(NoxMessageWindow* self, uint32_t msg, uintptr_t, intptr_t) {
    if (!self || self->magic != NOX_MESSAGE_WINDOW_MAGIC) return 0;
    auto* w = static_cast<MessageWindow*>(self->userData);
    if (msg == PT_WM_COPYDATA) return 0; // its bytes live only as long as a send
    return w->flag(msg) ? 1 : 0;
}

int MessageWindow::send(NoxMessageWindow* self, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                        uint32_t, intptr_t* result) {
    if (!self || self->magic != NOX_MESSAGE_WINDOW_MAGIC) return 0;
    auto* w = static_cast<MessageWindow*>(self->userData);
    if (w->closed_) return 0;
    (void)wParam;
    if (msg == PT_WM_COPYDATA) {
        const auto* cd = reinterpret_cast<const NoxCopyData*>(lParam);
        if (!cd || (cd->size && !cd->data)) return 0;
        try {
            if (w->handlers_.copyData)
                w->handlers_.copyData(
                    cd->tag, std::string_view(static_cast<const char*>(cd->data), cd->size));
        } catch (...) {
            return 0; // the module keeps the line and offers it through GetLogEx
        }
        if (result) *result = 1;
        return 1;
    }
    if (!w->flag(msg)) return 0;
    if (result) *result = 0;
    return 1;
}

void MessageWindow::loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return logFlag_ || eventsFlag_ || stop_; });
        bool log = logFlag_, events = eventsFlag_;
        logFlag_ = eventsFlag_ = false;
        if (!log && !events && stop_) return;
        lock.unlock();
        try {
            if (log && handlers_.logWaiting) handlers_.logWaiting();
            if (events && handlers_.eventsWaiting) handlers_.eventsWaiting();
        } catch (...) {
            // A failed fetch leaves the lines or events with the module; the next
            // notification or the final drain fetches them.
        }
        lock.lock();
    }
}

// ---- the host's send exports -------------------------------------------------------------

namespace {

struct ReplyRegistry {
    std::shared_mutex mu;
    std::map<uint32_t, ReplyFn> targets;
    uint32_t next = 1;
};

ReplyRegistry& replies() {
    static ReplyRegistry r;
    return r;
}

int32_t sendBytes(uint32_t hostTag, const void* data, size_t n) {
    ReplyRegistry& r = replies();
    std::shared_lock<std::shared_mutex> lock(r.mu);
    auto it = r.targets.find(hostTag);
    if (it == r.targets.end() || !it->second) return 0;
    try {
        return it->second(data, n) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

uint32_t registerReplyTarget(ReplyFn fn) {
    ReplyRegistry& r = replies();
    std::unique_lock<std::shared_mutex> lock(r.mu);
    uint32_t tag = r.next++;
    r.targets[tag] = std::move(fn);
    return tag;
}

void unregisterReplyTarget(uint32_t hostTag) {
    ReplyRegistry& r = replies();
    std::unique_lock<std::shared_mutex> lock(r.mu);
    r.targets.erase(hostTag);
}

} // namespace pt::host

// The module finds these with dlsym in the host executable (linked with -rdynamic). Each
// answers 1 when the bytes went out, 0 when they could not (no way back to the source).
extern "C" {

__attribute__((visibility("default"))) int32_t PT_STDCALL fSendData(uint32_t hostTag, uint32_t,
                                                                    uint32_t, const void* data,
                                                                    int32_t count) {
    if (!data || count <= 0) return 0;
    return pt::host::sendBytes(hostTag, data, static_cast<size_t>(count));
}

__attribute__((visibility("default"))) int32_t PT_STDCALL fSendString(uint32_t hostTag, uint32_t,
                                                                      uint32_t, const char* text) {
    if (!text) return pt::host::sendBytes(hostTag, "", 0);
    return pt::host::sendBytes(hostTag, text, strlen(text));
}

__attribute__((visibility("default"))) int32_t PT_STDCALL fSendByte(uint32_t hostTag, uint32_t,
                                                                    uint32_t, uint32_t byteValue) {
    unsigned char b = static_cast<unsigned char>(byteValue & 0xFF);
    return pt::host::sendBytes(hostTag, &b, 1);
}

} // extern "C"

namespace pt::host {

// ---- module object -----------------------------------------------------------------------

static std::atomic<uint32_t> nextInstance{1};

PluginSession::PluginSession(PluginLibrary& lib, ReplyFn reply, LogFn logLine,
                             std::function<void(const std::string&)> eventLine)
    : lib_(lib), logLine_(std::move(logLine)), eventLine_(std::move(eventLine)),
      instanceId_(nextInstance++), hostTag_(registerReplyTarget(std::move(reply))),
      names_(std::make_shared<ItemNames>()) {
    emptyParams_ = pt_list_new(&pt_host_list_class);
    input_ = pt_list_new(&pt_host_rows_list_class);
    if (!emptyParams_ || !input_) {
        pt_list_free(emptyParams_);
        pt_list_free(input_);
        unregisterReplyTarget(hostTag_);
        throw std::bad_alloc();
    }
    selfHandle_ = dlopen(nullptr, RTLD_NOW);
    MessageWindow::Handlers h;
    h.logWaiting = [this] { fetchLog(); };
    h.eventsWaiting = [this] { fetchEvents(); };
    h.copyData = [this](uintptr_t tag, std::string_view bytes) {
        emitLogBytes(bytes, tag == PT_COPYDATA_LOG_BLOCK);
    };
    window_ = std::make_unique<MessageWindow>(std::move(h));
}

PluginSession::~PluginSession() {
    try {
        close();
    } catch (...) {
        // Shutting down: what could not be fetched is lost with the module object.
    }
    pt_list_free(emptyParams_);
    pt_list_free(input_);
    if (selfHandle_) dlclose(selfHandle_);
    unregisterReplyTarget(hostTag_);
}

void PluginSession::initRecord(TPluginCallRec& rec) const {
    memset(&rec, 0, sizeof rec);
    rec.Signature = PT_CALL_SIGNATURE;
    rec.InstanceId = instanceId_;
    rec.HostTag = hostTag_;
    rec.SourceTag = 1;
    rec.Params = emptyParams_;
}

int PluginSession::command(const char* name, const std::function<void(PtParamsList*)>& fill) {
    PtParamsList* params = pt_list_new(&pt_host_list_class);
    if (!params) throw std::bad_alloc();
    pt_list_add_text(params, "COMMAND", name);
    if (fill) fill(params);
    TPluginCallRec rec;
    initRecord(rec);
    rec.Params = params;
    int r = lib_.ExecutePluginCommand(&rec);
    pt_list_free(params);
    return r;
}

int PluginSession::load(const LoadOptions& o) {
    iniFile_ = o.iniFile;
    int r = command("LOAD", [&](PtParamsList* p) {
        pt_list_add_text(p, "RegistryPath", o.registryPath.c_str());
        pt_list_add_text(p, "INISectionPrefix", o.sectionPrefix.c_str());
        pt_list_add_text(p, "INI-FILE", o.iniFile.c_str());
        pt_list_add_int64(p, "HANDLE", reinterpret_cast<intptr_t>(selfHandle_));
        pt_list_add_int64(p, "MessagesProcessorHandle", window_->handle());
        if (!o.uiLanguage.empty()) pt_list_add_text(p, "LANGUAGE", o.uiLanguage.c_str());
        pt_list_add_int64(p, "TimeLimit", o.timeLimitMs);
        pt_list_add_int64(p, "MemoryLimit", o.memoryLimitMiB);
        if (o.sandbox) {
            pt_list_add_int64(p, "Sandbox", 1);
            pt_list_add_text(p, "SandboxAllowRead", o.sandboxAllowRead.c_str());
        }
    });
    loaded_ = r == PT_RESULT_OK;
    return r;
}

int PluginSession::showOptionsDialog() {
    PtParamsList* params = pt_list_new(&pt_host_list_class);
    if (!params) throw std::bad_alloc();
    pt_list_add_text(params, "INI-FILE", iniFile_.c_str());
    TPluginCallRec rec;
    initRecord(rec);
    rec.Params = params;
    lib_.ShowOptionsDialog(&rec);
    pt_list_free(params);
    fetchLog();
    return static_cast<int>(rec.ResultValue);
}

int PluginSession::compile() {
    pt_list_free(input_);
    input_ = pt_list_new(&pt_host_rows_list_class);
    if (!input_) throw std::bad_alloc();
    // An empty packet addressed to the data-query role reaches the module's handler (an
    // empty packet for other roles counts as no data), which compiles before it looks at rows.
    return processList(input_, PT_MT_BIT(mttFilter) | PT_MT_BIT(mttDataQuery), nullptr);
}

int PluginSession::process(Packet& packet, RowSink& sink) {
    // Host rows go the way packets built in place go; this path has a list and names of its
    // own, since a reading thread may be using the others.
    if (!hostRows_) hostRows_ = std::make_unique<ListPacket>(std::make_shared<ItemNames>());
    hostRows_->clear();
    for (Row& row : packet) {
        hostRows_->beginRow();
        for (Field& f : row) hostRows_->add(f.name, f.value.release());
    }
    hostRows_->end();
    return processBuilt(*hostRows_, sink);
}

void ItemNames::drop() {
    for (auto& [key, s] : map_) {
        pt_str_release(s.name);
        pt_str_release(s.lower);
    }
    map_.clear();
}

void ItemNames::name(PtParamsListItem* it, std::string_view name) {
    if (name.empty()) return;
    key_.assign(name);
    auto found = map_.find(key_);
    if (found == map_.end()) {
        if (map_.size() >= 4096) drop(); // bounded, whatever names the input brings
        uint32_t len = static_cast<uint32_t>(name.size());
        Strings s{pt_str_new(name.data(), len), pt_str_new(name.data(), len)};
        if (!s.name || !s.lower) {
            pt_str_release(s.name);
            pt_str_release(s.lower);
            throw std::bad_alloc();
        }
        pt_lower_name(s.lower, len);
        found = map_.emplace(key_, s).first;
    }
    it->Name = found->second.name;
    it->LowerName = found->second.lower;
    pt_str_addref(it->Name);
    pt_str_addref(it->LowerName);
}

ListPacket::ListPacket(std::shared_ptr<ItemNames> names) : names_(std::move(names)) {
    // Made as a rows list, the larger of the two records, so that either class fits it.
    list_ = pt_list_new(&pt_host_rows_list_class);
    if (!list_) throw std::bad_alloc();
}

ListPacket::~ListPacket() {
    pt_list_free(list_);
}

void ListPacket::clear() {
    next_ = 0;
    rows_ = 0;
}

void ListPacket::put(std::string_view name, const PtValue& value) {
    if (next_ < list_->Count) {
        PtParamsListItem* it = list_->Items[next_];
        if (it && pt_item_name_is(it, name.data(), static_cast<uint32_t>(name.size()))) {
            pt_value_clear(&it->Value);
            it->Value = value;
            ++next_;
            return;
        }
    }
    auto* it = static_cast<PtParamsListItem*>(calloc(1, sizeof(PtParamsListItem)));
    if (!it) {
        PtValue v = value;
        pt_value_clear(&v);
        throw std::bad_alloc();
    }
    it->Class = &pt_item_class;
    it->State = PT_ITEM_STATE_SET;
    it->Value = value;
    try {
        names_->name(it, name);
    } catch (...) {
        pt_item_free(it);
        throw;
    }
    if (next_ < list_->Count) {
        PtParamsListItem* old = list_->Items[next_];
        list_->Items[next_] = it;
        pt_item_free(old);
    } else if (!pt_list_append(list_, it)) {
        pt_item_free(it);
        throw std::bad_alloc();
    }
    ++next_;
}

void ListPacket::beginRow() {
    if (rows_ > 0) {
        PtValue null;
        std::memset(&null, 0, sizeof null);
        null.vt = PT_VAR_NULL;
        put(kRowMarker, null);
    }
    ++rows_;
}

void ListPacket::add(std::string_view name, PtValue value) {
    put(name, value);
}

void ListPacket::addText(std::string_view name, std::string_view utf8) {
    // At most this many units are left unused in a refilled text, so the memory an item
    // keeps stays that of its own value.
    constexpr size_t kSlack = 32;
    if (next_ < list_->Count && !utf8.empty()) {
        PtParamsListItem* it = list_->Items[next_];
        uint16_t* w = it && it->Value.vt == PT_VAR_OLESTR ? it->Value.u.wstr : nullptr;
        // A count of one is this item's own reference (the module dropped its copies when
        // the packet was done); the acquiring load orders the refill after their release.
        if (w && __atomic_load_n(pt_str_refp(w), __ATOMIC_ACQUIRE) == 1 &&
            pt_item_name_is(it, name.data(), static_cast<uint32_t>(name.size()))) {
            const size_t have = pt_wstr_units(w);
            const size_t n = utf8.size();
            // ASCII text, the common case, is copied in the pass that finds it is ASCII (it
            // fits when its bytes do); the rest of other text is converted as before.
            size_t ascii = 0;
            if (n <= have && have - n <= kSlack) {
                const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
                while (ascii < n && b[ascii] < 0x80) {
                    w[ascii] = b[ascii];
                    ++ascii;
                }
            }
            const size_t units = ascii == n ? n : ascii + utf16Units(utf8.substr(ascii));
            if (units <= have && have - units <= kSlack) {
                if (ascii < n) fillUtf16(utf8.substr(ascii), w + ascii, units - ascii);
                w[units] = 0;
                *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(w) - 4) =
                    static_cast<uint32_t>(units * 2);
                ++next_;
                return;
            }
        }
    }
    add(name, Value::text(utf8).release());
}

void ListPacket::end() {
    if (rows_ > 1) { // the marker after the last row
        PtValue null;
        std::memset(&null, 0, sizeof null);
        null.vt = PT_VAR_NULL;
        put(kRowMarker, null);
    }
    while (list_->Count > next_) {
        PtParamsListItem* it = list_->Items[--list_->Count];
        pt_item_free(it);
    }
    list_->Class = rows_ > 1 ? &pt_host_rows_list_class : &pt_host_list_class;
}

std::unique_ptr<PacketBuilder> PluginSession::newPacket() {
    return std::make_unique<ListPacket>(names_);
}

int PluginSession::processBuilt(PacketBuilder& packet, RowSink& sink) {
    // ListPacket is final: comparing the type costs less than a dynamic_cast, once per packet.
    if (typeid(packet) != typeid(ListPacket)) return PacketProcessor::processBuilt(packet, sink);
    return processList(static_cast<ListPacket&>(packet).list(), PT_MT_BIT(mttFilter), &sink);
}

int PluginSession::processList(PtParamsList* input, uint8_t callTypes, RowSink* sink) {
    std::lock_guard<std::mutex> lock(callMu_);
    TPluginCallRec rec;
    initRecord(rec);
    rec.CallTypes = callTypes;
    rec.DataKind = PT_DATAKIND_LIST;
    rec.Buffer = input;
    std::chrono::steady_clock::time_point t;
    if (timing_) t = std::chrono::steady_clock::now();
    // Only the thread that stores its own id can find it there, and it sees its own stores
    // in order: no fence is needed (two locked exchanges a packet saved).
    if (sink) packetThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    packetErrors_ = 0;
    int r = lib_.ProcessData(&rec);
    packetThread_.store(std::thread::id(), std::memory_order_relaxed);
    // The module answers success for a packet whose script failed at run time (it logs the
    // error, ends the packet's row loop and hands out the rows done before); to the user
    // that packet failed.
    const int answer = r == PT_RESULT_OK && packetErrors_ > 0 ? PT_RESULT_EXCEPTION : r;
    if (timing_)
        callSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    if (r != PT_RESULT_OK || rec.ResultKind != PT_RESULTKIND_LIST || !rec.ResultValue)
        return answer;
    auto* out = reinterpret_cast<PtParamsList*>(rec.ResultValue);
    if (!pt_list_valid(out) || !sink) return answer;
    // Rows are handed on as views of the module's items, filled without growing checks.
    if (view_.size() < static_cast<size_t>(out->Count)) view_.resize(out->Count);
    FieldView* row = view_.data();
    size_t n = 0;
    for (int32_t i = 0; i < out->Count; ++i) {
        const PtParamsListItem* it = out->Items[i];
        if (!it) continue;
        if (pt_item_is_new_row(it)) {
            sink->row(std::span<const FieldView>(row, n));
            n = 0;
            continue;
        }
        row[n++] = FieldView{std::string_view(it->Name ? it->Name : "", pt_str_bytes(it->Name)),
                             &it->Value};
    }
    if (n) sink->row(std::span<const FieldView>(row, n)); // a last row the module left open
    return answer;
}

void PluginSession::emitLogBytes(std::string_view bytes, bool block) {
    // Lines sent while a packet runs, on the thread that runs it, belong to that packet.
    const bool inPacket =
        packetThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    auto one = [this, inPacket](std::string_view line) {
        if (line.empty()) return;
        const char* word = "info: ";
        bool located = false;
        switch (static_cast<unsigned char>(line[0])) {
        case PT_LOG_ERROR + 1:
            word = "error: ";
            located = inPacket;
            if (inPacket) ++packetErrors_;
            ++counters_.errorLines;
            break;
        case PT_LOG_WARNING + 1:
            word = "warning: ";
            located = inPacket;
            ++counters_.warningLines;
            break;
        case PT_LOG_INFO + 1:
            ++counters_.infoLines;
            if (!infoShown_) return;
            break;
        default: // no kind byte: show the line whole
            ++counters_.infoLines;
            if (!infoShown_) return;
            logLine_(std::string(), word + std::string(line));
            return;
        }
        logLine_(located && position ? position() : std::string(),
                 word + std::string(line.substr(1)));
    };
    if (!block) {
        one(bytes);
        return;
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        one(bytes.substr(start, end - start));
        start = end + 2;
    }
}

void PluginSession::fetchLog() {
    std::string buf(4096, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        TPluginCallRec rec;
        initRecord(rec);
        rec.Buffer = buf.data();
        rec.BufferSize = static_cast<int32_t>(buf.size());
        int32_t n = lib_.GetLogEx(&rec);
        if (n > 0) {
            emitLogBytes(std::string_view(buf.data(), static_cast<size_t>(n)), true);
            return;
        }
        // 0 with a larger length pending: the buffer was too small; grow it and ask again.
        if (rec.ResultValue <= static_cast<intptr_t>(buf.size()) || rec.ResultValue > (1 << 26))
            return;
        buf.resize(static_cast<size_t>(rec.ResultValue) + 1024);
    }
}

void PluginSession::fetchEvents() {
    std::lock_guard<std::mutex> lock(callMu_);
    TPluginCallRec rec;
    initRecord(rec);
    if (lib_.GetEvents(&rec) != PT_RESULT_OK || rec.ResultKind != PT_RESULTKIND_LIST ||
        !rec.ResultValue)
        return;
    auto* events = reinterpret_cast<PtParamsList*>(rec.ResultValue);
    if (pt_list_valid(events)) {
        std::string line;
        std::vector<FieldView> view;
        for (int32_t i = 0; i < events->Count; ++i) {
            const PtParamsListItem* it = events->Items[i];
            if (!it) continue;
            if (pt_item_is_new_row(it)) {
                line.clear();
                appendEventLine(view, line);
                line.pop_back(); // the line break; the receiver adds its own
                ++counters_.events;
                eventLine_(line);
                view.clear();
                continue;
            }
            view.push_back(FieldView{
                std::string_view(it->Name ? it->Name : "", pt_str_bytes(it->Name)), &it->Value});
        }
    }
    // The second call, with the list's address still in ResultValue, has the list cleared.
    lib_.GetEvents(&rec);
}

void PluginSession::close() {
    if (closed_) return;
    closed_ = true;
    if (loaded_) {
        fetchEvents();
        fetchLog();
    }
    window_->close();
    if (loaded_) {
        command("UNLOAD",
                [&](PtParamsList* p) { pt_list_add_text(p, "INI-FILE", iniFile_.c_str()); });
        loaded_ = false;
    }
    // With the window closed, lines written during UNLOAD wait for GetLogEx.
    fetchLog();
    TPluginCallRec rec;
    initRecord(rec);
    rec.ReleaseFlag = PT_RELEASE_FLAG;
    rec.Params = nullptr;
    lib_.ExecutePluginCommand(&rec); // answers -1 by design: the object is gone
}

} // namespace pt::host
