#include "processing/Startup.h"

#include "plugin/noxPluginRegistry.h"
#include "processing/PluginDM.h"
#include "script/front/fs_ibasic.h"
#include "script/front/fs_ibuilder.h"
#include "script/front/fs_icpp.h"
#include "script/front/fs_iilparser.h"
#include "script/front/fs_ijs.h"
#include "script/front/fs_ipascal.h"
#include "script/library/FS_File.h"
#include "script/classes/fs_classesrtti.h"
#include "script/library/fs_DateUtils.h"
#include "script/library/fs_ESBPCSDateTime.h"
#include "script/library/fs_ESBPCSTimeZones.h"
#include "script/library/fs_JclAnsiStrings.h"
#include "script/library/fs_JclUnitConv.h"
#include "script/library/fs_Math.h"
#include "script/library/fs_StrUtils.h"
#include "script/library/fs_SysUtils.h"
#include "script/runtime/fs_iinterpreter.h"
#include "script/runtime/fs_isysrtti.h"
#include "script/runtime/fs_sysfuncs.h"
#include "settings/TWtranslator.h"
#include "settings/WregComboBoxProp.h"
#include "ui/OptionsDialog.h"

#include <mutex>

namespace pt {

namespace {

void RegisterAll() {
    // The class the module registry instantiates for a new instance number.
    SetPluginClass(&CreateTaPlugin);
    // What ShowMessage shows goes to the log of the module whose packet runs.
    SetShowMessageHandler(&ShowMessageInModuleLog);

    // The compiler: intermediate programs to runtime objects, and late binding of designators.
    InstallBuilder();

    // Languages, by the names configurations store.
    RegisterLanguage("PascalScript", grammar_pascal);
    RegisterLanguage("C++Script", grammar_cpp);
    RegisterLanguage("JScript", grammar_js);
    RegisterLanguage("BasicScript", grammar_basic);

    // Registration modules in installation order. A name registered by several modules
    // resolves to the module installed last.
    RegisterModuleClass(ModuleClassOf<TfsSysFunctions>("TfsSysFunctions"));
    // The library modules (docs/library.md), in this order: fs_DateUtils, fs_ESBPCSDateTime,
    // fs_ESBPCSTimeZones, fs_JclAnsiStrings, fs_JclUnitConv, fs_Math, fs_StrUtils, fs_SysUtils,
    // FS_File.
    RegisterLibraryModule<fs_DateUtils::TF>(fs_DateUtils::Info());
    RegisterLibraryModule<fs_ESBPCSDateTime::TF>(fs_ESBPCSDateTime::Info());
    RegisterLibraryModule<fs_ESBPCSTimeZones::TF>(fs_ESBPCSTimeZones::Info());
    RegisterLibraryModule<fs_JclAnsiStrings::TF>(fs_JclAnsiStrings::Info());
    RegisterLibraryModule<fs_JclUnitConv::TF>(fs_JclUnitConv::Info());
    RegisterLibraryModule<fs_Math::TF>(fs_Math::Info());
    RegisterLibraryModule<fs_StrUtils::TF>(fs_StrUtils::Info());
    RegisterLibraryModule<fs_SysUtils::TF>(fs_SysUtils::Info());
    RegisterLibraryModule<FS_File::TF>(FS_File::Info());
    // The class modules.
    RegisterModuleClass(ModuleClassOf<TFunctions>("TFunctions"));

    // Settings-store handlers of properties that a component does not publish.
    RegisterCustomProp<TWregComboBoxProp>("ItemIndex");

    // The translator's handler of string-list property values (every line as a text).
    RegisterCustomTranslator<TWtranslatorCustomTntStrings>(&TStrings::ClassInfo, "");

    // The options dialog behind the module's dialog handler.
    SetOptionsDialogHandler(&ui::ShowOptionsDialogModal);
}

} // namespace

void Startup() {
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}

} // namespace pt
