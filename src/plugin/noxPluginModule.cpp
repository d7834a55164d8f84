/*
 * Implements the module object that answers the host's plugin calls. Commands enter through
 * ExecuteCommand, which refuses re-entry from a thread already inside a command or data call of
 * the object, takes commandLock_ and dispatches by name to the LOAD, UNLOAD, state, item, event
 * and settings handlers, or else to the custom-command handler. Data packets go through
 * ProcessPacket and SupplyData, which hold ProcessingLock exclusively and alternate between two
 * output row buffers, so the rows handed out for the previous packet stay untouched. Events wait
 * in a pending list under eventsLock_ until HandOverEvents moves them to the list given to the
 * host. Log lines go to the host window as copy-data messages and, when sending fails, queue in
 * LogLines until sent later or fetched by HandOutLog. The lock order is commandLock_, then
 * ProcessingLock, then eventsLock_, and fieldsLock_ guards the text fields that several threads
 * read.
 */
#include "plugin/noxPluginModule.h"

#include "value/Assert.h"
#include "value/TextUtil.h"

#include "platform/ModuleInfo.h"
#include "platform/NoxMessageWindow.h"
#include "plugin/noxPluginRegistry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace pt {

namespace {

// Loaded module objects that supplied a host module handle. The application icon that the
// original takes from the first such host has no Linux counterpart; the count is kept so
// that a platform with icons can hook in where it changes from and to zero.
std::atomic<int32_t> g_hostModuleCount{0};

// Bound on the items of the pending and handed-over event lists; past it a list is cleared whole
// rather than trimmed.
constexpr int32_t kEventItemLimit = 20000;
// The most log lines kept waiting; the oldest are dropped first.
constexpr size_t kPendingLogLimit = 100;
// Longest wait, in milliseconds, for a synchronous send to the host window: log blocks, log lines,
// and a notification whose post failed.
constexpr uint32_t kSendTimeoutMs = 1000;

// A parameter's presence and text. Absent: false and "" (a missing parameter is never an
// error by itself).
bool ParamText(const TnoxParamsList* params, std::string_view name, std::string& out) {
    // Cleared first, so a missing parameter leaves out empty even when it held text before.
    out.clear();
    const TnoxParamsListItem* it = params ? params->FindItem(name) : nullptr;
    if (!it) return false;
    out = BoundaryText(it->Value().Raw());
    return true;
}

// Absent and empty parameters read alike here.
std::string ParamText(const TnoxParamsList* params, std::string_view name) {
    std::string s;
    ParamText(params, name, s);
    return s;
}

// False when the parameter is absent or holds no integer; out is left untouched when it is absent.
bool ParamInt(const TnoxParamsList* params, std::string_view name, int64_t& out) {
    const TnoxParamsListItem* it = params ? params->FindItem(name) : nullptr;
    return it && BoundaryInt(it->Value().Raw(), out);
}

// Only the two string variant kinds count as text, so SET-ITEMS refuses any other kind.
bool IsTextValue(const PtValue& v) {
    return v.vt == PT_VAR_OLESTR || v.vt == PT_VAR_STRING;
}

// Each CR, LF or CRLF ends one line. Empty lines inside are kept, a trailing break adds no empty
// last line, and an empty text gives no lines. Example: "a\r\n\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // A CRLF pair counts as one break, not two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// n separators give n+1 fields, empty ones included, and an empty line gives one empty field.
// Example: "a||b" gives "a", "", "b".
std::vector<std::string> SplitFields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t p = line.find(sep, start);
        fields.push_back(
            line.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return fields;
}

// The type names in index order, so a name's position is the ItemType value it stands for.
std::vector<std::string> ParserTypeNames() {
    std::vector<std::string> names = SplitFields(kParserItemTypeNames, '|');
    names.resize(kParserItemTypeNone); // the text ends with '|': drop the empty last field
    return names;
}

// Marks the current thread as inside a command of one module object for the scope.
class CommandScope {
public:
    // Set only after commandLock_ is taken, so at most one thread is the owner. ExecuteCommand
    // compares the owner with the caller to refuse a call back into this object.
    CommandScope(std::atomic<std::thread::id>& owner, int32_t& depth)
        : owner_(owner), depth_(depth) {
        owner_.store(std::this_thread::get_id());
        ++depth_;
    }
    // The owner is cleared rather than restored, which holds because a thread never enters a
    // second command of the same object.
    ~CommandScope() {
        --depth_;
        owner_.store(std::thread::id());
    }

private:
    std::atomic<std::thread::id>& owner_;
    int32_t& depth_;
};

// Data calls the current thread is inside (of any module object); see the top of the header.
thread_local int32_t t_dataCalls = 0;

// Marks the current thread as the holder of one module object's ProcessingLock for a data call.
// The owner is only ever compared with the reading thread's own id: a thread sees its own
// stores in order, and no other thread can store that id, so plain (relaxed) stores do (a
// sequentially consistent one is a locked instruction, twice per packet).
class DataCallScope {
public:
    // Entered only after ProcessingLock is taken. t_dataCalls counts data calls of any object,
    // which is what ShowOptions checks.
    explicit DataCallScope(std::atomic<std::thread::id>& owner) : owner_(owner) {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++t_dataCalls;
    }
    ~DataCallScope() {
        --t_dataCalls;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
    }
    DataCallScope(const DataCallScope&) = delete;
    DataCallScope& operator=(const DataCallScope&) = delete;

private:
    std::atomic<std::thread::id>& owner_;
};

} // namespace

// The published properties, each bound by name to its member and type kind. constinit makes the
// table complete before any dynamic initialization, including the library's load hook.
constinit const TPropInfo TnoxPlugin::PublishedProps[] = {
    Published<tkString, &TnoxPlugin::MsgNoData>("MsgNoData"),
    Published<tkString, &TnoxPlugin::MsgWriteComplete>("MsgWriteComplete"),
    Published<tkString, &TnoxPlugin::MsgWriteCompleteError>("MsgWriteCompleteError"),
    Published<tkFloat, &TnoxPlugin::MinVersion>("MinVersion"),
    Published<tkString, &TnoxPlugin::Description>("Description"),
    Published<tkString, &TnoxPlugin::LogTitle>("LogTitle"),
    Published<tkSet, &TnoxPlugin::ModuleType>("ModuleType"),
    Published<tkSet, &TnoxPlugin::ModuleOptions>("ModuleOptions"),
    Published<tkString, &TnoxPlugin::EventsSupported>("EventsSupported"),
    PublishedEnum<&TnoxPlugin::IsMultiThreadSupported>("IsMultiThreadSupported", BooleanType),
};
// Class record naming TComponent's record as its parent and pointing to the table above.
constinit const TClassInfo TnoxPlugin::ClassInfo{"TnoxPlugin", &TComponent::ClassInfo,
                                                 TnoxPlugin::PublishedProps};

// ---- construction --------------------------------------------------------------------------

TnoxPlugin::TnoxPlugin() : TComponent(nullptr) {
    // The language until a language file names a default.
    language_ = "EN";
    translator_ = std::make_unique<TWtransl>();
    translator_->SetCurrentLanguage("EN");
    {
        std::filesystem::path file = ModuleFilePath();
        std::error_code ec;
        // The comma operator changes the extension before exists is asked, and only when the
        // module path is not empty; an error from exists counts as no file.
        if (!file.empty() && (file.replace_extension(".lng"), std::filesystem::exists(file, ec))) {
            translator_->SetLanguageFile(file.string());
            // A file that names no default language leaves the texts in the base language,
            // ready to be switched.
            std::string lang = translator_->ReadLanguages();
            if (!lang.empty()) language_ = lang;
            // The translator's load problem is only stored here; it is logged once a host log
            // window is known.
            NoteLanguageProblem();
        } else {
            translator_->SetLanguageFile({});
        }
    }
    // These three are the texts that the base copies below keep and RestoreBaseTexts puts back.
    for (const char* p : {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError"})
        translator_->ComponentProperties().Add(p);
    VersionText = ModuleVersionText();
    ModuleDir = ModuleDirectory();
    ModuleFileName = pt::ModuleFileName();

    // The module's published properties.
    MsgNoData = "No data for processing";
    MsgWriteComplete = "Data have been processed successfully";
    MsgWriteCompleteError = "Data have been processed with errors";
    MinVersion = 4.0f;
    Description = "Pipetask";
    LogTitle = "Pipetask";
    // A filter by default; CustomCommandsText offers commands only when the menu-extension bit is
    // set.
    ModuleType = PT_MT_BIT(mttFilter);
    ModuleOptions = 0;
    EventsSupported = "";
    IsMultiThreadSupported = true;

    // English copies taken before any translation, so each later pass can start from them.
    baseMsgNoData_ = MsgNoData;
    baseMsgWriteComplete_ = MsgWriteComplete;
    baseMsgWriteCompleteError_ = MsgWriteCompleteError;
    // Translates at once only when a language file exists, into the file's default language when
    // it named one.
    if (!translator_->LanguageFile().empty()) TranslateModule();
}

// DestroyLists takes ProcessingLock, so the object must not be destroyed inside one of its own
// data calls. The host count is undone only when a LOAD counted it and no UNLOAD has undone it.
TnoxPlugin::~TnoxPlugin() {
    DestroyLists();
    ReleaseHostModule();
    if (countedHostModule_) g_hostModuleCount.fetch_sub(1);
}

// Does nothing while the current language is translated or the language is empty; ChangeLanguage
// clears translated_ to ask for a new pass.
void TnoxPlugin::TranslateModule() {
    std::string lang = Language();
    if (translated_ || lang.empty()) return;
    {
        // The texts it changes are read by packets: they change only between packets.
        PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
        std::unique_lock<std::shared_mutex> lock(ProcessingLock);
        IgnoringExceptions([&] {
            // Each pass starts from the English texts, never from the previous language's.
            RestoreBaseTexts();
            translator_->Translate(lang, this, nullptr, "EN");
        });
    }
    // Set whatever the pass did, so the same language is not tried again until ChangeLanguage
    // clears the flag.
    translated_ = true;
    NoteLanguageProblem();
}

void TnoxPlugin::RestoreBaseTexts() {
    MsgNoData = baseMsgNoData_;
    MsgWriteComplete = baseMsgWriteComplete_;
    MsgWriteCompleteError = baseMsgWriteCompleteError_;
}

// An empty language becomes "NONE" and is stored, so afterwards language_ is never empty.
void TnoxPlugin::TranslateDialog(TComponent& form) {
    std::string lang;
    {
        std::lock_guard<std::mutex> g(fieldsLock_);
        if (language_.empty()) language_ = "NONE";
        lang = language_;
    }
    IgnoringExceptions([&] { translator_->Translate(lang, &form, nullptr, "EN"); });
    NoteLanguageProblem();
    ReportLanguageProblem();
}

// Only the newest problem is kept; a later one replaces one not yet reported.
void TnoxPlugin::NoteLanguageProblem() {
    std::string problem = translator_->TakeLoadProblem();
    if (problem.empty()) return;
    std::lock_guard<std::mutex> g(fieldsLock_);
    languageProblem_ = std::move(problem);
}

// Without a live host log window the problem stays stored for a later report instead of being
// dropped.
void TnoxPlugin::ReportLanguageProblem() {
    if (!LogReachesHost()) return;
    std::string problem;
    {
        std::lock_guard<std::mutex> g(fieldsLock_);
        problem = std::exchange(languageProblem_, std::string());
    }
    if (!problem.empty()) WriteLog(PT_LOG_WARNING, problem);
}

// ---- texts ---------------------------------------------------------------------------------

std::string TnoxPlugin::RegistryPath() const {
    // Each text getter returns a copy taken under fieldsLock_, because commands and dialogs on
    // other threads write these fields.
    std::lock_guard<std::mutex> g(fieldsLock_);
    return registryPath_;
}
std::string TnoxPlugin::INISectionPrefix() const {
    std::lock_guard<std::mutex> g(fieldsLock_);
    return iniSectionPrefix_;
}
std::string TnoxPlugin::ApplicationName() const {
    std::lock_guard<std::mutex> g(fieldsLock_);
    return applicationName_;
}
std::string TnoxPlugin::INIFile() const {
    std::lock_guard<std::mutex> g(fieldsLock_);
    return iniFile_;
}
void TnoxPlugin::SetINIFile(const std::string& value) {
    std::lock_guard<std::mutex> g(fieldsLock_);
    iniFile_ = value;
}
std::string TnoxPlugin::Language() const {
    std::lock_guard<std::mutex> g(fieldsLock_);
    return language_;
}

// An absent INI-FILE gives an empty name. UNLOAD reads it without assigning, so it can compare it
// with the current name first.
std::string TnoxPlugin::ReadIniFileParam(const PtParamsList* params, bool assign) {
    std::string file = ParamText(TnoxParamsList::Checked(params), "INI-FILE");
    if (assign) SetINIFile(file);
    return file;
}

// ---- commands ------------------------------------------------------------------------------

int32_t TnoxPlugin::ExecuteCommand(const std::string& command, PPluginCallRec rec) {
    // A command from a thread that is already inside a command of this object (a handler
    // calling back) would deadlock or corrupt the first one; from a thread inside a data call
    // of this object it would take CommandLock after ProcessingLock: refused.
    const std::thread::id me = std::this_thread::get_id();
    // Read before commandLock_ is taken, so a re-entrant call is refused instead of blocking on a
    // lock its own thread holds.
    if (commandOwner_.load() == me || dataCallOwner_.load() == me) return PT_RESULT_EXCEPTION;
    std::lock_guard<std::mutex> g(commandLock_);
    PT_ASSERT(dataCallOwner_.load() != me, "lock order: CommandLock before ProcessingLock");
    CommandScope scope(commandOwner_, commandDepth_);
    TnoxParamsList* params = TnoxParamsList::Checked(rec->Params);
    ChangeLanguage(params);
    // Comes before ReportLanguageProblem, so a problem noted earlier can be logged to the window
    // that this very command names.
    ReadWindowParams(params);
    ReportLanguageProblem();
    return Dispatch(command, rec, params);
}

// Only a present, non-empty LANGUAGE that differs from the current one switches. The flag is
// cleared under the same lock as the new language, and OnChangeLanguage runs after the module
// texts have been translated.
void TnoxPlugin::ChangeLanguage(const PtParamsList* params) {
    std::string lang;
    if (!ParamText(TnoxParamsList::Checked(params), "LANGUAGE", lang)) return;
    {
        std::lock_guard<std::mutex> g(fieldsLock_);
        if (lang.empty() || language_.empty() || lang == language_) return;
        language_ = lang;
        translated_ = false;
    }
    TranslateModule();
    if (OnChangeLanguage) IgnoringExceptions([&] { OnChangeLanguage(*this); });
}

// A present handle that does not read as an integer sets 0; an absent one keeps the stored handle.
void TnoxPlugin::ReadWindowParams(const PtParamsList* params) {
    const TnoxParamsList* p = TnoxParamsList::Checked(params);
    int64_t h = 0;
    if (p->FindItem("MessagesProcessorHandle")) {
        MessagesWindow.store(ParamInt(p, "MessagesProcessorHandle", h) ? static_cast<intptr_t>(h)
                                                                       : 0);
    }
    if (p->FindItem("OWNERFORM")) {
        OwnerWindow.store(ParamInt(p, "OWNERFORM", h) ? static_cast<intptr_t>(h) : 0);
    }
}

// Names match exactly, case included. Any other name goes to OnExecuteCustomCommand with
// PT_RESULT_NOT_HANDLED as the default result, which is also returned when there is no handler.
int32_t TnoxPlugin::Dispatch(const std::string& command, PPluginCallRec rec,
                             const TnoxParamsList* params) {
    // Writable view of the same list, for the commands that fill RESULT.
    TnoxParamsList* mutableParams = TnoxParamsList::Of(rec->Params);
    if (command == "LOAD") return DoLoad(rec, params);
    if (command == "UNLOAD") return DoUnload(rec, params);
    if (command == "SET-ITEMS") return DoSetItems(params);
    if (command == "SET-STATE") return DoSetState(rec, params);
    if (command == "ITEMS") return DoItems(mutableParams);
    if (command == "EVENTS-SUPPORT") {
        mutableParams->SetValue("RESULT", WideValue(EventsSupported), false);
        return PT_RESULT_OK;
    }
    if (command == "EVENT") return DoEvent(rec, params);
    if (command == "SAVE-SETTINGS-NOW") return DoSettingsNow(false, params);
    if (command == "LOAD-SETTINGS-NOW") return DoSettingsNow(true, params);
    int32_t result = PT_RESULT_NOT_HANDLED;
    if (OnExecuteCustomCommand) OnExecuteCustomCommand(*this, command, rec, result);
    return result;
}

int32_t TnoxPlugin::DoLoad(PPluginCallRec rec, const TnoxParamsList* params) {
    // Only the first of nested LOADs does the work, but every LOAD counts. Example: LOAD, LOAD,
    // UNLOAD leaves the count at 1 and the object loaded.
    if (LoadCount.fetch_add(1) + 1 > 1) return PT_RESULT_OK;
    DialogShowing.store(false);
    HostTag.store(rec->HostTag);
    std::string appName = ParamText(params, "ApplicationName");
    {
        std::lock_guard<std::mutex> g(fieldsLock_);
        registryPath_ = ParamText(params, "RegistryPath");
        iniSectionPrefix_ = ParamText(params, "INISectionPrefix");
        applicationName_ = appName;
        iniFile_ = ParamText(params, "INI-FILE");
    }
    int64_t handle = 0;
    if (params->FindItem("HANDLE") && ParamInt(params, "HANDLE", handle)) {
        void* h = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
        // A number that is not a handle of this process is treated as no handle.
        if (IsLoadedModuleHandle(h)) {
            // Any earlier host module is released first. A handle passed in is not marked opened,
            // so ReleaseHostModule never closes it.
            ReleaseHostModule();
            hostModule_ = h;
        }
    }
    // Falls back to finding the host by ApplicationName; only a module opened here is closed on
    // release.
    if (!hostModule_ && !appName.empty()) {
        hostModule_ = OpenLoadedModule(appName);
        hostModuleOpened_ = hostModule_ != nullptr;
    }
    CreateLists();
    // Cleared on every first LOAD so no routine of an earlier host survives; each stays null when
    // the host does not export it.
    sendData_.store(nullptr);
    sendString_.store(nullptr);
    sendByte_.store(nullptr);
    if (hostModule_) {
        // Counted once per object however many LOADs name a host.
        if (!countedHostModule_) {
            countedHostModule_ = true;
            g_hostModuleCount.fetch_add(1);
        }
        sendData_.store(reinterpret_cast<TfSendData>(ModuleExport(hostModule_, "fSendData")));
        sendString_.store(reinterpret_cast<TfSendString>(ModuleExport(hostModule_, "fSendString")));
        sendByte_.store(reinterpret_cast<TfSendByte>(ModuleExport(hostModule_, "fSendByte")));
    }
    Unloaded.store(false);
    int32_t result = PT_RESULT_OK;
    // An exception from OnLoad propagates and leaves the object loaded with its count at 1.
    if (OnLoad) OnLoad(*this, rec, result);
    return result;
}

int32_t TnoxPlugin::DoUnload(PPluginCallRec rec, const TnoxParamsList* params) {
    // An UNLOAD with no matching LOAD is ignored. Example: count 0 gives -1, which is stored back
    // as 0.
    int32_t left = LoadCount.fetch_sub(1) - 1;
    if (left < 0) {
        LoadCount.store(0);
        return PT_RESULT_OK;
    }
    if (left > 0) return PT_RESULT_OK;
    // Set before OnUnload runs, with every call type's state switched off.
    Unloaded.store(true);
    for (auto& s : typeStates_) s.store(false);
    if (countedHostModule_) {
        countedHostModule_ = false;
        g_hostModuleCount.fetch_sub(1);
    }
    // When UNLOAD names another INI file, settings are saved into that file before the object
    // unloads.
    std::string ini = ReadIniFileParam(params, false);
    if (ini != INIFile()) {
        SetINIFile(ini);
        if (OnSaveSettingsNow) IgnoringExceptions([&] { OnSaveSettingsNow(*this); });
    }
    int32_t result = PT_RESULT_OK;
    std::exception_ptr failure;
    if (OnUnload) {
        try {
            OnUnload(*this, rec, result);
        } catch (...) {
            // The object is unloaded all the same; the failure is reported after the cleanup.
            failure = std::current_exception();
        }
    }
    // Cleanup runs whether or not OnUnload threw, and drops the lists, host module, send routines
    // and message window.
    DialogShowing.store(false);
    DestroyLists();
    ReleaseHostModule();
    sendData_.store(nullptr);
    sendString_.store(nullptr);
    sendByte_.store(nullptr);
    MessagesWindow.store(0);
    if (failure) std::rethrow_exception(failure);
    return result;
}

// A missing or non-text ITEMS is refused and keeps the current items; a text replaces them all,
// even when it yields no items.
int32_t TnoxPlugin::DoSetItems(const TnoxParamsList* params) {
    const TnoxParamsListItem* it = params->FindItem("ITEMS");
    if (!it || !IsTextValue(it->Value().Raw())) return PT_RESULT_REFUSED;
    parserItems_ = ParseParserItems(BoundaryText(it->Value().Raw()));
    if (OnSetParserItems) OnSetParserItems(*this);
    return PT_RESULT_OK;
}

int32_t TnoxPlugin::DoItems(TnoxParamsList* params) {
    if (!params->FindItem("RESULT")) return PT_RESULT_REFUSED;
    if (OnBeforeGetParserItems) OnBeforeGetParserItems(*this);
    itemsText_ = ParserItemsText(parserItems_);
    params->SetValue("RESULT", WideValue(itemsText_), false);
    return PT_RESULT_OK;
}

int32_t TnoxPlugin::DoSetState(PPluginCallRec rec, const TnoxParamsList* params) {
    std::string sources;
    // When present, even as empty text, this parameter replaces the whole list of data sources.
    if (ParamText(params, "DATA-SOURCES-IN-CFG", sources)) {
        dataSources_.clear();
        for (const std::string& line : SplitLines(sources)) {
            // Each line reads id;text;text with every field trimmed, and a line that fails in any
            // way is skipped.
            try {
                // SplitFields always returns at least one field, so f[0] exists even for an empty
                // line, which then fails the integer check.
                std::vector<std::string> f = SplitFields(line, ';');
                for (auto& x : f) x = std::string(Trim(x));
                PtValue idText{};
                pt_value_set_str(&idText, f[0].data(), static_cast<uint32_t>(f[0].size()));
                int64_t id = 0;
                // Ids outside the 32-bit range are skipped like ones that are not numbers.
                bool isInt = BoundaryInt(idText, id) && id >= INT32_MIN && id <= INT32_MAX;
                pt_value_clear(&idText);
                if (!isInt) continue;
                dataSources_.push_back({static_cast<int32_t>(id),
                                        f.size() > 1 ? f[1] : std::string(),
                                        f.size() > 2 ? f[2] : std::string()});
            } catch (...) {
            }
        }
    }
    if (!params->FindItem("RESULT")) return PT_RESULT_REFUSED;
    int64_t v = 0;
    // A RESULT without an integer reading sets nothing (refused like a missing one).
    if (!ParamInt(params, "RESULT", v)) return PT_RESULT_REFUSED;
    const uint8_t types = rec->CallTypes;
    // Only call types whose bit is set in CallTypes change: RESULT 1 switches them on, any other
    // integer off. Example: CallTypes 5 with RESULT 1 switches types 0 and 2 on and leaves the
    // rest.
    for (int t = 0; t < 8; ++t)
        if (types & (1u << t)) typeStates_[t].store(v == 1);
    if (OnStateChanged) IgnoringExceptions([&] { OnStateChanged(*this, types); });
    return PT_RESULT_OK;
}

// Without EVENT-TYPE the event is refused, and without OnEvent it is accepted. A handler that
// leaves the result unset refuses it.
int32_t TnoxPlugin::DoEvent(PPluginCallRec rec, const TnoxParamsList* params) {
    std::string type;
    if (!ParamText(params, "EVENT-TYPE", type)) return PT_RESULT_REFUSED;
    if (!OnEvent) return PT_RESULT_OK;
    int32_t result = PT_RESULT_REFUSED;
    OnEvent(*this, type, rec, result);
    return result;
}

// The INI file named in the call, empty when absent, is used only for the handler call and then
// restored. After a load, settings are saved back into the object's own file, and the result is
// always PT_RESULT_NOT_HANDLED.
int32_t TnoxPlugin::DoSettingsNow(bool load, const TnoxParamsList* params) {
    const std::string saved = INIFile();
    SetINIFile(ParamText(params, "INI-FILE"));
    if (load && OnLoadSettingsNow) IgnoringExceptions([&] { OnLoadSettingsNow(*this); });
    if (!load && OnSaveSettingsNow) IgnoringExceptions([&] { OnSaveSettingsNow(*this); });
    SetINIFile(saved);
    if (load && OnSaveSettingsNow) IgnoringExceptions([&] { OnSaveSettingsNow(*this); });
    return PT_RESULT_NOT_HANDLED;
}

std::string TnoxPlugin::CustomCommandsText() const {
    // Each command becomes one CRLF-ended line "Caption|Command|Hint|Kind|Flags" with the numbers
    // in decimal.
    if (!(ModuleType & PT_MT_BIT(mttMenuExt))) return {};
    std::string text;
    for (size_t i = 0; i < CustomCommands.Count(); ++i) {
        const TnoxPluginCustomCmd& c = CustomCommands[i];
        text += c.Caption + "|" + c.Command + "|" + c.Hint + "|" + std::to_string(c.Kind) + "|" +
                std::to_string(c.Flags) + "\r\n";
    }
    return text;
}

// ---- options dialog ------------------------------------------------------------------------

void TnoxPlugin::ShowOptions(PPluginCallRec rec) {
    // From inside a data call (a host window's callback) the dialog's language switch and
    // reloads would wait for processing locks that this thread holds: not shown.
    if (t_dataCalls > 0) {
        rec->ResultValue = 0;
        return;
    }
    // ResultValue here: 0 inside a data call or when the handler reports no success, 1 on success,
    // 3 without a dialog handler, 4 from now until the handler returns.
    if (!OnShowOptionsDialog) {
        rec->ResultValue = 3;
        return;
    }
    rec->ResultValue = 4;
    // Clears DialogShowing on every way out, exceptions included.
    struct Showing {
        std::atomic<bool>& flag;
        ~Showing() { flag.store(false); }
    } showing{DialogShowing};
    // Without parameters the dialog uses the current INI file, language and owner window.
    if (rec->Params) {
        const TnoxParamsList* params = TnoxParamsList::Checked(rec->Params);
        ReadIniFileParam(params, true);
        ChangeLanguage(params);
        ReportLanguageProblem();
        int64_t h = 0;
        if (params->FindItem("OWNERFORM"))
            OwnerWindow.store(ParamInt(params, "OWNERFORM", h) ? static_cast<intptr_t>(h) : 0);
    }
    DialogShowing.store(true);
    bool success = false;
    IgnoringExceptions([&] { OnShowOptionsDialog(*this, rec, success); });
    rec->ResultValue = success ? 1 : 0;
    // On success, every other registered object with the same registry path and a load handler
    // reloads its settings; this object does not.
    if (!success) return;
    TnoxPluginRegistry* registry = PluginRegistry();
    if (!registry) return;
    const std::string path = RegistryPath();
    for (const auto& other : registry->Snapshot()) {
        if (other.get() == this || !other->OnLoadSettingsNow || other->RegistryPath() != path)
            continue;
        IgnoringExceptions([&] { other->OnLoadSettingsNow(*other); });
    }
}

// ---- lists ---------------------------------------------------------------------------------

void TnoxPlugin::CreateLists() {
    // ProcessingLock comes before eventsLock_ here and in DestroyLists. Lists that exist are kept,
    // so a repeated call only fills the gaps.
    PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
    std::unique_lock<std::shared_mutex> p(ProcessingLock);
    std::lock_guard<std::mutex> e(eventsLock_);
    for (auto& b : outputBuffers_)
        if (!b) b = TnoxParamsList::CreateRows();
    // Packets start writing into the first buffer.
    if (!outputRows_) outputRows_ = outputBuffers_[0];
    if (!events_) events_ = TnoxParamsList::CreateRows();
    if (!pendingEvents_) pendingEvents_ = TnoxParamsList::CreateRows();
}

void TnoxPlugin::DestroyLists() noexcept {
    PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
    std::unique_lock<std::shared_mutex> p(ProcessingLock);
    std::lock_guard<std::mutex> e(eventsLock_);
    for (auto& b : outputBuffers_) {
        TnoxParamsList::Destroy(b);
        b = nullptr;
    }
    outputRows_ = nullptr;
    // Released only after the buffers whose items it recycled are gone.
    itemPool_.Release();
    TnoxParamsList::Destroy(events_);
    TnoxParamsList::Destroy(pendingEvents_);
    events_ = pendingEvents_ = nullptr;
}

// Closes only a module opened here by name; a handle the host passed is just forgotten.
void TnoxPlugin::ReleaseHostModule() noexcept {
    if (hostModuleOpened_) CloseModule(hostModule_);
    hostModuleOpened_ = false;
    hostModule_ = nullptr;
}

int32_t TnoxPlugin::PendingEventItems() const {
    std::lock_guard<std::mutex> e(eventsLock_);
    return pendingEvents_ ? pendingEvents_->GetCount() : 0;
}

// ---- data exchange -------------------------------------------------------------------------

void TnoxPlugin::LogMessage(int kind, std::string TnoxPlugin::*text) {
    std::string message;
    {
        // text points to one of the message members, which TranslateModule rewrites under the
        // exclusive lock. It is read under the shared lock, and the log is written after the lock
        // is released; an empty text writes nothing.
        PT_ASSERT(!InDataCallOnThisThread(), "lock order: ProcessingLock is not taken twice");
        std::shared_lock<std::shared_mutex> lock(ProcessingLock);
        message = this->*text;
    }
    if (!message.empty()) WriteLog(kind, message);
}

// Hands out the output rows only when there are some, and turns a positive result into 0 when no
// input buffer is left.
void TnoxPlugin::PublishOutput(PPluginCallRec rec, int32_t& result) {
    if (outputRows_ && !outputRows_->Empty()) {
        rec->ResultKind = PT_RESULTKIND_LIST;
        rec->ResultValue = reinterpret_cast<intptr_t>(outputRows_);
    }
    if (result > 0 && rec->Buffer == nullptr) result = 0;
}

int32_t TnoxPlugin::ProcessPacket(PPluginCallRec rec) {
    // A packet from inside this object's own data call would wait for its own lock.
    if (dataCallOwner_.load() == std::this_thread::get_id()) return PT_RESULT_REFUSED;
    int32_t result = PT_RESULT_OK;
    rec->ResultValue = 0;
    TnoxParamsList::Checked(rec->Params);
    if (!rec->Params) throw ENoxListError("Invalid call parameters");
    // The caller's buffer. At the end rec->Buffer is cleared only if it still holds it, so a
    // buffer the handler set stays for the host.
    void* const given = rec->Buffer;
    const uint8_t types = rec->CallTypes;
    // CallTypes 0 only returns OK.
    if (types != 0) {
        TnoxParamsList* data = nullptr;
        if (rec->DataKind == PT_DATAKIND_LIST && rec->Buffer)
            data = TnoxParamsList::Checked(static_cast<PtParamsList*>(rec->Buffer));
        // For anything but a data query, an empty or missing list counts as no data and
        // rec->Buffer is cleared.
        if (rec->DataKind == PT_DATAKIND_LIST && !(types & PT_MT_BIT(mttDataQuery)) &&
            (!data || data->Empty())) {
            rec->Buffer = nullptr;
            data = nullptr;
        }
        bool skip = false;
        // An export with no data only logs MsgNoData and skips the handler. A row list whose last
        // row is still open gets a new row first.
        if (types & PT_MT_BIT(mttDataExport)) {
            if (!rec->Buffer) {
                LogMessage(PT_LOG_WARNING, &TnoxPlugin::MsgNoData);
                skip = true;
            } else if (data && data->IsRowsList() && !data->Empty() && !data->Last()->IsNewRow()) {
                data->AddNewRow();
            }
        }
        if (!skip) {
            bool failed = false;
            try {
                // Held for the whole packet, so translation and list changes wait. The completion
                // messages below are logged after it is released, since LogMessage takes the
                // shared lock.
                std::unique_lock<std::shared_mutex> lock(ProcessingLock);
                DataCallScope inside(dataCallOwner_);
                // The rows of the previous packet stay untouched in the other buffer.
                if (outputBuffers_[0] && outputBuffers_[1]) {
                    outputRows_ =
                        outputRows_ == outputBuffers_[0] ? outputBuffers_[1] : outputBuffers_[0];
                    outputRows_->ClearKeepingCapacity(&itemPool_);
                }
                if (OnProcessData) OnProcessData(*this, rec, result);
                PublishOutput(rec, result);
            } catch (...) {
                failed = true;
                result = PT_RESULT_EXCEPTION;
            }
            // A failure logs the error text for any call type. Otherwise only export and
            // event-handling packets log: the error text for a negative result, the success text
            // for any other.
            if (failed) {
                LogMessage(PT_LOG_WARNING, &TnoxPlugin::MsgWriteCompleteError);
            } else if (types & (PT_MT_BIT(mttDataExport) | PT_MT_BIT(mttEventsHandling))) {
                if (result < 0)
                    LogMessage(PT_LOG_WARNING, &TnoxPlugin::MsgWriteCompleteError);
                else
                    LogMessage(PT_LOG_INFO, &TnoxPlugin::MsgWriteComplete);
            }
        }
    }
    if (rec->Buffer == given) rec->Buffer = nullptr;
    return result;
}

// Same guard and buffer swap as ProcessPacket, but rec->Buffer is always cleared and the new
// output buffer is emptied with a plain Clear.
int32_t TnoxPlugin::SupplyData(PPluginCallRec rec) {
    if (dataCallOwner_.load() == std::this_thread::get_id()) return PT_RESULT_REFUSED;
    rec->ResultValue = 0;
    if (rec->CallTypes == 0) return PT_RESULT_OK;
    rec->Buffer = nullptr;
    // Without OnGetData the call succeeds with no data.
    if (!OnGetData) return PT_RESULT_OK;
    int32_t result = PT_RESULT_OK;
    try {
        std::unique_lock<std::shared_mutex> lock(ProcessingLock);
        DataCallScope inside(dataCallOwner_);
        if (outputBuffers_[0] && outputBuffers_[1]) {
            outputRows_ = outputRows_ == outputBuffers_[0] ? outputBuffers_[1] : outputBuffers_[0];
            outputRows_->Clear();
        }
        OnGetData(*this, rec, result);
        PublishOutput(rec, result);
    } catch (...) {
        result = PT_RESULT_EXCEPTION;
        // The lock was released on leaving the try block, so LogMessage can take it here.
        LogMessage(PT_LOG_WARNING, &TnoxPlugin::MsgWriteCompleteError);
    }
    return result;
}

int32_t TnoxPlugin::HandOverEvents(PPluginCallRec rec) {
    std::lock_guard<std::mutex> e(eventsLock_);
    // The host confirms a batch by passing back in ResultValue the list it was given, which is
    // then emptied. The same list object is handed out every time.
    if (events_ && rec->ResultValue == reinterpret_cast<intptr_t>(events_)) {
        events_->Clear();
        return PT_RESULT_OK;
    }
    if (events_ && pendingEvents_ && !pendingEvents_->Empty()) {
        // A host that publishes again without confirming has finished with the previous
        // batch; it stays in the list, bounded like the pending events.
        if (events_->GetCount() + pendingEvents_->GetCount() > kEventItemLimit) events_->Clear();
        events_->TakeItemsFrom(*pendingEvents_);
    }
    rec->ResultKind = PT_RESULTKIND_LIST;
    rec->ResultValue = reinterpret_cast<intptr_t>(events_);
    return PT_RESULT_OK;
}

// Each event becomes one row: EVENT-GLOBAL true when global, EVENT-TYPE in upper case, then the
// given values. Above the limit the pending list is cleared, which drops events not yet handed
// over.
void TnoxPlugin::PostEvent(bool isGlobal, const std::string& eventType,
                           const PtParamsList* values) {
    {
        std::lock_guard<std::mutex> e(eventsLock_);
        if (!pendingEvents_) return; // not loaded: there is no event list
        const TnoxParamsList* source = TnoxParamsList::Checked(values);
        if (pendingEvents_->GetCount() > kEventItemLimit) pendingEvents_->Clear();
        if (isGlobal) pendingEvents_->Add("EVENT-GLOBAL", Variant(true));
        pendingEvents_->Add("EVENT-TYPE", WideValue(AnsiUpper(eventType)));
        if (source) pendingEvents_->AddList(source);
        pendingEvents_->AddNewRow();
    }
    // The host is told after eventsLock_ is released.
    NotifyHost(PT_WM_EVENTS_WAITING);
}

// A post is tried first, and a send waiting up to kSendTimeoutMs only when it fails; the host tag
// is the first message parameter.
void TnoxPlugin::NotifyHost(uint32_t message) {
    const intptr_t window = MessagesWindow.load();
    if (!WindowFromHandle(window)) return;
    const uintptr_t tag = HostTag.load();
    if (!PostToWindow(window, message, tag, 0))
        SendToWindow(window, message, tag, 0, kSendTimeoutMs);
}

// ---- log channel ---------------------------------------------------------------------------

std::string TnoxPlugin::LogLine(int kind, const std::string& message) const {
    // A kind outside the log range becomes an error. The first character is kind+1, followed by
    // "Title. " when there is a title.
    if (kind < PT_LOG_ERROR || kind > PT_LOG_INFO) kind = PT_LOG_ERROR;
    std::string line(1, static_cast<char>(kind + 1));
    if (!LogTitle.empty()) line += LogTitle + ". ";
    line += message;
    // Line breaks become spaces so a message stays one line; the kind character is skipped.
    std::replace_if(
        line.begin() + 1, line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string TnoxPlugin::TakePendingText() {
    // Every line written checks for lines queued before it: usually there are none.
    if (LogLines.Empty()) return {};
    // Joined and cleared under the list's lock, so no line is sent twice.
    return LogLines.Locked([](TThreadStringList::Lines& lines) {
        std::string text = TThreadStringList::JoinCrLf(lines);
        lines.clear();
        return text;
    });
}

void TnoxPlugin::RestorePendingText(const std::string& text) {
    // Lines queued meanwhile by another thread stay after the ones taken back.
    TThreadStringList::Lines back = TThreadStringList::SplitCrLf(text);
    LogLines.Locked([&](TThreadStringList::Lines& lines) {
        lines.insert(lines.begin(), back.begin(), back.end());
        while (lines.size() > kPendingLogLimit) lines.pop_front();
        return 0;
    });
}

void TnoxPlugin::WriteLog(int kind, const std::string& message) {
    WriteLogLine(kind, message, nullptr);
}

void TnoxPlugin::WriteLog(int kind, const std::string& message, const std::string& line) {
    WriteLogLine(kind, message, &line);
}

// Queued lines go first as one block, so the host gets them before the new line. If the block
// fails they return to the queue's front and the new line is queued behind them. Without a window
// the message is dropped, and every exception is swallowed.
void TnoxPlugin::WriteLogLine(int kind, const std::string& message, const std::string* made) {
    try {
        const intptr_t window = MessagesWindow.load();
        if (!WindowFromHandle(window)) return;
        const uintptr_t tag = HostTag.load();
        std::string pending = TakePendingText();
        if (!pending.empty() &&
            !SendCopyData(window, tag, PT_COPYDATA_LOG_BLOCK, pending.data(),
                          static_cast<uint32_t>(pending.size()), kSendTimeoutMs)) {
            RestorePendingText(pending);
            QueueLog(kind, message);
            return;
        }
        std::string own;
        // line refers to the given formatted line, or to own formatted here.
        const std::string& line = made ? *made : (own = LogLine(kind, message));
        if (!SendCopyData(window, tag, PT_COPYDATA_LOG_LINE, line.data(),
                          static_cast<uint32_t>(line.size()), kSendTimeoutMs))
            QueueLog(kind, message);
    } catch (...) {
    }
}

bool TnoxPlugin::LogReachesHost() const noexcept {
    return WindowFromHandle(MessagesWindow.load()) != nullptr;
}

// Queues only while a host window exists, then tells the host a log line is waiting.
void TnoxPlugin::QueueLog(int kind, const std::string& message) {
    try {
        if (!WindowFromHandle(MessagesWindow.load())) return;
        std::string line = LogLine(kind, message);
        LogLines.Locked([&](TThreadStringList::Lines& lines) {
            lines.push_back(std::move(line));
            while (lines.size() > kPendingLogLimit) lines.pop_front();
            return 0;
        });
        NotifyHost(PT_WM_LOG_WAITING);
    } catch (...) {
    }
}

// ResultValue always reports the text's size. BufferSize 0 discards the lines; a missing or too
// small buffer keeps them and returns 0; a fitting buffer gets the text without a terminating
// zero. Example: 40 bytes and BufferSize 32 return 0 with ResultValue 40.
int32_t TnoxPlugin::HandOutLog(PPluginCallRec rec) {
    return LogLines.Locked([&](TThreadStringList::Lines& lines) -> int32_t {
        std::string text = TThreadStringList::JoinCrLf(lines);
        rec->ResultValue = static_cast<intptr_t>(text.size());
        if (text.empty()) return 0;
        const int32_t size = rec->BufferSize;
        if (size == 0) {
            lines.clear();
            return 0;
        }
        if (size < 0 || text.size() > static_cast<size_t>(size) || !rec->Buffer) return 0;
        std::memcpy(rec->Buffer, text.data(), text.size());
        lines.clear();
        return static_cast<int32_t>(text.size());
    });
}

// ---- parser items --------------------------------------------------------------------------

std::vector<TParserItem> ParseParserItems(const std::string& text) {
    // Lines read Caption|Name|Type|Extra, and lines with fewer than two fields are skipped. The
    // type name matches ignoring case, an unknown or missing one keeps the default ItemType, and
    // fields after the fourth are ignored.
    static const std::vector<std::string> typeNames = ParserTypeNames();
    std::vector<TParserItem> items;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> f = SplitFields(line, '|');
        if (f.size() < 2) continue;
        TParserItem item;
        item.Caption = f[0];
        item.Name = f[1];
        if (f.size() > 2) {
            for (size_t i = 0; i < typeNames.size(); ++i)
                if (IsSameText(typeNames[i], f[2])) {
                    item.ItemType = static_cast<uint8_t>(i);
                    break;
                }
        }
        if (f.size() > 3) item.Extra = f[3];
        items.push_back(std::move(item));
    }
    return items;
}

// The same layout, with lines joined by CRLF and no trailing break; an ItemType out of range
// writes an empty type field.
std::string ParserItemsText(const std::vector<TParserItem>& items) {
    static const std::vector<std::string> typeNames = ParserTypeNames();
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        const TParserItem& it = items[i];
        if (i) text += "\r\n";
        text += it.Caption + "|" + it.Name + "|" +
                (it.ItemType < typeNames.size() ? typeNames[it.ItemType] : std::string()) + "|" +
                it.Extra;
    }
    return text;
}

} // namespace pt
