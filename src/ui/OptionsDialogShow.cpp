// The module's dialog handler: finds a display, loads libpipetask_ui.so once and runs the
// dialog modally over a presenter. Every way of not showing it is one log line and "not
// accepted", at once: the host never blocks on a dialog that cannot appear.
#include "ui/OptionsDialog.h"

#include "processing/PluginDM.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace pt::ui {

namespace {

// One dialog per process at a time: the toolkit runs one modal loop on one thread.
std::atomic<bool> dialogShowing{false};

std::mutex libraryLock;
TptRunOptionsDialog runDialog = nullptr; // guarded by libraryLock; set once, never unloaded

bool HasEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Why no display can be used; empty when one may be.
std::string NoDisplayReason() {
    if (HasEnv("QT_QPA_PLATFORM") || HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY")) return {};
    return "there is no display (DISPLAY is not set)";
}

TptRunOptionsDialog LoadUi(const TaPlugin& module, std::string& why) {
    std::lock_guard<std::mutex> lock(libraryLock);
    if (runDialog) return runDialog;
    const std::string path = UiLibraryPath(module);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && path != "libpipetask_ui.so") handle = dlopen("libpipetask_ui.so", RTLD_NOW);
    if (!handle) {
        const char* e = dlerror();
        why = "the dialog library cannot be loaded (" + std::string(e ? e : path) + ")";
        return nullptr;
    }
    runDialog = reinterpret_cast<TptRunOptionsDialog>(dlsym(handle, kRunOptionsDialogSymbol));
    if (!runDialog) why = "the dialog library " + path + " lacks " + kRunOptionsDialogSymbol;
    // Kept loaded: the toolkit it started cannot be torn down and started again.
    return runDialog;
}

} // namespace

std::string UiLibraryPath(const TaPlugin& module) {
    if (HasEnv("PIPETASK_UI_LIBRARY")) return std::getenv("PIPETASK_UI_LIBRARY");
    if (module.ModuleDir.empty()) return "libpipetask_ui.so";
    return module.ModuleDir + "libpipetask_ui.so";
}

bool ShowOptionsDialogModal(TaPlugin& module) {
    auto refuse = [&](const std::string& why) {
        module.WriteLog(1, "The options dialog cannot be shown: " + why);
        return false;
    };
    std::string why = NoDisplayReason();
    if (!why.empty()) return refuse(why);
    if (dialogShowing.exchange(true)) return refuse("another options dialog is open");
    struct Release {
        ~Release() { dialogShowing.store(false); }
    } release;
    TptRunOptionsDialog run = LoadUi(module, why);
    if (!run) return refuse(why);
    int result = -1;
    try {
        TOptionsDialogPresenter presenter(module);
        result = run(&presenter, &why);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "an unknown error";
    }
    if (result < 0) return refuse(why.empty() ? "the dialog failed" : why);
    if (result == 0) return false;
    // Stored by the dialog; a module never loaded has no configuration to replace.
    module.InstallNewConfiguration();
    return true;
}

} // namespace pt::ui
