#include "platform/Sandbox.h"

#include "value/fs_errors.h"

#include <filesystem>
#include <system_error>

namespace pt {

namespace {

// Per thread, not per process: two module objects run their scripts on two threads at once,
// each under its own policy (or none).
thread_local const TSandbox* t_sandbox = nullptr;

// The canonical form of a path whose leading part exists: that part resolved by the system
// (links followed), the rest with "." and ".." applied. Empty when it cannot be made.
std::string Resolved(std::string_view path) {
    namespace fs = std::filesystem;
    if (path.empty() || path.find('\0') != std::string_view::npos) return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) return {};
    p = fs::weakly_canonical(p, ec);
    if (ec) return {};
    return p.lexically_normal().string();
}

bool IsBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

[[noreturn]] void Refuse() {
    RaiseError(kESandbox, kSandboxText);
}

} // namespace

bool TSandbox::AllowRead(std::string_view folder) {
    std::error_code ec;
    std::string r = Resolved(folder);
    if (r.empty() || !std::filesystem::is_directory(r, ec)) return false;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    readFolders_.push_back(std::move(r));
    return true;
}

bool TSandbox::MayRead(std::string_view path) const {
    if (readFolders_.empty()) return false;
    const std::string r = Resolved(path);
    if (r.empty()) return false;
    for (const std::string& folder : readFolders_)
        if (IsBelow(r, folder)) return true;
    return false;
}

const TSandbox* CurrentSandbox() noexcept {
    return t_sandbox;
}

TSandboxScope::TSandboxScope(const TSandbox* sandbox) noexcept : previous_(t_sandbox) {
    t_sandbox = sandbox;
}

TSandboxScope::TSandboxScope(const TSandbox* own, TOwnOrOuter) noexcept {
    const TSandbox*& current = t_sandbox;
    previous_ = current;
    if (own) current = own;
}

TSandboxScope::~TSandboxScope() {
    t_sandbox = previous_;
}

void CheckSandboxWrite(std::string_view) {
    if (t_sandbox) Refuse();
}

void CheckSandboxRead(std::string_view path) {
    if (t_sandbox && !t_sandbox->MayRead(path)) Refuse();
}

void CheckSandboxOutside() {
    if (t_sandbox) Refuse();
}

} // namespace pt
