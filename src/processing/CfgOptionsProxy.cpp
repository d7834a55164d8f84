/*
 * Defines the module's settings entry list and runs each load or save through a TWreg store built
 * for that one operation from the module's location fields. TDataSourceCfg fills a fresh entry
 * list, hands it and itself to TModuleSettings, and the store reads or writes the published
 * properties of TProxyCodeObject by name. Load also reads four optional values outside the list.
 */
#include "processing/CfgOptionsProxy.h"

#include "processing/ScriptLimits.h"

namespace pt {

constinit const std::array<std::string_view, 8> SettingsEntryList = {
    "Top,Top",
    "Left,Left",
    "Width,Width",
    "Height,Height",
    "fsTree1.Width,Editor width",
    kShortListMarker,
    "edtExpr.Lines,Script",
    "comboType.ItemIndex,Language",
};

// Clears first, so refilling a list never duplicates entries; the update bracket groups the
// additions into one change.
void FillSettingsEntryList(TStrings& list) {
    list.BeginUpdate();
    list.Clear();
    for (std::string_view line : SettingsEntryList) list.Add(std::string(line));
    list.EndUpdate();
}

namespace {

// Decrements in the destructor, so the count drops even when the store throws; nested or parallel
// operations each add one.
struct BusyScope {
    explicit BusyScope(std::atomic<int>& b) : busy(b) { ++busy; }
    ~BusyScope() { --busy; }
    std::atomic<int>& busy;
};

// The class-kind property has no field to point at, so the store gets the proxy's own lines list;
// the cast removes the const that the getter signature imposes, letting a load fill it.
TObject* ProxyLines(const TPersistent& o) {
    return const_cast<TStringList*>(&static_cast<const TProxyCodeObject&>(o).edtExpr_Lines());
}

} // namespace

bool TModuleSettings::SettingsOperation(TSettingsKind kind, const TStrings& entries,
                                        TPersistent* root, std::string_view iniFile) {
    BusyScope busy(busy_);
    TWreg store;
    store.RegistryRoot = RegistryRoot;
    store.SecondRegistryRoot = SecondRegistryRoot;
    store.RegistryPath = RegistryPath;
    store.INIFileSectionPrefix = INISectionPrefix;
    store.SetValue = OnSetPropertyValue;
    store.GetValue = OnGetPropertyValue;
    store.BeforeProcessItem = OnBeforeProcessSettingsItem;
    // An empty argument keeps the module's own INI file; any other value applies to this operation
    // only.
    store.INIFile = iniFile.empty() ? INIFile : std::string(iniFile);
    store.Components().Assign(entries);
    return kind == TSettingsKind::skLoad ? store.LoadProperties(root) : store.SaveProperties(root);
}

std::optional<std::string> TModuleSettings::ReadValueText(std::string_view valueName) {
    BusyScope busy(busy_);
    // Only the location fields are copied; no entry list or callbacks are needed to read one
    // value.
    TWreg store;
    store.RegistryRoot = RegistryRoot;
    store.SecondRegistryRoot = SecondRegistryRoot;
    store.RegistryPath = RegistryPath;
    store.INIFileSectionPrefix = INISectionPrefix;
    store.INIFile = INIFile;
    return store.ReadValueText(valueName);
}

bool TModuleSettings::SaveShort(const TStrings& entries, TPersistent* root,
                                std::string_view iniFile) {
    TStringList shortList;
    for (int i = 0; i < entries.Count(); ++i) {
        shortList.Add(entries[i]);
        // The marker line itself is kept. With SettingsEntryList this gives six lines (geometry,
        // editor width, marker), so the script and language are not saved.
        if (entries[i].find(kShortListMarker) != std::string::npos) break;
    }
    return SettingsOperation(TSettingsKind::skSave, shortList, root, iniFile);
}

constinit const TPropInfo TProxyCodeObject::PublishedProps[] = {
    Published<tkInteger, &TProxyCodeObject::Top>("Top"),
    Published<tkInteger, &TProxyCodeObject::Left>("Left"),
    Published<tkInteger, &TProxyCodeObject::Width>("Width"),
    Published<tkInteger, &TProxyCodeObject::Height>("Height"),
    Published<tkInteger, &TProxyCodeObject::fsTree1_Width>("fsTree1_Width"),
    TPropInfo{.Name = "edtExpr_Lines",
              .Kind = tkClass,
              .PropClass = &TStrings::ClassInfo,
              .GetObj = ProxyLines},
    Published<tkInteger, &TProxyCodeObject::comboType_ItemIndex>("comboType_ItemIndex"),
};
constinit const TClassInfo TProxyCodeObject::ClassInfo{
    "TProxyCodeObject", &TProxyCodeCustomObject::ClassInfo, TProxyCodeObject::PublishedProps};

TProxyCodeObject::TProxyCodeObject(TComponent* owner) : TProxyCodeCustomObject(owner) {
    // The script starts as one empty line until a load replaces it.
    lines_.Add(std::string());
}

// Adds no published properties, so it stores exactly the entries of TProxyCodeObject.
constinit const TClassInfo TDataSourceCfg::ClassInfo{
    "TDataSourceCfg", &TProxyCodeObject::ClassInfo, {}};

TDataSourceCfg::TDataSourceCfg(TComponent* owner, TModuleSettings& settings)
    : TProxyCodeObject(owner), settings_(settings) {}

bool TDataSourceCfg::Load() {
    TStringList entries;
    FillSettingsEntryList(entries);
    // The entry list's answer is kept apart, so failing optional reads never change it.
    bool ok = settings_.SettingsOperation(TSettingsKind::skLoad, entries, this);
    try {
        StoredTimeLimit = settings_.ReadValueText(kTimeLimitName);
        StoredMemoryLimit = settings_.ReadValueText(kMemoryLimitName);
        StoredSandbox = settings_.ReadValueText(kSandboxName);
        StoredSandboxAllowRead = settings_.ReadValueText(kSandboxAllowReadName);
    } catch (const std::exception&) {
        // The entries were read; an optional value that cannot be read counts as not stored.
        StoredTimeLimit.reset();
        StoredMemoryLimit.reset();
        StoredSandbox.reset();
        StoredSandboxAllowRead.reset();
    }
    // A negative index is repaired to 0 and reported as false even when the store succeeded.
    if (comboType_ItemIndex < 0) {
        comboType_ItemIndex = 0;
        return false;
    }
    return ok;
}

bool TDataSourceCfg::Save() {
    TStringList entries;
    FillSettingsEntryList(entries);
    return settings_.SettingsOperation(TSettingsKind::skSave, entries, this);
}

bool TDataSourceCfg::SaveShort() {
    TStringList entries;
    FillSettingsEntryList(entries);
    return settings_.SaveShort(entries, this);
}

} // namespace pt
