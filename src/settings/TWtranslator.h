// The translator: replaces the texts of components (the properties named in
// ComponentProperties, combo-box items, status panels, tree nodes, string lists such as the
// message table's texts) by their translations from a language file (settings/LanguageFile.h).
// Translations are looked up by the source text itself, exactly, without "&", and lower-cased.
// In a collect mode nothing is translated; the texts met are gathered and written to a side
// file when the translator is destroyed.
//
// Tags: 9999 keeps a component and its children as they are; 9998 keeps the component's own
// texts but translates its children; 9997 hands the component to OnCustomTranslate; 10000 +
// bits (up to 10031) keep properties: 1 hint, 2 caption, 4 items, 8 strings, 16 text. A name
// beginning with "_" keeps the children, one beginning with "__" the component too.
//
// Threads: every operation takes the translator's lock (recursive, so handlers may translate
// texts); the idle timer drops the tables 20 s after the last translation, under the same
// lock, so that the next translation reads the file again. The custom translators are a
// process-wide list with a lock of its own.
//
// On this platform there is no thread locale, font mapping or window reading order: the
// directives are kept (ThreadLocale and CodePage decide how a file in an ANSI code page is
// read; FontCharset goes into every TFont met; BiDiMode into every BiDiMode property met),
// and a view applies what its toolkit can (the layout direction).
#pragma once

#include "common/Classes.h"
#include "settings/LanguageFile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pt {

class TTimer;
class TWtransl;

using TPropertyTranslateNotify = std::function<void(
    TWtransl& sender, TPersistent* obj, const TPropInfo* pi, const std::string& oldValue,
    std::string& newValue, bool found, bool& doDefault)>;
using TCustomTranslateNotify =
    std::function<void(TWtransl& sender, TComponent& comp, TWtranslLanguagesList& lngResources)>;
using TTranslateNotify = std::function<void(TWtransl& sender, TWtranslLanguagesList& lngResources)>;
using TCustomObjectPropertyTranslateNotify = std::function<void(
    TWtransl& sender, const std::string& prop, TObject& obj, TWtranslLanguagesList& lngResources)>;
using TBeforeTranslateComponentNotify = std::function<void(
    TWtransl& sender, TPersistent& comp, TWtranslLanguagesList& lngResources, bool& allow)>;

class TWtransl : public TComponent {
    PT_PUBLISHED_CLASS;

public:
    explicit TWtransl(TComponent* owner = nullptr);
    // Writes the collected texts (collect modes) for the last translation's languages.
    ~TWtransl() override;

    // ---- published
    std::string LanguageFile() const;
    void SetLanguageFile(const std::string& path);
    // Names of the properties to translate (case ignored). Change it before the translator is
    // shared between threads.
    TStringList& ComponentProperties() noexcept { return componentProperties_; }
    TPropertyTranslateNotify OnPropertyTranslate;
    TCustomTranslateNotify OnCustomTranslate;
    TTranslateNotify OnBeforeTranslate;
    TTranslateNotify OnAfterTranslate;
    TCustomObjectPropertyTranslateNotify OnCustomObjectPropertyTranslate;
    TBeforeTranslateComponentNotify OnBeforeTranslateComponent;

    // Stands in for the application object: its owned components are the application's
    // forms, translated by a Translate without component and text. None by default.
    TComponent* Application = nullptr;

    // Translates `component` (and the components it owns), or, without one, `*text` in
    // place, or, without either, every form of Application. The base language defaults to
    // CurrentLanguage. True when a translation ran (the file gave pairs or a collect mode is
    // on).
    bool Translate(const std::string& target, TPersistent* component = nullptr,
                   std::string* text = nullptr, const std::string& base = {});
    // A text's translation; the text itself when there is none.
    std::string TranslateString(const std::string& target, const std::string& text,
                                const std::string& base = {});
    // Reads "Default" of the file's "[Languages]" section into DefaultLanguage and returns it;
    // fills `list` (when given) with "CODE,name" for every "$CODE = name" line.
    std::string ReadLanguages(TStrings* list = nullptr);

    // ---- state (each read takes the lock)
    std::string CurrentLanguage() const;
    void SetCurrentLanguage(const std::string& code);
    std::string DefaultLanguage() const;
    std::string LoadedPair() const;
    int PairCount() const;
    TLanguageDirectives Directives() const;
    std::vector<std::string> Collected() const;
    std::string LastTarget() const;
    std::string LastBase() const;
    bool TablesLoaded() const;
    // The reason the language file was last refused, once (empty when there is none new).
    std::string TakeLoadProblem();

    // The idle time after which the tables are dropped (20000 ms).
    void SetIdleInterval(uint32_t ms);
    bool IdleTimerEnabled() const;

private:
    void DropTables();
    int LoadLanguageFile(const std::string& base, const std::string& target);
    std::string TranslateText(const std::string& text, TPersistent* comp, const TPropInfo* prop,
                              std::string_view propName);
    void RecordText(const std::string& escaped, bool found, TPersistent* comp,
                    std::string_view propName);
    void TranslateComponent(TPersistent& comp);
    void TranslateItems(TCollection& items, TComponent* owner);
    void TranslateProperty(TPersistent& comp, const TPropInfo& prop);
    void TranslateLines(TStrings& lines, TPersistent* comp, const TPropInfo* prop);
    void TranslateOwnedComponents(TComponent& c);
    bool CustomTranslate(TObject& obj, const std::string& propName, bool wholeComponent);
    void ApplyFontAndBiDi(TPersistent& comp);

    mutable std::recursive_mutex lock_;
    std::string languageFile_ = "app.lng";
    TStringList componentProperties_;
    std::unique_ptr<TWtranslLanguagesList> tables_;
    std::string loadedPair_;
    int pairCount_ = 0;
    TLanguageDirectives directives_;
    std::vector<std::string> collected_;
    std::set<std::string> collectedSet_;
    std::string currentLanguage_, defaultLanguage_, lastTarget_, lastBase_;
    std::string loadProblem_;
    TComponent* itemOwner_ = nullptr; // the component whose collection is being translated
    // The timer's handler runs on the timer thread and takes the lock; it reads the timer
    // through idleTimerRaw_, which never changes while the timer exists.
    std::unique_ptr<TTimer> idleTimer_;
    TTimer* idleTimerRaw_ = nullptr;
    std::chrono::steady_clock::time_point lastUse_{};
};

// Custom translators: a handler registered with an empty name translates the values of object
// properties whose object is of its class (a string list: every line); one registered with a
// name is asked to translate whole components of its class (of any class for a null class).
// The first matching handler in registration order is used.
class TWtranslatorCustom {
public:
    virtual ~TWtranslatorCustom() = default;
    // True when it translated `obj`. `translate` gives a text's translation (the text when
    // there is none); propName is the property's name (empty for a whole component).
    virtual bool Translate(TObject& obj, const std::string& propName,
                           const std::function<std::string(const std::string&)>& translate) = 0;
};
using TWtranslatorCustomFactory = std::unique_ptr<TWtranslatorCustom> (*)();

void RegisterCustomTranslator(const TClassInfo* cls, std::string_view name,
                              TWtranslatorCustomFactory factory);
template <class T> void RegisterCustomTranslator(const TClassInfo* cls, std::string_view name) {
    RegisterCustomTranslator(
        cls, name, []() -> std::unique_ptr<TWtranslatorCustom> { return std::make_unique<T>(); });
}

// The handler for the string lists of the user interface: translates every line and replaces
// the lines that changed. Registered at start-up for TStrings with an empty name.
class TWtranslatorCustomTntStrings : public TWtranslatorCustom {
public:
    bool Translate(TObject& obj, const std::string& propName,
                   const std::function<std::string(const std::string&)>& translate) override;
};

} // namespace pt
