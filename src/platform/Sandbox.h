// The sandbox of scripts (our extension, docs/limits.md): a policy that a module object owns
// and makes current on its thread while its script compiles or runs. Under it, everything a
// script could use to change the machine or learn the host's secrets raises "Not allowed in
// the sandbox": starting programs, every change of the file system, files opened for writing,
// the process's environment; files are read only below the folders the policy allows.
//
// Every routine that a script reaches and that touches one of these calls one of the checks
// below before it acts. Without a current sandbox (the default, and every program that does
// not ask for one) the checks do nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pt {

inline constexpr const char* kESandbox = "ESandboxViolation";
inline constexpr const char* kSandboxText = "Not allowed in the sandbox";

class TSandbox {
public:
    // Folders whose files (at any depth) may be read, in canonical form: absolute, without
    // "." or ".." and with every symbolic link resolved.
    const std::vector<std::string>& ReadFolders() const noexcept { return readFolders_; }

    // Allows reading below `folder` (made absolute against the current folder and resolved).
    // False, allowing nothing, when it is not an existing folder.
    bool AllowRead(std::string_view folder);
    void Clear() noexcept { readFolders_.clear(); }

    // Whether `path` names something below an allowed folder once made absolute and resolved
    // (symbolic links of its existing part followed, ".." applied), so that neither ".." nor
    // a link leads out of the folder.
    bool MayRead(std::string_view path) const;

private:
    std::vector<std::string> readFolders_;
};

// The sandbox of the script running on this thread, or null.
const TSandbox* CurrentSandbox() noexcept;

// Makes `sandbox` current on this thread for the life of the scope (null: none), then restores
// the previous one.
class TSandboxScope {
public:
    explicit TSandboxScope(const TSandbox* sandbox) noexcept;
    // `own`, or when null the current one kept (never loosens an outer sandbox): the same as
    // TSandboxScope(own ? own : CurrentSandbox()) with the thread's state read once.
    struct TOwnOrOuter {};
    TSandboxScope(const TSandbox* own, TOwnOrOuter) noexcept;
    ~TSandboxScope();
    TSandboxScope(const TSandboxScope&) = delete;
    TSandboxScope& operator=(const TSandboxScope&) = delete;

private:
    const TSandbox* previous_;
};

// The checks. Each raises ESandboxViolation "Not allowed in the sandbox" (an error scripts may
// catch; nothing has happened) when a sandbox is current and forbids the action.
//
// Creating, writing, renaming or deleting `path` (files and folders), or opening it for
// writing: always forbidden in the sandbox.
void CheckSandboxWrite(std::string_view path);
// Reading `path` or asking about it (existence, dates, attributes): forbidden unless the
// sandbox allows reading below a folder that holds it.
void CheckSandboxRead(std::string_view path);
// Whatever else reaches outside the script: starting programs, the environment, the host's
// open files by descriptor.
void CheckSandboxOutside();

} // namespace pt
