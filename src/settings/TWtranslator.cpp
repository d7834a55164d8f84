/*
 * Translates the texts of live components from a language file. Translate picks a base and target
 * language, loads that pair's tables on first use or when the pair changes, then walks one
 * component, one string or every form of Application. The walk goes through
 * TranslateOwnedComponents and TranslateComponent, which hand each property named in the
 * component-property list to TranslateProperty; collections, string lists and registered custom
 * translators are reached from there, and every text ends in TranslateText. Tags, names and help
 * contexts decide what is skipped. Translate and the accessors take a recursive lock, so handlers
 * may call back in. An idle timer drops the tables after a quiet interval, and in a collect mode
 * texts are gathered unchanged and written out when the object is destroyed.
 */
#include "settings/TWtranslator.h"

#include "common/StdCtrls.h"
#include "platform/Timers.h"
#include "value/TextUtil.h"

#include <algorithm>
#include <chrono>

namespace pt {

namespace {

// Milliseconds without a translation after which the idle timer drops the loaded tables.
constexpr uint32_t kIdleMs = 20000;
// A component with this tag is left alone, and so is everything it owns.
constexpr int32_t kTagKeep = 9999;
// With this tag, a component's own properties are skipped but its owned components are still
// translated.
constexpr int32_t kTagChildrenOnly = 9998;
// With this tag, OnCustomTranslate replaces the default handling of the component; its children
// are still walked.
constexpr int32_t kTagCustom = 9997;
// Tags from 10000 to 10031 carry an exclusion mask (tag - 10000): 1 hint, 2 caption, 4 items, 8
// strings, 16 text. For example, tag 10005 gives 5 = 1|4, so hints and items are skipped.
constexpr int32_t kTagExclusionBase = 10000;
constexpr int32_t kTagExclusionLast = 10031;

// ---- custom translators ---------------------------------------------------------------------

struct CustomEntry {
    // Class the handler applies to. For a whole-component entry, none means any object;
    // property-value entries without a class never match.
    const TClassInfo* cls;
    // Empty for handlers of property values, non-empty for handlers of whole components.
    std::string name; // lower-cased
    TWtranslatorCustomFactory factory;
};

// Registry of custom translators, kept in registration order and guarded by its mutex.
struct CustomList {
    std::mutex mu;
    std::vector<CustomEntry> entries;
};

// Function-local static, so the list exists before the first registration, whenever that happens.
CustomList& Customs() {
    static CustomList list;
    return list;
}

// The first handler for `obj`: with an empty name for property values, with a name for whole
// components.
std::unique_ptr<TWtranslatorCustom> FindCustom(const TObject& obj, bool wholeComponent) {
    CustomList& l = Customs();
    TWtranslatorCustomFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> g(l.mu);
        for (const CustomEntry& e : l.entries) {
            // Skips the entry when the emptiness of its name does not fit the kind asked for:
            // named entries serve whole components, unnamed ones serve property values.
            if (e.name.empty() == wholeComponent) continue;
            if (e.cls && !obj.InheritsFrom(*e.cls)) continue;
            if (!e.cls && !wholeComponent) continue;
            factory = e.factory;
            break;
        }
    }
    // The factory runs outside the lock, so a handler's constructor may register further handlers
    // without deadlocking.
    return factory ? factory() : nullptr;
}

bool StartsWith(std::string_view s, std::string_view p) {
    // substr clamps to the string's length, so a string shorter than the prefix simply compares
    // unequal.
    return s.substr(0, p.size()) == p;
}

// Control characters as "%" and two upper-case hex digits.
std::string EscapeControls(std::string_view s, bool& escaped) {
    // escaped is only ever set, never cleared; callers start it at false. For example, "a\tb"
    // gives "a%09b".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
            escaped = true;
        } else {
            out += c;
        }
    }
    return out;
}

// A letter: any character outside the codes 0-64, 91-96 and 123-127.
bool HasLetter(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes of 128 and above count as letters, so any non-ASCII UTF-8 text qualifies. "12:30"
        // or "..." has none and is not recorded.
        if (!(b <= 64 || (b >= 91 && b <= 96) || (b >= 123 && b <= 127))) return true;
    }
    return false;
}

// "[TForm]frm -> [TButton]btn", outermost first; an item of a collection follows the path of
// the component whose collection it is (itemOwner).
std::string OwnerPath(TPersistent* obj, TComponent* itemOwner) {
    std::vector<std::string> parts;
    auto* c = dynamic_cast<TComponent*>(obj);
    if (!c && obj) {
        // A collection item has no name, so it appears as "[Class]" and the path continues with
        // the component that owns the collection.
        parts.push_back("[" + std::string(obj->ClassName()) + "]");
        c = itemOwner;
    }
    // Parts are gathered innermost first and reversed below. With neither an object nor an item
    // owner, the path is empty.
    for (; c; c = c->Owner()) parts.push_back("[" + std::string(c->ClassName()) + "]" + c->Name());
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += " -> ";
        out += *it;
    }
    return out;
}

} // namespace

void RegisterCustomTranslator(const TClassInfo* cls, std::string_view name,
                              TWtranslatorCustomFactory factory) {
    CustomList& l = Customs();
    std::lock_guard<std::mutex> g(l.mu);
    // Stored lower-cased, so lookups by name can ignore case.
    l.entries.push_back({cls, LowerCaseAscii(name), factory});
}

bool TWtranslatorCustomTntStrings::Translate(
    TObject& obj, const std::string&, const std::function<std::string(const std::string&)>& tr) {
    auto* lines = dynamic_cast<TStrings*>(&obj);
    // Returning false tells the caller that this handler does not handle the object.
    if (!lines) return false;
    lines->BeginUpdate();
    try {
        for (int i = 0; i < lines->Count(); ++i) {
            std::string t = tr(lines->Get(i));
            // Only changed lines are written back, so unchanged lines cause no Put.
            if (t != lines->Get(i)) lines->Put(i, t);
        }
    } catch (...) {
        // EndUpdate is paired with BeginUpdate on the error path too, then the error is passed on.
        lines->EndUpdate();
        throw;
    }
    lines->EndUpdate();
    return true;
}

// ---- the translator -------------------------------------------------------------------------

constinit const TPropInfo TWtransl::PublishedProps[] = {
    Published<tkString, &TWtransl::LanguageFile, &TWtransl::SetLanguageFile>("LanguageFile"),
    TPropInfo{
        .Name = "ComponentProperties",
        .Kind = tkClass,
        .PropClass = &TStrings::ClassInfo,
        .GetObj = [](const TPersistent& o) -> TObject* {
            // GetObj receives a const object, but the list it returns must be editable through the
            // property.
            return &const_cast<TWtransl&>(static_cast<const TWtransl&>(o)).ComponentProperties();
        }},
    TPropInfo{.Name = "OnPropertyTranslate", .Kind = tkMethod},
    TPropInfo{.Name = "OnCustomTranslate", .Kind = tkMethod},
    TPropInfo{.Name = "OnBeforeTranslate", .Kind = tkMethod},
    TPropInfo{.Name = "OnAfterTranslate", .Kind = tkMethod},
    TPropInfo{.Name = "OnCustomObjectPropertyTranslate", .Kind = tkMethod},
    TPropInfo{.Name = "OnBeforeTranslateComponent", .Kind = tkMethod},
};
constinit const TClassInfo TWtransl::ClassInfo{"TWtransl", &TComponent::ClassInfo,
                                               TWtransl::PublishedProps};

TWtransl::TWtransl(TComponent* owner) : TComponent(owner) {
    // Default property names looked up on each component. TranslateComponent lower-cases them
    // before comparing them with the exclusion names.
    for (const char* p : {"CAPTION", "HINT", "TEXT", "TITLE", "CAPTIONS"})
        componentProperties_.Add(p);
    idleTimer_ = std::make_unique<TTimer>(kIdleMs, [this] {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // The interval is read again on every tick, so SetIdleInterval takes effect without
        // recreating the timer.
        const auto idle = std::chrono::milliseconds(idleTimerRaw_->Interval());
        if (std::chrono::steady_clock::now() - lastUse_ < idle)
            return; // used again meanwhile: fire later
        // The timer is stopped before the tables go; the next Translate reloads them and starts
        // the timer again.
        idleTimerRaw_->Stop();
        DropTables();
    });
    idleTimerRaw_ = idleTimer_.get();
}

TWtransl::~TWtransl() {
    // First the timer (its handler takes the lock and is waited for), then the side file.
    idleTimer_.reset();
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Collected texts are written only when collecting is on, something was gathered and a
    // language file is set. The last base and target languages are passed along with them.
    if (directives_.CollectMode != 0 && !collected_.empty() && !languageFile_.empty())
        WriteCollectedTexts(languageFile_, directives_.CollectMode, directives_.OutputFileMode,
                            lastBase_, lastTarget_, collected_);
}

std::string TWtransl::LanguageFile() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return languageFile_;
}
void TWtransl::SetLanguageFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    languageFile_ = path;
}
std::string TWtransl::CurrentLanguage() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return currentLanguage_;
}
void TWtransl::SetCurrentLanguage(const std::string& code) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    currentLanguage_ = code;
}
std::string TWtransl::DefaultLanguage() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return defaultLanguage_;
}
std::string TWtransl::LoadedPair() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return loadedPair_;
}
int TWtransl::PairCount() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return pairCount_;
}
TLanguageDirectives TWtransl::Directives() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return directives_;
}
std::vector<std::string> TWtransl::Collected() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return collected_;
}
std::string TWtransl::LastTarget() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return lastTarget_;
}
std::string TWtransl::LastBase() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return lastBase_;
}
bool TWtransl::TablesLoaded() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return tables_ != nullptr;
}
std::string TWtransl::TakeLoadProblem() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Returns the last load error and clears it, so each problem is reported once.
    return std::exchange(loadProblem_, std::string());
}
void TWtransl::SetIdleInterval(uint32_t ms) {
    idleTimerRaw_->SetInterval(ms);
}
bool TWtransl::IdleTimerEnabled() const {
    return idleTimerRaw_->Enabled();
}

void TWtransl::DropTables() {
    // Clearing the pair key makes the next Translate reload the file even for the same pair.
    tables_.reset();
    loadedPair_.clear();
}

std::string TWtransl::ReadLanguages(TStrings* list) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    TLanguagesSection section;
    try {
        section = ParseLanguagesSection(ReadLanguageFileText(languageFile_).Text);
    } catch (const ELanguageFileError& e) {
        // On a read error, the default language and the list come from a default-constructed
        // section; the list is still cleared.
        loadProblem_ = e.what();
    }
    defaultLanguage_ = section.Default;
    if (list) {
        list->BeginUpdate();
        list->Clear();
        for (const auto& [code, name] : section.Languages) list->Add(code + "," + name);
        list->EndUpdate();
    }
    return defaultLanguage_;
}

int TWtransl::LoadLanguageFile(const std::string& base, const std::string& target) {
    // -1 stands for "no pairs". Translate then does nothing unless collecting is on.
    if (languageFile_.empty()) return -1;
    TLanguageFileText file;
    try {
        file = ReadLanguageFileText(languageFile_);
    } catch (const ELanguageFileError& e) {
        loadProblem_ = e.what();
        return -1;
    }
    // Parsed aside and swapped in whole: a file that fails halfway leaves no partial table.
    TLanguageDirectives d = directives_;
    auto fresh = std::make_unique<TWtranslLanguagesList>();
    std::vector<std::string> sources;
    const int pairs = ParseLanguageFile(file, base, target, d, *fresh, &sources);
    *tables_ = std::move(*fresh);
    directives_ = d;
    // The set keeps collected_ free of duplicates, and the vector keeps first-seen order.
    for (std::string& s : sources)
        if (collectedSet_.insert(s).second) collected_.push_back(std::move(s));
    return pairs;
}

bool TWtransl::Translate(const std::string& target, TPersistent* component, std::string* text,
                         const std::string& base) {
    std::unique_lock<std::recursive_mutex> lock(lock_);
    // An empty base means the current language. The pair key is the two codes joined without a
    // separator, e.g. "en" + "fr" gives "enfr".
    const std::string b = base.empty() ? currentLanguage_ : base;
    lastTarget_ = target;
    lastBase_ = b;
    // The timer stops while work runs and restarts at the end, so the idle period counts from the
    // last translation.
    idleTimerRaw_->Stop();
    if (!tables_) {
        tables_ = std::make_unique<TWtranslLanguagesList>();
        loadedPair_.clear();
        pairCount_ = 0;
    }
    // The file is read only when the pair changes or after the tables were dropped.
    if (b + target != loadedPair_) {
        loadedPair_ = b + target;
        pairCount_ = LoadLanguageFile(b, target);
    }
    // With no pairs loaded and collecting off, nothing is walked, no handler fires and false is
    // returned.
    const bool run = directives_.CollectMode != 0 || pairCount_ > 0;
    if (run) {
        // Handlers may translate again (the lock is recursive) but the tables object stays.
        TWtranslLanguagesList& lng = *tables_;
        if (OnBeforeTranslate) OnBeforeTranslate(*this, lng);
        if (component) {
            auto* c = dynamic_cast<TComponent*>(component);
            // A component tagged children-only keeps its own texts. The keep tag is not checked
            // for a component passed in directly.
            if (!c || c->Tag() != kTagChildrenOnly) TranslateComponent(*component);
            if (c) TranslateOwnedComponents(*c);
        } else if (text) {
            *text = TranslateText(*text, nullptr, nullptr, {});
        } else {
            // Without an Application nothing is walked, but the current language still becomes the
            // target.
            for (int i = 0; Application && i < Application->ComponentCount(); ++i) {
                auto* form = dynamic_cast<TCustomForm*>(Application->Components(i));
                if (!form || form->Tag() == kTagKeep) continue;
                if (form->Tag() != kTagChildrenOnly) TranslateComponent(*form);
                TranslateOwnedComponents(*form);
            }
            // Only a whole-application translation changes the current language.
            currentLanguage_ = target;
        }
        if (OnAfterTranslate) OnAfterTranslate(*this, lng);
        lastUse_ = std::chrono::steady_clock::now();
        idleTimerRaw_->Start();
    }
    return run;
}

std::string TWtransl::TranslateString(const std::string& target, const std::string& text,
                                      const std::string& base) {
    std::string t = text;
    Translate(target, nullptr, &t, base);
    return t;
}

std::string TWtransl::TranslateText(const std::string& text, TPersistent* comp,
                                    const TPropInfo* prop, std::string_view propName) {
    std::string result = text;
    // Lookups use the trimmed text. A match yields the table's text alone, and the source's
    // surrounding blanks are not carried into it.
    const std::string_view trimmed = Trim(text);
    bool found = false;
    std::string escapedForm;
    if (!trimmed.empty() && tables_) {
        bool escaped = false;
        bool hasAmp = trimmed.find('&') != std::string_view::npos;
        escapedForm = EscapeControls(trimmed, escaped);
        std::string withoutAmp = escapedForm;
        withoutAmp.erase(std::remove(withoutAmp.begin(), withoutAmp.end(), '&'), withoutAmp.end());
        const auto& exact = tables_->Exact;
        const std::string* tr = nullptr;
        auto look = [&](const std::unordered_map<std::string, std::string>& table,
                        const std::string& key) {
            auto it = table.find(key);
            if (it != table.end()) tr = &it->second;
            return tr != nullptr;
        };
        // Order of lookups: exact text, then the control-escaped form, then the form without '&',
        // and last a lower-cased match in the Lower table.
        if (look(exact, std::string(trimmed)) || look(exact, escapedForm)) {
        } else if (look(exact, withoutAmp)) {
            hasAmp = true;
        } else {
            look(tables_->Lower, LowerCaseUtf8(trimmed));
        }
        if (tr) {
            found = true;
            // A text looked up in escaped form gets its translation decoded back to control
            // characters.
            std::string t = escaped ? DecodePercentHex(*tr) : *tr;
            // When the source has no '&', accelerator marks in the translation are removed. For
            // example, "Open" with the entry "&Ouvrir" gives "Ouvrir".
            if (!hasAmp) t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
            result = std::move(t);
        }
    } else if (!trimmed.empty()) {
        bool escaped = false;
        escapedForm = EscapeControls(trimmed, escaped);
    }
    bool doDefault = true;
    // The handler may change the result and found, or clear doDefault to keep the source text.
    if (OnPropertyTranslate) OnPropertyTranslate(*this, comp, prop, text, result, found, doDefault);
    if (directives_.CollectMode != 0) {
        if (!escapedForm.empty()) RecordText(escapedForm, found, comp, propName);
        // In collect mode the text is only recorded; the returned text is always the source.
        doDefault = false;
    }
    if (!doDefault) result = text;
    return result;
}

void TWtransl::RecordText(const std::string& escaped, bool found, TPersistent* comp,
                          std::string_view propName) {
    // Texts without letters (numbers, punctuation) are never collected.
    if (!HasLetter(escaped)) return;
    if (comp && comp->ClassName().empty()) return;
    auto add = [&](std::string s) {
        if (collectedSet_.insert(s).second) collected_.push_back(std::move(s));
    };
    switch (directives_.CollectMode) {
    case 1:
        if (!found) add(escaped);
        break;
    case 4:
        // Mode 4 records untranslated texts as "owner path.property=text", e.g. "[TForm]frm ->
        // [TButton]btn.Caption=Save".
        if (!found) add(OwnerPath(comp, itemOwner_) + "." + std::string(propName) + "=" + escaped);
        break;
    case 3:
        // Mode 3 removes from the list every text that is met. The empty first entry keeps the
        // list non-empty, so the destructor still writes it after all texts are removed.
        if (collected_.empty()) add(std::string());
        if (collectedSet_.erase(escaped))
            collected_.erase(std::find(collected_.begin(), collected_.end(), escaped));
        break;
    default:
        break;
    }
}

void TWtransl::ApplyFontAndBiDi(TPersistent& comp) {
    try {
        // BiDi mode is set only when the directives give a non-zero mode and the property has a
        // setter.
        if (directives_.BiDiMode != 0)
            if (const TPropInfo* p = GetPropInfo(comp, "BiDiMode"); p && p->SetOrd)
                SetOrdProp(comp, *p, directives_.BiDiMode);
        for (const char* name : {"FocusFont", "Font"}) {
            const TPropInfo* p = GetPropInfo(comp, name);
            if (!p || p->Kind != tkClass) continue;
            auto* font = dynamic_cast<TFont*>(GetObjectProp(comp, *p));
            // Fonts that map their own characters ("TUniFont") need no check that they exist;
            // this platform has no font check at all.
            if (font && font->Charset != SYMBOL_CHARSET) font->Charset = directives_.FontCharset;
        }
    } catch (...) {
    }
}

void TWtransl::TranslateLines(TStrings& lines, TPersistent* comp, const TPropInfo* prop) {
    // Without property info, as for tree views, collected texts are labelled "Items".
    const std::string_view name = prop ? prop->Name : std::string_view("Items");
    lines.BeginUpdate();
    try {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string line = lines.Get(i);
            std::string t = TranslateText(line, comp, prop, name);
            // A failing line ends the loop, but the error is swallowed and EndUpdate still runs.
            if (t != line) lines.Put(i, t);
        }
    } catch (...) {
    }
    lines.EndUpdate();
}

bool TWtransl::CustomTranslate(TObject& obj, const std::string& propName, bool wholeComponent) {
    std::unique_ptr<TWtranslatorCustom> h = FindCustom(obj, wholeComponent);
    if (!h) return false;
    auto* owner = dynamic_cast<TPersistent*>(&obj);
    return h->Translate(obj, propName, [&](const std::string& s) {
        // Texts from a custom handler are collected under the object that holds them and the given
        // property name.
        return TranslateText(s, owner, nullptr, propName);
    });
}

void TWtransl::TranslateProperty(TPersistent& comp, const TPropInfo& p) {
    switch (p.Kind) {
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
        const std::string v = GetStrProp(comp, p);
        std::string t = TranslateText(v, &comp, &p, p.Name);
        if (t != v) SetStrProp(comp, p, t);
        break;
    }
    case tkChar:
    case tkWChar: {
        std::string v;
        AppendUtf8(v, static_cast<char32_t>(GetOrdProp(comp, p)));
        std::string t = TranslateText(v, &comp, &p, p.Name);
        char32_t cp;
        // A char property takes the translation only when it is exactly one valid code point. For
        // example, "A" to "B" is set, but "A" to "AB" is ignored.
        if (t != v && !t.empty() && DecodeUtf8At(t, 0, cp) == t.size() && cp != kInvalidCodePoint)
            SetOrdProp(comp, p, cp);
        break;
    }
    case tkVariant: {
        const Variant v = GetVariantProp(comp, p);
        if (!v.IsString()) break;
        const std::string s = v.ToStr();
        std::string t = TranslateText(s, &comp, &p, p.Name);
        if (t != s) SetVariantProp(comp, p, Variant(t));
        break;
    }
    case tkClass: {
        TObject* obj = GetObjectProp(comp, p);
        if (!obj) break;
        if (auto* coll = dynamic_cast<TCollection*>(obj)) {
            TranslateItems(*coll, dynamic_cast<TComponent*>(&comp));
        } else if (auto* lines = dynamic_cast<TStrings*>(obj)) {
            TranslateLines(*lines, &comp, &p);
        } else if (!CustomTranslate(*obj, std::string(p.Name), false)) {
            if (OnCustomObjectPropertyTranslate)
                OnCustomObjectPropertyTranslate(*this, std::string(p.Name), *obj, *tables_);
        }
        break;
    }
    default:
        break;
    }
}

void TWtransl::TranslateItems(TCollection& items, TComponent* owner) {
    // The owner is saved and restored, on errors too, so nested collections hand the right outer
    // owner back to OwnerPath.
    TComponent* outer = std::exchange(itemOwner_, owner);
    try {
        for (int i = 0; i < items.Count(); ++i) TranslateComponent(items.Items(i));
    } catch (...) {
        itemOwner_ = outer;
        throw;
    }
    itemOwner_ = outer;
}

void TWtransl::TranslateComponent(TPersistent& comp) {
    bool allow = true;
    // The handler may veto the whole component, fonts and BiDi included.
    if (OnBeforeTranslateComponent) OnBeforeTranslateComponent(*this, comp, *tables_, allow);
    if (!allow) return;
    ApplyFontAndBiDi(comp);
    auto* combo = dynamic_cast<TCustomComboBox*>(&comp);
    // The selection is saved here and restored after translation, because rewriting the items may
    // change it.
    const int32_t selected = combo ? combo->ItemIndex() : -1;
    auto* c = dynamic_cast<TComponent*>(&comp);
    int excluded = 0;
    if (c && c->Tag() >= kTagExclusionBase && c->Tag() <= kTagExclusionLast)
        excluded = c->Tag() - kTagExclusionBase;
    const bool edit = dynamic_cast<TCustomEdit*>(&comp) != nullptr;
    for (int i = 0; i < componentProperties_.Count(); ++i) {
        const std::string name = LowerCaseAscii(componentProperties_[i]);
        if (((excluded & 1) && name == "hint") || ((excluded & 2) && name == "caption") ||
            ((excluded & 4) && name == "items") || ((excluded & 8) && name == "strings") ||
            ((excluded & 16) && name == "text"))
            continue;
        // Text is never translated on edit controls or on combos in drop-down-list style.
        if (name == "text" && (edit || (combo && combo->Style == csDropDownList))) continue;
        const TPropInfo* p = GetPropInfo(comp, name);
        if (!p) continue;
        try {
            TranslateProperty(comp, *p);
        } catch (...) {
            // One property failing leaves the others to be translated.
        }
    }
    try {
        CustomTranslate(comp, {}, true);
    } catch (...) {
    }
    if (combo && combo->ItemIndex() != selected) combo->SetItemIndex(selected);
    // Called for components only, after their properties and any custom translator.
    if (c && OnCustomTranslate) OnCustomTranslate(*this, *c, *tables_);
}

void TWtransl::TranslateOwnedComponents(TComponent& c) {
    if (auto* form = dynamic_cast<TCustomForm*>(&c)) {
        form->Font().Charset = directives_.FontCharset;
        form->BiDiMode = static_cast<TBiDiMode>(directives_.BiDiMode);
    }
    for (int i = 0; i < c.ComponentCount(); ++i) {
        TComponent* d = c.Components(i);
        const int32_t tag = d->Tag();
        // Names beginning with "__" exclude a component and everything it owns; a window control
        // with HelpContext -1 or 9999 is skipped as well.
        if (tag == kTagKeep || StartsWith(d->Name(), "__")) continue;
        if (auto* w = dynamic_cast<TWinControl*>(d);
            w && (w->HelpContext == -1 || w->HelpContext == 9999))
            continue;
        if (tag == kTagCustom) {
            if (OnCustomTranslate) OnCustomTranslate(*this, *d, *tables_);
        } else if (tag != kTagChildrenOnly) {
            TranslateComponent(*d);
        }
        // A name beginning with a single "_" has its own texts translated, but its children,
        // panels and lists are not visited.
        if (StartsWith(d->Name(), "_")) continue;
        if (d->ComponentCount() > 0) TranslateOwnedComponents(*d);
        if (tag == kTagCustom) continue;
        const int excluded =
            (tag >= kTagExclusionBase && tag <= kTagExclusionLast) ? tag - kTagExclusionBase : 0;
        if (auto* bar = dynamic_cast<TStatusBar*>(d)) {
            TranslateItems(bar->Panels(), bar);
        } else if (auto* combo = dynamic_cast<TCustomComboBox*>(d)) {
            // Exclusion bit 4 keeps combo items untranslated.
            if (excluded & 4) continue;
            const int32_t selected = combo->ItemIndex();
            TranslateLines(combo->Items(), combo, GetPropInfo(*combo, "Items"));
            if (combo->ItemIndex() != selected) combo->SetItemIndex(selected);
        } else if (auto* tree = dynamic_cast<TTreeView*>(d)) {
            // Tree view lines are collected with no owner path.
            TranslateLines(tree->Items(), nullptr, nullptr);
        }
    }
}

} // namespace pt
