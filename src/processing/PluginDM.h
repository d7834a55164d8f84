// TaPlugin: this program's module object. It compiles the configured script once per
// configuration load and runs it on every row of every packet; the rows the script keeps go
// back to the host as the packet's result. Scripts reach the packet through sixteen host
// functions (RegisterHostFunctions) that share one handler (CallHostFunction).
//
// Locks (in the order they nest; the base's order continues):
//   CommandLock -> ProcessingLock -> settingsLock_ -> the settings store's named lock.
// OnProcessData runs with ProcessingLock held exclusively by the base (ProcessPacket), so the
// packet handler and the host functions it calls never take it. Reload takes it exclusively;
// saving the configuration takes it shared (it only reads Config).
//
// Invariants under ProcessingLock: Config, CurrentRow and StoredValues exist together (from
// "LOAD" to the last "UNLOAD"); Prepared is false after every Reload; Compiled implies
// Prepared; CurrentRec is set only while a row runs.
#pragma once

#include "common/Classes.h"
#include "common/noxParamLst.h"
#include "platform/Sandbox.h"
#include "plugin/noxPluginModule.h"
#include "processing/CfgOptionsProxy.h"
#include "script/runtime/fs_iinterpreter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pt {

class TMsgArray;

// ---- process-wide script-running state (read by the crash reporter) --------------------------

// True while any module object of the process compiles or runs a script.
bool ScriptRunning() noexcept;
// True while the calling thread compiles or runs a script.
bool ScriptRunningOnThisThread() noexcept;
// For the crash reporter, on the faulting thread: when that thread runs a script, the fault is
// the script's; its flag is cleared and the answer is true (the fault counts as handled).
bool ClaimScriptFault() noexcept;

// Marks the calling thread as running a script for its lifetime. Nests; several threads (and
// module objects) may hold one at once.
class TScriptRunningScope {
public:
    TScriptRunningScope() noexcept;
    ~TScriptRunningScope();
    TScriptRunningScope(const TScriptRunningScope&) = delete;
    TScriptRunningScope& operator=(const TScriptRunningScope&) = delete;
};

// What ShowMessage does in the plug-in: an information line in the log of the module object
// whose packet the calling thread runs.
void ShowMessageInModuleLog(const std::string& text);

// ---- the module object ------------------------------------------------------------------------

// The sixteen prototypes, in registration order.
extern const std::array<std::string_view, 16> HostFunctionPrototypes;

// The host functions, in registration order (the index into HostFunctionPrototypes).
enum class THostFunction : uint8_t {
    SetVariable,
    GetVariable,
    PushVariable,
    PopVariable,
    DeleteVariable,
    DiscardDataPacket,
    DbgLog,
    IsVariableDefined,
    IsVariableStored,
    SendData,
    SendString,
    SendByte,
    SendEvent,
    GetVariableCount,
    GetVariableByIndex,
    GetVariableNameByIndex,
};

// The host function of an upper-cased name; false for a name that is none of the sixteen.
bool HostFunctionOfName(std::string_view upperName, THostFunction& fn) noexcept;

// The arguments of a host-function call: the slots of the engine's call frame, or an
// argument array (Params[0] the first argument). Reading a missing argument raises.
class THostArgs {
public:
    explicit THostArgs(const TfsCallFrame& frame) noexcept : frame_(&frame) {}
    explicit THostArgs(const Variant& params) noexcept : params_(&params) {}
    const Variant& operator[](int32_t i) const {
        if (frame_) [[likely]]
            return frame_->Param(i);
        return FromParams(i);
    }

private:
    const Variant& FromParams(int32_t i) const;
    const TfsCallFrame* frame_ = nullptr;
    const Variant* params_ = nullptr;
};

// The script language of a configuration's language index: 1 "C++Script", 2 "JScript",
// 3 "BasicScript", anything else "PascalScript".
std::string_view LanguageOfIndex(int32_t index) noexcept;

class TaPlugin : public TnoxPlugin {
    PT_PUBLISHED_CLASS;

public:
    TaPlugin();
    ~TaPlugin() override;

    // ---- components
    TStringList Properties;               // the settings entry list
    std::unique_ptr<TfsScript> fsScript1; // SyntaxType "PascalScript" until prepared
    TMsgArray* maData = nullptr;          // owned as a component of the module

    // ---- state (guarded by ProcessingLock; see the top of this file)
    TDataSourceCfg* Config = nullptr; // owned as a component of the module
    bool Prepared = false;
    bool Compiled = false;
    PPluginCallRec CurrentRec = nullptr;
    TnoxParamsList* CurrentRow = nullptr;
    TnoxParamsList* StoredValues = nullptr;
    bool DiscardRow = false;

    // Registers the host functions into `script` (this module handles them). The options
    // dialog uses it too, before its syntax check. Each registered item carries its
    // THostFunction, so a call dispatches without comparing names and reads its arguments
    // from the engine's frame without an argument array.
    void RegisterHostFunctions(TfsScript& script);
    // The one handler of the host functions, by upper-cased name. params is the argument
    // array (Empty for functions without parameters). A failure leaves the result Empty, as
    // the engine handed it in; only std::bad_alloc passes (the packet then fails, rather than
    // losing a row's change and reporting success).
    Variant CallHostFunction(std::string_view name, Variant& params);
    // The same for a function already resolved.
    Variant CallHostFunction(THostFunction fn, const THostArgs& args);
    // Its body, in line where the function is a constant (the direct handlers each get their
    // function's case alone); only this module's own source expands it.
    Variant RunHostFunction(THostFunction fn, const THostArgs& args);

    // Loads `c` from the settings store under ProcessingLock: not prepared, not compiled,
    // stored values emptied. With `replace`, c becomes Config and the old one is destroyed,
    // under the same lock.
    void Reload(TDataSourceCfg* c, bool replace = false);
    // The accepted options dialog: a freshly loaded configuration replaces Config. False
    // (nothing installed) when the module was never loaded.
    bool InstallNewConfiguration();
    // The settings operation of the module over `root` (the dialog uses it for its controls).
    bool SettingsOperation(TSettingsKind kind, const TStrings& entries, TPersistent* root,
                           std::string_view iniFile = {});
    // A new configuration object bound to this module's settings (not loaded).
    TDataSourceCfg* NewConfiguration();

protected:
    void RestoreBaseTexts() override;

private:
    void FillMessageTable();
    void DoLoad(PPluginCallRec rec, int32_t& result);
    void DoUnload();
    void SaveSettings();
    void Process(PPluginCallRec rec, int32_t& result);
    void Prepare();
    void RunRows(const TnoxParamsList& input, TnoxParamsList* output);
    std::string Message(std::string_view id, std::string_view a = {}, std::string_view b = {},
                        int args = 0) const;
    void SyncSettings();
    void LogDiscardedRow();
    // SetValue (name, value, add when missing) on a list of this module, sharing the name's
    // text with a new item when the script gave it as a byte string.
    void SetListValue(TnoxParamsList& list, const Variant& name, const Variant& value);
    // IndexOf (name) in a list of this module, by the name's key when it is a byte string.
    int32_t FindName(const TnoxParamsList& list, const Variant& name);
    // IndexOfKey (key) in a list of this module; the answer the key remembers when the list's
    // names are still those it was found in (see namesState_).
    int32_t FindKey(const TnoxParamsList& list, const TnoxNameCache::TKey& key);
    // IndexOfKey (key), remembered for `state` (0: not remembered).
    int32_t SearchKey(const TnoxParamsList& list, const TnoxNameCache::TKey& key, uint64_t state);
    // The state of the names of CurrentRow or StoredValues while rows run; 0: not known.
    uint64_t* NamesStateOf(const TnoxParamsList& list) noexcept;
    // The state after `change` (an appended item's table text of its lower-case name, or a
    // deleted position shifted left and marked in bit 0) from `from`.
    uint64_t NextNamesState(uint64_t from, uintptr_t change) noexcept;
    // An item was appended to `list` (last) or removed at `deleted` (-1: appended).
    void NoteNamesChanged(TnoxParamsList& list, int32_t deleted) noexcept;

    std::mutex settingsLock_;
    TModuleSettings settings_; // guarded by settingsLock_
    // Guarded by ProcessingLock: the texts of the markers that close output rows (made on the
    // first packet, one reference kept until destruction), and the discard message (made on
    // the first discarded row, again when the message table's version changed; the table
    // changes only under ProcessingLock, so it holds for a whole packet).
    TnoxParamsList::TRowMarker rowMarker_;
    TnoxNameCache names_; // the names scripts give the host functions, by their texts
    // Searches remembered, while a packet's rows run. Names repeat and the first match counts,
    // so a position found before holds only while the names before it are the same. A state
    // number stands for one sequence of (lower-case) names: rows copied with the names the
    // row before had (the pool says so) get the same number, and so does the row after the
    // same change from the same state (an item appended under the same table text, a
    // deletion at the same position), through the table of steps. Numbers are never reused;
    // 0 means "not known" (an item named outside the table, a change made another way) and
    // is never remembered. The stored values get a new number per packet and per item added.
    bool namesTracked_ = false;
    uint64_t nextNamesState_ = 1;
    uint64_t rowNames_ = 0;    // CurrentRow's state
    uint64_t copiedNames_ = 0; // the state of a row as copied in (0: another sequence each time)
    uint64_t storedNames_ = 0; // StoredValues' state
    struct TNamesStep {
        uint64_t From;
        uintptr_t Change;
        uint64_t To;
    };
    static constexpr int kNamesSteps = 32;
    TNamesStep namesSteps_[kNamesSteps];
    int namesStepCount_ = 0;
    std::string discardText_;
    bool discardTextReady_ = false;
    uint32_t discardTextVersion_ = 0; // maData's, when discardText_ was looked up
    // The log line of discardText_ (LogLine) and the LogTitle it was made with; empty: not made.
    std::string discardLine_;
    std::string discardLineTitle_;
    // The script's limits (ScriptLimits.h): the host's "LOAD" parameters, and what Reload made
    // of them and the configuration (guarded by ProcessingLock). The memory account measures
    // the script's variables, the stored values and the current row.
    std::optional<std::string> hostTimeLimit_, hostMemoryLimit_;
    uint32_t timeLimitMs_ = 0;
    TMemoryAccount memory_;
    // The sandbox likewise: the host's "LOAD" parameters, and the policy the script compiles
    // and runs under when sandboxed_ (the script object points at it, Prepare sets it).
    std::optional<std::string> hostSandbox_, hostSandboxAllowRead_;
    TSandbox sandbox_;
    bool sandboxed_ = false;
    static int64_t MeasureHeld(void* self);
};

// What the module's dialog handler calls to show the options dialog modally (true: accepted).
// Start-up installs the dialog of src/ui/; kept as a hook so that this layer does not
// depend on the dialog's.
using TOptionsDialogHandler = bool (*)(TaPlugin& module);
void SetOptionsDialogHandler(TOptionsDialogHandler handler) noexcept;

// The registry's class reference for TaPlugin.
std::shared_ptr<TnoxPlugin> CreateTaPlugin();

} // namespace pt
