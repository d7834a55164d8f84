#include "processing/PluginDM.h"

#include "processing/ScriptLimits.h"

#include "plugin/noxPluginRegistry.h"
#include "script/runtime/fs_format.h"
#include "script/runtime/fs_sysfuncs.h"
#include "settings/MsgArray.h"
#include "value/Assert.h"

#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

namespace pt {

// ---- script-running state --------------------------------------------------------------------

namespace {

// The process-wide count of threads inside a script, and each thread's nesting depth. The
// count changes only when a thread's depth goes from 0 to 1 or back (or the crash reporter
// claims the thread's fault), so it never goes below zero.
std::atomic<int32_t> g_scriptThreads{0};

// The module object whose rows the calling thread runs; its log takes what ShowMessage shows
// (there is no display to show a box on while a packet runs). Kept with the depth in one
// thread-local record: a packet sets and restores both, and a loaded library reaches each
// thread-local record through a call.
struct TThreadState {
    int32_t scriptDepth = 0;
    TaPlugin* rowsOf = nullptr;
};
constinit thread_local TThreadState t_state;

// Restores the outer module object on exit, so that nesting (a host that processes a packet of
// another module object from inside a callback) keeps each message with its own module.
struct TRowsOfScope {
    TaPlugin* outer;
    explicit TRowsOfScope(TaPlugin* p) noexcept : outer(t_state.rowsOf) { t_state.rowsOf = p; }
    ~TRowsOfScope() { t_state.rowsOf = outer; }
};

} // namespace

void ShowMessageInModuleLog(const std::string& text) {
    if (TaPlugin* p = t_state.rowsOf) {
        p->WriteLog(PT_LOG_INFO, text);
        return;
    }
    // Outside a packet (tools that use the core directly) there is no module log.
    std::fprintf(stderr, "%s\n", text.c_str());
}

TScriptRunningScope::TScriptRunningScope() noexcept {
    if (t_state.scriptDepth++ == 0) g_scriptThreads.fetch_add(1);
}

TScriptRunningScope::~TScriptRunningScope() {
    // Depth 0 here: the crash reporter claimed a fault meanwhile and already cleared it.
    if (t_state.scriptDepth > 0 && --t_state.scriptDepth == 0) g_scriptThreads.fetch_sub(1);
}

bool ScriptRunning() noexcept {
    return g_scriptThreads.load() > 0;
}

bool ScriptRunningOnThisThread() noexcept {
    return t_state.scriptDepth > 0;
}

bool ClaimScriptFault() noexcept {
    if (t_state.scriptDepth == 0) return false;
    t_state.scriptDepth = 0;
    g_scriptThreads.fetch_sub(1);
    return true;
}

// ---- host functions --------------------------------------------------------------------------

constinit const std::array<std::string_view, 16> HostFunctionPrototypes = {
    "procedure SetVariable(Name: String; Value: Variant)",
    "function GetVariable(Name: String):Variant",
    "procedure PushVariable(Name: String; Value: Variant)",
    "function PopVariable(Name: String):Variant",
    "procedure DeleteVariable(Name: String)",
    "procedure DiscardDataPacket",
    "procedure DbgLog(Msg: String)",
    "function IsVariableDefined(Name: String):boolean",
    "function IsVariableStored(Name: String):boolean",
    "function SendData(Data: String):boolean",
    "function SendString(Data: String):boolean",
    "function SendByte(Data: Byte):boolean",
    "procedure SendEvent(Name: String; Args: array of const)",
    "function GetVariableCount:integer",
    "function GetVariableByIndex(AIndex: integer):Variant",
    "function GetVariableNameByIndex(AIndex: integer):string",
};

namespace {
std::atomic<TOptionsDialogHandler> optionsDialogHandler{nullptr};
} // namespace

void SetOptionsDialogHandler(TOptionsDialogHandler handler) noexcept {
    optionsDialogHandler.store(handler);
}

std::string_view LanguageOfIndex(int32_t index) noexcept {
    switch (index) {
    case 1:
        return "C++Script";
    case 2:
        return "JScript";
    case 3:
        return "BasicScript";
    default:
        return "PascalScript";
    }
}

namespace {

// The report of an allocation that failed, or of a size past the engine's limits.
constexpr const char* kOutOfMemory = "Out of memory";

constexpr std::array<std::string_view, 16> kHostFunctionNames = {
    "SETVARIABLE",
    "GETVARIABLE",
    "PUSHVARIABLE",
    "POPVARIABLE",
    "DELETEVARIABLE",
    "DISCARDDATAPACKET",
    "DBGLOG",
    "ISVARIABLEDEFINED",
    "ISVARIABLESTORED",
    "SENDDATA",
    "SENDSTRING",
    "SENDBYTE",
    "SENDEVENT",
    "GETVARIABLECOUNT",
    "GETVARIABLEBYINDEX",
    "GETVARIABLENAMEBYINDEX",
};

// A name argument as text. A byte string (what a script's literals and String variables
// hold) is read in place; anything else is converted, as ToStr does (Null raises).
std::string_view NameText(const Variant& v, std::string& store) {
    const PtValue& raw = v.Raw();
    if (raw.vt == varString) return {raw.u.str ? raw.u.str : "", pt_str_bytes(raw.u.str)};
    store = v.ToStr();
    return store;
}

// A list of this side, destroyed at scope end.
using TOwnedList = std::unique_ptr<TnoxParamsList, TnoxParamsListDeleter>;

} // namespace

bool HostFunctionOfName(std::string_view upperName, THostFunction& fn) noexcept {
    for (size_t k = 0; k < kHostFunctionNames.size(); ++k) {
        if (kHostFunctionNames[k] == upperName) {
            fn = static_cast<THostFunction>(k);
            return true;
        }
    }
    return false;
}

const Variant& THostArgs::FromParams(int32_t i) const {
    if (!params_ || !params_->IsArray()) throw std::invalid_argument("missing argument");
    return (*params_)[i];
}

inline uint64_t* TaPlugin::NamesStateOf(const TnoxParamsList& list) noexcept {
    if (!namesTracked_) return nullptr;
    if (&list == CurrentRow) return &rowNames_;
    if (&list == StoredValues) return &storedNames_;
    return nullptr;
}

// In line: a remembered answer costs a few comparisons; the search, out of line, keeps the
// registers it needs out of the common path.
[[gnu::always_inline]] inline int32_t TaPlugin::FindKey(const TnoxParamsList& list,
                                                        const TnoxNameCache::TKey& key) {
    const uint64_t* state = NamesStateOf(list);
    const uint64_t now = state ? *state : 0;
    if (now && key.MemoState == now && key.MemoCount == list.GetCount()) [[likely]]
        return key.MemoPos;
    return SearchKey(list, key, now);
}

int32_t TaPlugin::SearchKey(const TnoxParamsList& list, const TnoxNameCache::TKey& key,
                            uint64_t state) {
    const int32_t i = list.IndexOfKey(key);
    if (state) {
        key.MemoState = state;
        key.MemoCount = list.GetCount();
        key.MemoPos = i;
    }
    return i;
}

void TaPlugin::SetListValue(TnoxParamsList& list, const Variant& name, const Variant& value) {
    const PtValue& raw = name.Raw();
    const int32_t before = list.GetCount();
    try {
        if (raw.vt == varString) {
            char* text = raw.u.str;
            const TnoxNameCache::TKey* key = names_.Get(text, ItemPool());
            const int32_t i =
                key ? FindKey(list, *key) : list.IndexOf({text ? text : "", pt_str_bytes(text)});
            list.SetValueFound(i, text, key, value, ItemPool());
        } else {
            list.SetValue(name.ToStr(), value, true);
        }
    } catch (...) {
        if (list.GetCount() != before)
            if (uint64_t* state = NamesStateOf(list)) *state = 0;
        throw;
    }
    if (list.GetCount() != before) NoteNamesChanged(list, -1);
}

int32_t TaPlugin::FindName(const TnoxParamsList& list, const Variant& name) {
    const PtValue& raw = name.Raw();
    if (raw.vt != varString) return list.IndexOf(name.ToStr());
    if (const TnoxNameCache::TKey* key = names_.Get(raw.u.str, ItemPool()))
        return FindKey(list, *key);
    return list.IndexOf({raw.u.str ? raw.u.str : "", pt_str_bytes(raw.u.str)});
}

uint64_t TaPlugin::NextNamesState(uint64_t from, uintptr_t change) noexcept {
    if (!from) return 0;
    for (int k = 0; k < namesStepCount_; ++k)
        if (namesSteps_[k].From == from && namesSteps_[k].Change == change)
            return namesSteps_[k].To;
    const uint64_t to = nextNamesState_++;
    // Past the table's room the state is still new, only not found again next time.
    if (namesStepCount_ < kNamesSteps) namesSteps_[namesStepCount_++] = {from, change, to};
    return to;
}

void TaPlugin::NoteNamesChanged(TnoxParamsList& list, int32_t deleted) noexcept {
    uint64_t* state = NamesStateOf(list);
    if (!state) return;
    if (state == &storedNames_) {
        *state = nextNamesState_++;
        return;
    }
    if (deleted >= 0) {
        *state = NextNamesState(*state, (static_cast<uintptr_t>(deleted) << 1) | 1);
        return;
    }
    // An appended item stands for its name only when the pool's table named it: a table text
    // is one text per lower-case form and lives as long as the table's generation.
    const PtParamsListItem* last = list.Last();
    const auto tag = reinterpret_cast<uintptr_t>(last->Unused12);
    TnoxItemPool& pool = ItemPool();
    if (tag == 0 || tag > pool.Names() ||
        pool.LowerText(static_cast<int32_t>(tag - 1)) != last->LowerName) {
        *state = 0;
        return;
    }
    *state = NextNamesState(*state, reinterpret_cast<uintptr_t>(last->LowerName));
}

// In line in each direct handler, where the function is a constant: the handler is that
// function's case alone.
[[gnu::always_inline]] inline Variant TaPlugin::RunHostFunction(THostFunction fn,
                                                                const THostArgs& args) {
    try {
        TnoxParamsList* row = CurrentRow;
        TnoxParamsList* stored = StoredValues;
        auto need = [](TnoxParamsList* list) -> TnoxParamsList& {
            if (!list) throw std::logic_error("the module is not loaded");
            return *list;
        };
        // Read only by the send functions (the row functions, called on every row, skip it).
        auto source = [this]() -> uint32_t { return CurrentRec ? CurrentRec->SourceTag : 0; };

        switch (fn) {
        case THostFunction::SetVariable: {
            TnoxParamsList& r = need(row);
            SetListValue(r, args[0], args[1]);
            break;
        }
        case THostFunction::GetVariable: {
            TnoxParamsList& r = need(row);
            const int32_t i = FindName(r, args[0]);
            return i >= 0 ? r.ItemAt(i)->Value() : Variant();
        }
        case THostFunction::PushVariable: {
            TnoxParamsList& s = need(stored);
            SetListValue(s, args[0], args[1]);
            break;
        }
        case THostFunction::PopVariable: {
            TnoxParamsList& s = need(stored);
            const int32_t i = FindName(s, args[0]);
            return i >= 0 ? s.ItemAt(i)->Value() : Variant();
        }
        case THostFunction::DeleteVariable: {
            TnoxParamsList& r = need(row);
            const int32_t i = FindName(r, args[0]);
            if (i >= 0) {
                r.Delete(i, &ItemPool());
                NoteNamesChanged(r, i);
            }
            break;
        }
        case THostFunction::DiscardDataPacket:
            DiscardRow = true;
            break;
        case THostFunction::DbgLog:
            WriteLog(PT_LOG_INFO, args[0].ToStrLoose());
            break;
        case THostFunction::IsVariableDefined: {
            TnoxParamsList& r = need(row);
            return Variant(FindName(r, args[0]) >= 0);
        }
        case THostFunction::IsVariableStored: {
            TnoxParamsList& s = need(stored);
            return Variant(FindName(s, args[0]) >= 0);
        }
        case THostFunction::SendData: {
            const std::string data = args[0].ToStrLoose();
            if (data.empty()) return Variant();
            TfSendData send = SendDataFn();
            if (!send) return Variant();
            return Variant(
                send(HostTag.load(), 0, source(), data.data(), static_cast<int32_t>(data.size())));
        }
        case THostFunction::SendString: {
            const std::string data = args[0].ToStrLoose();
            TfSendString send = SendStringFn();
            if (!send) return Variant();
            return Variant(
                send(HostTag.load(), 0, source(), data.empty() ? nullptr : data.c_str()));
        }
        case THostFunction::SendByte: {
            const uint32_t byte = static_cast<uint32_t>(args[0].ToInt64() & 0xFF);
            TfSendByte send = SendByteFn();
            if (!send) return Variant();
            return Variant(send(HostTag.load(), 0, source(), byte));
        }
        case THostFunction::SendEvent: {
            std::string store;
            const std::string type(NameText(args[0], store));
            const Variant& values = args[1];
            TOwnedList list(TnoxParamsList::Create());
            if (values.IsArray() && values.ArrayDims() == 1) {
                const int32_t low = values.ArrayLow(), high = values.ArrayHigh();
                for (int32_t k = low; k < high; k += 2)
                    list->Add(VarDeref(values[k]).ToStrLoose(), VarDeref(values[k + 1]));
            }
            PostEvent(false, type, list.get());
            break;
        }
        case THostFunction::GetVariableCount:
            return Variant(need(row).GetCount());
        case THostFunction::GetVariableByIndex:
        case THostFunction::GetVariableNameByIndex: {
            TnoxParamsList& r = need(row);
            const int32_t i = args[0].ToInt();
            if (i < 0 || i >= r.GetCount()) return Variant::Null();
            const TnoxParamsListItem* it = r.ItemAt(i);
            if (fn == THostFunction::GetVariableByIndex) return it->Value();
            return Variant(it->Name());
        }
        }
    } catch (const std::bad_alloc&) {
        // Not a failure of the call but of the process: dropping it would lose the row's
        // change and still report the packet as processed.
        throw;
    } catch (...) {
        // Dropped: the script goes on; a result not yet set stays as handed in.
    }
    return Variant();
}

namespace {

// The direct handlers of the host functions: the module object is the context, the function
// is known at compile time.
template <THostFunction F> Variant CallHostDirect(const void* plugin, TfsCallFrame& caller) {
    return static_cast<TaPlugin*>(const_cast<void*>(plugin))->RunHostFunction(F, THostArgs(caller));
}

template <size_t... K>
constexpr std::array<TfsMethodHelper::TfsDirectCall, sizeof...(K)>
HostDirectCalls(std::index_sequence<K...>) {
    return {CallHostDirect<static_cast<THostFunction>(K)>...};
}

constexpr auto kHostDirectCalls = HostDirectCalls(
    std::make_index_sequence<std::tuple_size_v<decltype(HostFunctionPrototypes)>>());

} // namespace

void TaPlugin::RegisterHostFunctions(TfsScript& script) {
    for (size_t k = 0; k < HostFunctionPrototypes.size(); ++k) {
        const auto fn = static_cast<THostFunction>(k);
        TfsHelperCallEvent handler = [this, fn](TObject*, TfsClassRef, std::string_view,
                                                TfsCallFrame& caller) {
            return CallHostFunction(fn, THostArgs(caller));
        };
        TfsMethodHelper* helper =
            script.DeclareMethod(HostFunctionPrototypes[k], std::move(handler));
        // THostArgs gives the handler read-only access to the slots, and nothing it makes
        // (the name cache holds its own reference) keeps a slot by address.
        if (helper) {
            helper->ReadsArgsOnly = FastPathsEnabled();
            helper->SetDirectCall(kHostDirectCalls[k], this);
        }
    }
}

Variant TaPlugin::CallHostFunction(std::string_view name, Variant& params) {
    THostFunction fn;
    if (!HostFunctionOfName(name, fn)) return Variant();
    return CallHostFunction(fn, THostArgs(params));
}

Variant TaPlugin::CallHostFunction(THostFunction fn, const THostArgs& args) {
    return RunHostFunction(fn, args);
}

// ---- the module object -----------------------------------------------------------------------

constinit const TClassInfo TaPlugin::ClassInfo{"TaPlugin", &TnoxPlugin::ClassInfo, {}};

std::shared_ptr<TnoxPlugin> CreateTaPlugin() {
    return std::make_shared<TaPlugin>();
}

TaPlugin::TaPlugin() : fsScript1(std::make_unique<TfsScript>()) {
    FillSettingsEntryList(Properties);
    maData = new TMsgArray(this);
    maData->SetName("maData");
    FillMessageTable();
    if (TWtransl* t = Translator()) {
        t->ComponentProperties().Add("MessagesText");
        // The base translated before the message table existed (nothing else runs yet).
        if (!t->LanguageFile().empty() && !Language().empty())
            IgnoringExceptions([&] { t->Translate(Language(), this, nullptr, "EN"); });
    }

    OnLoad = [this](TnoxPlugin&, PPluginCallRec rec, int32_t& result) { DoLoad(rec, result); };
    OnUnload = [this](TnoxPlugin&, PPluginCallRec, int32_t&) { DoUnload(); };
    OnSaveSettingsNow = [this](TnoxPlugin&) { SaveSettings(); };
    OnLoadSettingsNow = [this](TnoxPlugin&) {
        if (Config) Reload(Config);
    };
    OnProcessData = [this](TnoxPlugin&, PPluginCallRec rec, int32_t& result) {
        Process(rec, result);
    };
    OnShowOptionsDialog = [this](TnoxPlugin&, PPluginCallRec, bool& success) {
        success = false;
        if (TOptionsDialogHandler show = optionsDialogHandler.load())
            success = show(*this);
        else
            WriteLog(1, "The options dialog cannot be shown: it is not installed in this program");
    };
}

void TaPlugin::FillMessageTable() {
    TStringList& records = maData->MessagesArray();
    records.BeginUpdate();
    records.Clear();
    for (std::string_view r : PluginMessageRecords) records.Add(std::string(r));
    records.EndUpdate();
}

void TaPlugin::RestoreBaseTexts() {
    TnoxPlugin::RestoreBaseTexts();
    if (maData) FillMessageTable();
}

TaPlugin::~TaPlugin() {
    fsScript1.reset();
    TnoxParamsList::Destroy(CurrentRow);
    TnoxParamsList::Destroy(StoredValues);
    CurrentRow = StoredValues = nullptr;
    TnoxParamsList::ReleaseRowMarker(rowMarker_);
}

// ---- configuration ---------------------------------------------------------------------------

void TaPlugin::SyncSettings() {
    settings_.RegistryRoot = RegistryRoot;
    settings_.SecondRegistryRoot = SecondRegistryRoot;
    settings_.RegistryPath = RegistryPath();
    settings_.INIFile = INIFile();
    settings_.INISectionPrefix = INISectionPrefix();
    settings_.OnSetPropertyValue = OnSetPropertyValue;
    settings_.OnGetPropertyValue = OnGetPropertyValue;
    settings_.OnBeforeProcessSettingsItem = OnBeforeProcessSettingsItem;
}

bool TaPlugin::SettingsOperation(TSettingsKind kind, const TStrings& entries, TPersistent* root,
                                 std::string_view iniFile) {
    std::lock_guard<std::mutex> g(settingsLock_);
    struct Busy {
        std::atomic<bool>& flag;
        explicit Busy(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~Busy() { flag.store(false); }
    } busy(SettingsBusy);
    SyncSettings();
    return settings_.SettingsOperation(kind, entries, root, iniFile);
}

TDataSourceCfg* TaPlugin::NewConfiguration() {
    return new TDataSourceCfg(this, settings_);
}

void TaPlugin::Reload(TDataSourceCfg* c, bool replace) {
    PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
    std::unique_lock<std::shared_mutex> lock(ProcessingLock);
    Prepared = false;
    Compiled = false;
    if (StoredValues) StoredValues->Clear();
    {
        std::lock_guard<std::mutex> g(settingsLock_);
        struct Busy {
            std::atomic<bool>& flag;
            explicit Busy(std::atomic<bool>& f) : flag(f) { flag.store(true); }
            ~Busy() { flag.store(false); }
        } busy(SettingsBusy);
        SyncSettings();
        c->Load();
    }
    const TScriptLimits limits =
        ResolveLimits(c->StoredTimeLimit, c->StoredMemoryLimit, hostTimeLimit_, hostMemoryLimit_);
    timeLimitMs_ = limits.TimeLimitMs;
    memory_.Limit = int64_t{limits.MemoryLimitMiB} << 20;
    memory_.Restart();
    for (const std::string& warning : limits.Warnings)
        if (!warning.empty()) WriteLog(PT_LOG_WARNING, warning);
    const TSandboxSettings sandbox = ResolveSandbox(c->StoredSandbox, c->StoredSandboxAllowRead,
                                                    hostSandbox_, hostSandboxAllowRead_);
    if (!sandbox.Warning.empty()) WriteLog(PT_LOG_WARNING, sandbox.Warning);
    sandboxed_ = sandbox.Enabled;
    sandbox_.Clear();
    for (std::string_view folders = sandbox.ReadFolders; !folders.empty();) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (!folder.empty() && !sandbox_.AllowRead(folder))
            WriteLog(PT_LOG_WARNING, std::string(kSandboxAllowReadName) + ": \"" +
                                         std::string(folder) +
                                         "\" is no folder: nothing is read from it");
    }
    if (replace && c != Config) {
        delete Config;
        Config = c;
    }
}

bool TaPlugin::InstallNewConfiguration() {
    {
        PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
        std::shared_lock<std::shared_mutex> lock(ProcessingLock);
        if (!Config || !StoredValues) return false;
    }
    std::unique_ptr<TDataSourceCfg> c(NewConfiguration());
    Reload(c.get(), true);
    c.release(); // now Config
    return true;
}

void TaPlugin::SaveSettings() {
    PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
    std::shared_lock<std::shared_mutex> lock(ProcessingLock);
    if (!Config) return;
    std::lock_guard<std::mutex> g(settingsLock_);
    struct Busy {
        std::atomic<bool>& flag;
        explicit Busy(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~Busy() { flag.store(false); }
    } busy(SettingsBusy);
    SyncSettings();
    Config->Save();
}

namespace {

// A parameter of the call as text; nullopt when the call has no such parameter.
std::optional<std::string> CallParamText(PPluginCallRec rec, std::string_view name) {
    if (!rec || !rec->Params) return std::nullopt;
    const TnoxParamsList* params = TnoxParamsList::Checked(static_cast<PtParamsList*>(rec->Params));
    const TnoxParamsListItem* item = params->FindItem(name);
    if (!item) return std::nullopt;
    return item->Value().ToStrLoose();
}

// The bytes of strings and arrays in a list's values.
int64_t ListHeldBytes(const TnoxParamsList* list) noexcept {
    int64_t total = 0;
    if (list)
        for (int32_t i = 0; i < list->GetCount(); ++i)
            total += HeldBytes(list->ItemAt(i)->Value().Raw());
    return total;
}

} // namespace

int64_t TaPlugin::MeasureHeld(void* self) {
    auto* plugin = static_cast<TaPlugin*>(self);
    return plugin->fsScript1->HeldBytes() + ListHeldBytes(plugin->StoredValues) +
           ListHeldBytes(plugin->CurrentRow);
}

void TaPlugin::DoLoad(PPluginCallRec rec, int32_t&) {
    std::unique_ptr<TDataSourceCfg> c(NewConfiguration());
    {
        PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
        std::unique_lock<std::shared_mutex> lock(ProcessingLock);
        hostTimeLimit_ = CallParamText(rec, kTimeLimitName);
        hostMemoryLimit_ = CallParamText(rec, kMemoryLimitName);
        hostSandbox_ = CallParamText(rec, kSandboxName);
        hostSandboxAllowRead_ = CallParamText(rec, kSandboxAllowReadName);
        if (!CurrentRow) CurrentRow = TnoxParamsList::Create();
        if (!StoredValues) StoredValues = TnoxParamsList::Create();
        delete Config;
        Config = c.release();
        DiscardRow = false;
    }
    Reload(Config);
}

void TaPlugin::DoUnload() {
    PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
    std::unique_lock<std::shared_mutex> lock(ProcessingLock);
    delete Config;
    Config = nullptr;
    TnoxParamsList::Destroy(CurrentRow);
    TnoxParamsList::Destroy(StoredValues);
    CurrentRow = StoredValues = nullptr;
    Prepared = Compiled = false;
    // The compiled program holds the host functions, which refer to the lists just freed.
    fsScript1->Reset();
    names_.Release();
}

// ---- packets ---------------------------------------------------------------------------------

std::string TaPlugin::Message(std::string_view id, std::string_view a, std::string_view b,
                              int args) const {
    const std::string text = maData->MessageText(id);
    if (args == 0) return text;
    std::vector<TFormatArg> fa(static_cast<size_t>(args));
    fa[0].kind = TFormatArg::faString;
    fa[0].s = a;
    if (args > 1) {
        fa[1].kind = TFormatArg::faString;
        fa[1].s = b;
    }
    try {
        return Format(text, fa);
    } catch (...) {
        // A translated text whose placeholders do not fit: say it all the same.
        std::string s = text + " (" + std::string(a);
        if (args > 1) s += ", " + std::string(b);
        return s + ")";
    }
}

void TaPlugin::Prepare() {
    TfsScript& script = *fsScript1;
    std::string failure;
    bool ok = false;
    try {
        script.Reset();
        const TStringList& lines = Config->edtExpr_Lines();
        script.Lines.clear();
        script.Lines.reserve(static_cast<size_t>(lines.Count()));
        for (int i = 0; i < lines.Count(); ++i) script.Lines.push_back(lines[i]);
        script.SyntaxType = LanguageOfIndex(Config->comboType_ItemIndex);
        script.Parent = GlobalUnit();
        if (!script.Parent) throw std::runtime_error("The script engine is shutting down");
        memory_.Measure = &TaPlugin::MeasureHeld;
        memory_.MeasureContext = this;
        script.MemoryAccount = &memory_;
        script.Sandbox = sandboxed_ ? &sandbox_ : nullptr;
        RegisterHostFunctions(script);
        Prepared = true;
        TScriptRunningScope running;
        ok = script.Compile();
    } catch (const std::bad_alloc&) {
        failure = kOutOfMemory;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error";
    }
    // Whatever happened, this configuration has had its one compile.
    Prepared = true;
    Compiled = ok;
    if (ok) {
        WriteLog(PT_LOG_INFO, Message("MsgCompile", script.SyntaxType, {}, 1));
    } else if (!failure.empty()) {
        WriteLog(PT_LOG_ERROR, failure);
    } else {
        WriteLog(PT_LOG_ERROR, script.ErrorUnitName.empty()
                                   ? script.ErrorText
                                   : script.ErrorUnitName + ": " + script.ErrorText);
    }
}

void TaPlugin::Process(PPluginCallRec rec, int32_t& result) {
    result = PT_RESULT_OK;
    if (!rec->Buffer) return;
    // A packet before the first "LOAD" (or after an "UNLOAD" that raced it) is not processed
    // and counts as failed.
    if (!Config || !CurrentRow || !StoredValues) throw std::logic_error("The module is not loaded");
    if (Config->comboType_ItemIndex < 0) return;
    if (!Prepared) Prepare();
    if (!Compiled) {
        // Not processed: no rows of an earlier packet may be published as this one's.
        if (TnoxParamsList* output = OutputRows()) output->Clear();
        result = PT_RESULT_COMPILE_ERROR;
        return;
    }
    const TnoxParamsList* input = TnoxParamsList::Checked(static_cast<PtParamsList*>(rec->Buffer));
    TnoxParamsList* output = OutputRows();
    // Usually cleared already (the base clears the buffer it switches to).
    if (output && !output->Empty()) output->ClearKeepingCapacity(&ItemPool());
    if (!rowMarker_.Name) rowMarker_ = TnoxParamsList::NewRowMarker();
    TScriptRunningScope running;
    TRowsOfScope rowsOf(this);
    CurrentRec = rec;
    struct TimeLimit {
        TfsScript& script;
        ~TimeLimit() { script.StopTimeLimit(); }
    } timeLimit{*fsScript1};
    fsScript1->StartTimeLimit(timeLimitMs_);
    // The packet's rows share one memory scope (Execute's own scopes then cost nothing).
    TMemoryAccountScope memory(fsScript1->MemoryAccount);
    try {
        RunRows(*input, output);
    } catch (const ELengthLimit&) {
        // A string grown past what a value holds: the script's own run-time error.
        WriteLog(PT_LOG_ERROR, Message("MsgExecErr", fsScript1->SyntaxType, kOutOfMemory, 2));
    } catch (const std::bad_alloc&) {
        // The allocator failed: the packet is not processed (no partial rows are published)
        // and the host learns it from the result as well as from the log.
        if (output) output->Clear();
        result = PT_RESULT_EXCEPTION;
        WriteLog(PT_LOG_ERROR, Message("MsgExecErr", fsScript1->SyntaxType, kOutOfMemory, 2));
    } catch (const std::exception& e) {
        WriteLog(PT_LOG_ERROR, Message("MsgExecErr", fsScript1->SyntaxType, e.what(), 2));
    } catch (...) {
        WriteLog(PT_LOG_ERROR, Message("MsgExecErr", fsScript1->SyntaxType, "Unknown error", 2));
    }
    CurrentRec = nullptr;
}

void TaPlugin::LogDiscardedRow() {
    if (!LogReachesHost()) return;
    // Looked up again only when the message table changed (a translation, between packets):
    // a packet of one discarded row is common, and the lookup costs more than the line.
    if (!discardTextReady_ || discardTextVersion_ != maData->Version()) {
        discardText_ = Message("MsgDiscard");
        discardTextVersion_ = maData->Version();
        discardTextReady_ = true;
        discardLine_.clear();
    }
    // The line itself (title, text, CR and LF blanked) is made again only when the text or
    // the title changed: making it cost more than sending it.
    if (discardLine_.empty() || discardLineTitle_ != LogTitle) {
        discardLine_ = LogLine(PT_LOG_INFO, discardText_);
        discardLineTitle_ = LogTitle;
    }
    WriteLog(PT_LOG_INFO, discardText_, discardLine_);
}

void TaPlugin::RunRows(const TnoxParamsList& input, TnoxParamsList* output) {
    TnoxParamsList& row = *CurrentRow;
    TfsScript& script = *fsScript1;
    TnoxItemPool& pool = ItemPool();
    const int32_t count = input.GetCount();
    // Searches are remembered only while the rows run: nothing else changes the two lists
    // meanwhile but the host functions, which note what they change.
    struct TTracked {
        bool& on;
        ~TTracked() { on = false; }
    } tracked{namesTracked_};
    namesTracked_ = true;
    storedNames_ = nextNamesState_++;
    int32_t i = 0;
    // A program without statements (the list is always a plain one) runs nothing per row:
    // no host function, no hook, no time or memory check. A row then goes straight to the
    // output, copied and closed as the loop below would move it there, and the current row
    // is left empty as the loop leaves it after a kept row.
    if (output && script.Statements->Count() == 0) {
        if (count > 0) row.ClearKeepingCapacity(&pool);
        output->AppendRowsCopy(input, rowMarker_, pool);
        PT_ASSERT(output->Empty() || output->Last()->IsNewRow(),
                  "every output row ends with a row marker");
        return;
    }
    while (i < count) {
        // The row's items either moved to the output or are freed here; the row keeps its
        // Items array from row to row (a kept row left it empty).
        if (!row.Empty()) row.ClearKeepingCapacity(&pool);
        i = row.AppendRowCopy(input, i, &pool);
        // An empty row (two markers in a row, a leading marker) carries nothing to run the
        // script on; the rows after it are still processed.
        if (row.Empty()) continue;
        switch (pool.LastCopyNames()) {
        case TnoxItemPool::cnRepeated:
            if (copiedNames_) break;
            [[fallthrough]];
        case TnoxItemPool::cnTable:
            copiedNames_ = nextNamesState_++;
            namesStepCount_ = 0; // steps from earlier states can no longer be taken
            break;
        case TnoxItemPool::cnOther:
            copiedNames_ = 0;
            namesStepCount_ = 0;
            break;
        }
        rowNames_ = copiedNames_;
        DiscardRow = false;
        script.ExecuteInMemoryScope(); // Process keeps the packet's memory scope open
        if (DiscardRow)
            LogDiscardedRow();
        else if (output)
            output->MoveRowFrom(row, rowMarker_, &pool);
    }
    PT_ASSERT(!output || output->Empty() || output->Last()->IsNewRow(),
              "every output row ends with a row marker");
}

} // namespace pt
