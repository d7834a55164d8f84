#include "script/library/FS_File.h"

#include "platform/Sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pt::FS_File {

namespace {

// Programs started and not yet seen to end. ExecuteFile does not wait for them; each call
// collects the ones that have ended since, so they do not linger as zombies.
std::mutex g_childrenLock;
std::vector<pid_t> g_children;

void CollectEndedChildren() {
    std::lock_guard<std::mutex> g(g_childrenLock);
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD); // ended, or collected by the host
    });
}

uint32_t CodeOfErrno(int err) {
    switch (err) {
    case ENOENT:
        return kExecuteFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kExecutePathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return kExecuteAccessDenied;
    case ENOEXEC:
    case EISDIR:
        return kExecuteBadFormat;
    case ENOMEM:
    case EAGAIN:
        return kExecuteOutOfMemory;
    default:
        return kExecuteOutOfResources;
    }
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A program name without "/" that is not in the directory: the first executable of that name
// on PATH, as a command line would find it (but without a shell).
std::string FindOnPath(const std::string& name) {
    const char* env = getenv("PATH");
    std::string_view path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = path.find(':');
        const std::string_view dir = path.substr(0, colon);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate.append("/").append(name);
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        path.remove_prefix(colon + 1);
    }
}

// Starts argv[0] (searched on PATH when usePath) in directory; 0 or the errno.
int Spawn(const std::vector<std::string>& args, const std::string& directory, bool usePath,
          pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The host's descriptors stay the host's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The program starts as from a desktop: its own session, no signal blocked or ignored.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    const int err = usePath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                            : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// The script function: the file module's own handler (empty arguments and result kinds differ
// from the common protocol).
Variant ExecuteFileHandler(TObject*, TfsClassRef, std::string_view, TfsCallFrame& caller) {
    // Before anything else: the sandbox refuses every call, also those that would start
    // nothing.
    CheckSandboxOutside();
    auto arg = [&](int i) -> const Variant& {
        return i < caller.ParamCount() ? caller.Slot(i) : TfsCallFrame::NullValue();
    };
    if (lib::IsMissing(arg(0))) return Variant();
    const std::string parameters = lib::IsMissing(arg(1)) ? std::string() : arg(1).ToStr();
    const std::string directory = lib::IsMissing(arg(2)) ? std::string() : arg(2).ToStr();
    const int32_t show = lib::IsMissing(arg(3)) ? 1 : arg(3).ToInt();
    const std::string file = arg(0).ToStr();
    if (file.empty()) return Variant::Byte(kExecuteFileNotFound);
    return Variant::LongWord(ExecuteFile(file, parameters, directory, show));
}

constexpr TfsLibraryFunction kFunctions[] = {
    {"function ExecuteFile(const AFile, AParameters, ADirectory: string; AShowCommand: integer): "
     "integer",
     &ExecuteFileHandler, nullptr},
};
static_assert(std::size(kFunctions) == 1, "FS_File registers 1 function");

const TfsLibraryModuleInfo kInfo{"FS_File", kCategory, kFunctions};

} // namespace

TF::TF(TfsScript* script) : TfsLibraryModule(script, kCategory, kFunctions) {}

const TfsLibraryModuleInfo& Info() {
    return kInfo;
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = parameters.size();
    while (true) {
        while (i < n && (parameters[i] == ' ' || parameters[i] == '\t')) ++i;
        if (i == n) return args;
        std::string arg;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = parameters[i];
            if (c == '"') {
                if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                arg += c;
            }
        }
        args.push_back(std::move(arg));
    }
}

uint32_t ExecuteFile(std::string_view fileText, std::string_view parameters,
                     std::string_view directoryText, int32_t /*showCommand*/) {
    CollectEndedChildren();
    const std::string file(fileText), directory(directoryText);
    // The system takes no NUL inside a name or an argument.
    if (file.find('\0') != std::string::npos) return kExecuteFileNotFound;
    if (directory.find('\0') != std::string::npos) return kExecutePathNotFound;
    if (parameters.find('\0') != std::string_view::npos) return kExecuteOutOfResources;
    if (!directory.empty() && !IsDirectory(directory)) return kExecutePathNotFound;

    // The file as the parent sees it: relative names count from Directory.
    const bool hasSlash = file.find('/') != std::string::npos;
    std::string path = file[0] == '/' || directory.empty() ? file : directory + "/" + file;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (hasSlash || err != ENOENT) {
            if (err != ENOENT) return CodeOfErrno(err);
            const size_t slash = path.rfind('/');
            const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
            return slash == std::string::npos || IsDirectory(parent) ? kExecuteFileNotFound
                                                                     : kExecutePathNotFound;
        }
        path = FindOnPath(file);
        if (path.empty()) return kExecuteFileNotFound;
        if (stat(path.c_str(), &st) != 0) return CodeOfErrno(errno);
    }
    path = Absolute(path);

    std::vector<std::string> args;
    bool usePath = false;
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        args = SplitParameters(parameters);
        args.insert(args.begin(), path);
    } else {
        // A document or a folder: its default application opens it.
        if (access(path.c_str(), R_OK) != 0) return CodeOfErrno(errno);
        args = {"xdg-open", path};
        usePath = true;
    }
    pid_t pid = 0;
    const int err = Spawn(args, directory, usePath, pid);
    if (err != 0) return usePath && err == ENOENT ? kExecuteNoAssociation : CodeOfErrno(err);
    std::lock_guard<std::mutex> g(g_childrenLock);
    g_children.push_back(pid);
    return kExecuteStarted;
}

} // namespace pt::FS_File
