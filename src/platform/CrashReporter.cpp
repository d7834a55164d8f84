/*
 * Builds a text report of the exception now being handled and passes it to one process-wide hook.
 * The hook lives in a function-local static guarded by a mutex. ReportCurrentException copies the
 * hook under the lock and calls it outside the lock, so a hook may itself call
 * SetExceptionReportHook. The report is meaningful only inside a catch handler. Outside one, the
 * description is empty, but the hook is still called.
 */
#include "platform/CrashReporter.h"

#include "value/fs_errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

namespace pt {

namespace {

// These are function-local statics, so they are created on first use regardless of static
// initialization order.
std::mutex& HookLock() {
    static std::mutex m;
    return m;
}
TExceptionReportHook& Hook() {
    static TExceptionReportHook h;
    return h;
}

// __cxa_demangle returns malloc'd memory, which is freed here. On failure the raw mangled name is
// returned.
std::string Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    std::free(d);
    return out;
}

// Records up to 48 frames. When backtrace_symbols returns null, each frame is shown as "?".
std::string CallStack() {
    void* frames[48];
    int n = backtrace(frames, 48);
    std::string out;
    char** names = backtrace_symbols(frames, n);
    // Frame 0 is this function and frame 1 the description; they say nothing about the fault.
    for (int i = 2; i < n; ++i) {
        out += "  ";
        out += names ? names[i] : "?";
        out += '\n';
    }
    std::free(names);
    return out;
}

} // namespace

std::string CurrentExceptionDescription() {
    std::exception_ptr current = std::current_exception();
    if (!current) return {};
    // The runtime's type name serves as the class name for anything that is not an EScriptError.
    std::type_info* type = abi::__cxa_current_exception_type();
    std::string className = type ? Demangle(type->name()) : "unknown";
    std::string message;
    try {
        // Rethrows the exception to reach its message. An EScriptError supplies its own class
        // name, and an unknown type keeps an empty message.
        std::rethrow_exception(current);
    } catch (const EScriptError& e) {
        className = e.className();
        message = e.message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    return "Exception class: " + className + "\nMessage: " + message + "\nCall stack:\n" +
           CallStack();
}

void ReportCurrentException() noexcept {
    try {
        // The hook is copied so that it runs without HookLock held.
        TExceptionReportHook hook;
        {
            std::lock_guard<std::mutex> g(HookLock());
            hook = Hook();
        }
        if (hook) hook(CurrentExceptionDescription());
    } catch (...) {
    }
}

// Returns the previous hook so that a caller can restore it later.
TExceptionReportHook SetExceptionReportHook(TExceptionReportHook hook) {
    std::lock_guard<std::mutex> g(HookLock());
    TExceptionReportHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

} // namespace pt
