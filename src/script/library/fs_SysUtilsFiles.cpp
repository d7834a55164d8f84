// File-name, file-system and process routines of the "Misc" functions. Names go to the
// operating system unchanged; a name holding a NUL byte (which the system would cut short and
// so reach another file) fails without a system call.
#include "common/Streams.h"
#include "script/library/fs_SysUtilsRoutines.h"

#include "platform/Sandbox.h"
#include "script/runtime/fs_sysfuncs.h"
#include "value/fs_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace pt::fs_SysUtils {

namespace {

// The delimiter written into built paths. Reading accepts both '/' and backslash through
// IsPathDelim, so names written with backslashes are still split.
constexpr char kPathDelim = '/';

bool IsPathDelim(char c) {
    return c == '/' || c == '\\';
}

// A name the operating system can be given: not empty, no NUL inside.
bool Usable(std::string_view name, std::string& out) {
    // On failure out is left untouched and callers return their failure value without a system
    // call; the std::string copy supplies the NUL-terminated buffer that c_str hands on.
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    out.assign(name);
    return true;
}

// Position (0-based) of the last path delimiter, or npos.
size_t LastPathDelim(std::string_view s) {
    for (size_t i = s.size(); i-- > 0;)
        if (IsPathDelim(s[i])) return i;
    return std::string_view::npos;
}

// The packed file date of a modification time in local time; -1 outside 1980..2107.
int32_t PackedDate(time_t t) {
    struct tm lt {};
    // A time that localtime_r cannot convert is reported as -1, like an out-of-range year.
    if (!localtime_r(&t, &lt)) return -1;
    const int year = lt.tm_year + 1900;
    if (year < 1980 || year > 2107) return -1;
    // Fields are packed from the top: years since 1980 in bits 25-31, month in 21-24, day in
    // 16-20, hour in 11-15, minute in 5-10 and halved seconds in 0-4. Seven bits of year is why
    // only 1980..2107 fit. A leap second of 60 is counted as 59, so the halved seconds stay within
    // 0..29.
    const uint32_t f =
        static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(lt.tm_mon + 1) << 21 |
        static_cast<uint32_t>(lt.tm_mday) << 16 | static_cast<uint32_t>(lt.tm_hour) << 11 |
        static_cast<uint32_t>(lt.tm_min) << 5 | static_cast<uint32_t>(std::min(lt.tm_sec, 59) / 2);
    return static_cast<int32_t>(f);
}

// Every question about a file goes through here or checks the sandbox itself.
bool StatOf(std::string_view name, struct stat& st) {
    // The sandbox check sees the raw name before Usable, even a name that then fails without a
    // system call. stat follows symbolic links, so callers see the target's type.
    CheckSandboxRead(name);
    std::string path;
    return Usable(name, path) && ::stat(path.c_str(), &st) == 0;
}

// Splits at path delimiters, dropping empty parts.
std::vector<std::string_view> SplitPath(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t b = 0;
    // Running i up to s.size() treats the end as a final delimiter, so the last part is kept;
    // "a//b/" gives {"a", "b"}, and "/" gives no parts.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || IsPathDelim(s[i])) {
            if (i > b) parts.push_back(s.substr(b, i - b));
            b = i + 1;
        }
    }
    return parts;
}

// Command-line override shared by SetCommandLineForTests and CommandLineArgs, read and written
// only under g_cmdLock; g_cmdOverridden tells an empty override apart from having none.
std::mutex g_cmdLock;
bool g_cmdOverridden = false;
std::vector<std::string> g_cmdOverride;

std::vector<std::string> CommandLineArgs() {
    {
        std::lock_guard<std::mutex> g(g_cmdLock);
        // The override is copied out while the lock is held, and the lock is released before /proc
        // is read, since that read uses no shared state.
        if (g_cmdOverridden) return g_cmdOverride;
    }
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    bool first = true;
    // The file holds the arguments separated by NUL bytes. The first entry, the program name, is
    // dropped, and a file that cannot be opened leaves the list empty.
    while (std::getline(in, arg, '\0')) {
        if (!first) args.push_back(arg);
        first = false;
    }
    return args;
}

} // namespace

// ---- file names (text only) -------------------------------------------------------------------

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
    // ChangeFileExt("a/b.txt", ".md") gives "a/b.md"; a name without an extension just has
    // extension appended, and an empty extension removes the old one.
    std::string r(fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size()));
    r.append(extension);
    return r;
}

std::string ExtractFilePath(std::string_view fileName) {
    const size_t p = LastPathDelim(fileName);
    // The delimiter is kept: "a/b/c.txt" gives "a/b/", and a bare name gives "".
    return p == std::string_view::npos ? std::string() : std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
    // "a/b/c" gives "a/b", "/c" gives "/", and "a//c" gives "a//".
    size_t p = LastPathDelim(fileName);
    if (p == std::string_view::npos) return {};
    // The delimiter goes unless it is the root's or follows another one.
    if (p > 0 && !IsPathDelim(fileName[p - 1])) return std::string(fileName.substr(0, p));
    return std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileDrive(std::string_view fileName) {
    // Only a network name written "\\server\share" has a drive part here.
    if (fileName.size() < 2 || fileName[0] != '\\' || fileName[1] != '\\') return {};
    // "\\srv\share\dir" gives "\\srv\share", and "\\srv\share" gives itself; "\\srv", or a name
    // with an empty server or share part, gives "".
    size_t server = fileName.find('\\', 2);
    if (server == std::string_view::npos || server == 2) return {};
    size_t share = fileName.find('\\', server + 1);
    if (share == server + 1) return {};
    return std::string(
        fileName.substr(0, share == std::string_view::npos ? fileName.size() : share));
}

std::string ExtractFileName(std::string_view fileName) {
    const size_t p = LastPathDelim(fileName);
    return std::string(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

// The scan stops at the last delimiter, so a dot in a directory name is not an extension: "d.x/f"
// gives "", "f.tar.gz" gives ".gz", and ".cfg" is all extension.
std::string ExtractFileExt(std::string_view fileName) {
    for (size_t i = fileName.size(); i-- > 0;) {
        if (IsPathDelim(fileName[i])) break;
        if (fileName[i] == '.') return std::string(fileName.substr(i));
    }
    return {};
}

// Resolution is purely textual: symbolic links are not followed, and nothing has to exist.
std::string ExpandFileName(std::string_view fileName) {
    if (fileName.empty()) return {};
    std::string base;
    // A relative name is resolved against the current directory; if GetCurrentDir fails it returns
    // "", and the name is then resolved from the root.
    if (!IsPathDelim(fileName[0])) base = GetCurrentDir();
    std::vector<std::string_view> parts = SplitPath(base);
    std::vector<std::string_view> out;
    for (std::string_view part : parts) out.push_back(part);
    for (std::string_view part : SplitPath(fileName)) {
        if (part == ".") continue;
        // ".." removes the last part kept so far and is dropped at the root; with a current
        // directory of /home/u, "../x/./y/" gives "/home/x/y/".
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    std::string r;
    for (std::string_view part : out) {
        r.push_back(kPathDelim);
        r.append(part);
    }
    // A result with no parts is the root "/", and a trailing delimiter on the input is kept on the
    // output.
    if (r.empty() || IsPathDelim(fileName.back())) r.push_back(kPathDelim);
    return r;
}

std::string ExpandUNCFileName(std::string_view fileName) {
    return ExpandFileName(fileName);
}

std::string ExtractRelativePath(std::string_view baseName, std::string_view destName) {
    // Only directory parts are compared, so baseName's file name plays no part; base "/a/b/f.txt"
    // and dest "/a/c/g.txt" share one part and give "../c/g.txt".
    const std::string basePath = ExtractFilePath(baseName);
    const std::string destPath = ExtractFilePath(destName);
    const std::vector<std::string_view> b = SplitPath(basePath);
    const std::vector<std::string_view> d = SplitPath(destPath);
    // Names on different roots (one absolute, one relative) have no relative form.
    if (!basePath.empty() && !destPath.empty() &&
        IsPathDelim(basePath[0]) != IsPathDelim(destPath[0]))
        return std::string(destName);
    // Parts compare byte for byte, so case counts.
    size_t common = 0;
    while (common < b.size() && common < d.size() && b[common] == d[common]) ++common;
    std::string r;
    for (size_t i = common; i < b.size(); ++i) r.append("../");
    for (size_t i = common; i < d.size(); ++i) {
        r.append(d[i]);
        r.push_back(kPathDelim);
    }
    r.append(ExtractFileName(destName));
    return r;
}

std::string ExtractShortPathName(std::string_view fileName) {
    // Names have no short form here: an existing file's name is its full name.
    struct stat st;
    // A name stat cannot reach gives ""; an existing one comes back expanded to its full name.
    if (!StatOf(fileName, st)) return {};
    return ExpandFileName(fileName);
}

bool IsPathDelimiter(std::string_view s, int32_t index) {
    // index is 1-based, and 0, negatives or positions past the end give false.
    return index >= 1 && static_cast<size_t>(index) <= s.size() && IsPathDelim(s[index - 1]);
}

// Bytes of 0x80 and above in s are rejected before the lookup, so such bytes in delimiters never
// match.
bool IsDelimiter(std::string_view delimiters, std::string_view s, int32_t index) {
    if (index < 1 || static_cast<size_t>(index) > s.size()) return false;
    const char c = s[static_cast<size_t>(index - 1)];
    // Only a whole (single-byte) character can be a delimiter.
    return static_cast<unsigned char>(c) < 0x80 && delimiters.find(c) != std::string_view::npos;
}

std::string IncludeTrailingPathDelimiter(std::string_view s) {
    std::string r(s);
    // An empty name becomes "/", and a name already ending in either delimiter comes back
    // unchanged.
    if (r.empty() || !IsPathDelim(r.back())) r.push_back(kPathDelim);
    return r;
}

std::string IncludeTrailingBackslash(std::string_view s) {
    return IncludeTrailingPathDelimiter(s);
}

std::string ExcludeTrailingPathDelimiter(std::string_view s) {
    // Only one trailing delimiter is removed: "a//" gives "a/".
    if (!s.empty() && IsPathDelim(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string ExcludeTrailingBackslash(std::string_view s) {
    return ExcludeTrailingPathDelimiter(s);
}

int32_t LastDelimiter(std::string_view delimiters, std::string_view s) {
    // Returns the 1-based position of the last byte found in delimiters, or 0 if none is found;
    // "a.b/c" with "./" gives 4.
    for (size_t i = s.size(); i-- > 0;) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) < 0x80 && delimiters.find(c) != std::string_view::npos)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t AnsiCompareFileName(std::string_view s1, std::string_view s2) {
    // File names are case-sensitive on this platform.
    const int c = s1.compare(s2);
    // The byte-wise compare is reduced to -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool SameFileName(std::string_view s1, std::string_view s2) {
    return s1 == s2;
}

std::string AnsiLowerCaseFileName(std::string_view s) {
    return SysLowerCase(s);
}

std::string AnsiUpperCaseFileName(std::string_view s) {
    return SysUpperCase(s);
}

// ---- the file system ---------------------------------------------------------------------------

int32_t FileAge(std::string_view fileName) {
    struct stat st;
    // A missing or unusable name gives -1, as do a directory and a time outside PackedDate's
    // range.
    if (!StatOf(fileName, st) || S_ISDIR(st.st_mode)) return -1;
    return PackedDate(st.st_mtime);
}

bool FileExists(std::string_view fileName) {
    struct stat st;
    return StatOf(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view directory) {
    struct stat st;
    return StatOf(directory, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view dir) {
    // The sandbox check covers the whole name before any level is made.
    CheckSandboxWrite(dir);
    std::string path;
    if (!Usable(dir, path)) return false;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Creates each missing level from the top; an existing level (or one made meanwhile by
    // another process) is fine.
    for (size_t i = 1; i <= path.size(); ++i) {
        // Each '/' ends a prefix to create, and the full path comes last, so "a/b/c" makes "a",
        // "a/b" and then "a/b/c". Starting at 1 skips the empty prefix before a leading '/'.
        // Stripping trailing slashes keeps the last level from being made twice, but "/" alone
        // stays.
        if (i < path.size() && path[i] != '/') continue;
        const std::string level = path.substr(0, i);
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back when a file holds the name, so this check confirms that the last
    // level is a directory.
    return DirectoryExists(path);
}

int32_t FileGetDate(int32_t handle) {
    CheckSandboxOutside(); // the descriptor may be any of the host's
    struct stat st;
    // A negative handle gives -1 without a system call.
    if (handle < 0 || ::fstat(handle, &st) != 0) return -1;
    return PackedDate(st.st_mtime);
}

int32_t FileGetAttr(std::string_view fileName) {
    CheckSandboxRead(fileName);
    std::string path;
    struct stat st, lst;
    // lstat looks at the name itself, so a symbolic link is seen as a link.
    if (!Usable(fileName, path) || ::lstat(path.c_str(), &lst) != 0) return -1;
    const bool link = S_ISLNK(lst.st_mode);
    // A link is described by its target when stat can reach it; a link whose target is missing
    // falls back to the link's own data.
    if (link && ::stat(path.c_str(), &st) != 0) st = lst;
    if (!link) st = lst;
    int32_t attr = 0;
    // access checks write permission for the process's real user and group, so a file the process
    // cannot write counts as read-only.
    if (::access(path.c_str(), W_OK) != 0) attr |= 0x01; // faReadOnly
    // The trailing delimiter is removed first, so "dir/.cfg/" is still named ".cfg" and counts as
    // hidden.
    const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= 0x02; // faHidden
    // Exactly one of the directory, system and archive bits is set, and the link bit may be added
    // on top.
    if (S_ISDIR(st.st_mode))
        attr |= 0x10; // faDirectory
    else if (!S_ISREG(st.st_mode))
        attr |= 0x04; // faSysFile: devices, pipes, sockets
    else
        attr |= 0x20;       // faArchive
    if (link) attr |= 0x40; // faSymLink
    return attr;
}

bool FileIsReadOnly(std::string_view fileName) {
    CheckSandboxRead(fileName);
    std::string path;
    struct stat st;
    // A name stat cannot reach gives false, not an error.
    if (!Usable(fileName, path) || ::stat(path.c_str(), &st) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0;
}

bool DeleteFile(std::string_view fileName) {
    CheckSandboxWrite(fileName);
    std::string path;
    return Usable(fileName, path) && ::unlink(path.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
    // Both names are checked for writing before either is used.
    CheckSandboxWrite(oldName);
    CheckSandboxWrite(newName);
    std::string from, to;
    if (!Usable(oldName, from) || !Usable(newName, to)) return false;
    // An existing file of the new name is kept: the rename fails instead.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS are taken to mean the flag is unsupported, so the fallback runs; any other
    // error, such as EEXIST, is a plain failure.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace flag: link and unlink never replace either.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return false;
    // A directory cannot be hard-linked, so it is renamed only after checking that nothing holds
    // the new name.
    if (S_ISDIR(st.st_mode)) {
        if (::lstat(to.c_str(), &st) == 0) return false;
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    // link fails when newName exists, so nothing is replaced, and the old name is removed only
    // after the new one exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

int64_t DiskFree(uint8_t drive) {
    CheckSandboxRead(".");
    struct statvfs s;
    // Only drive 0, the file system of the current directory, is answered, and any other drive
    // gives -1. f_bavail counts the blocks free to unprivileged users, and f_frsize gives their
    // size in bytes.
    if (drive != 0 || ::statvfs(".", &s) != 0) return -1;
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

int64_t DiskSize(uint8_t drive) {
    CheckSandboxRead(".");
    struct statvfs s;
    // As in DiskFree, but f_blocks counts every block of the file system.
    if (drive != 0 || ::statvfs(".", &s) != 0) return -1;
    return static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize);
}

std::string GetCurrentDir() {
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // bytes. Once it passes 1 << 24 bytes, or on any other error, the result is "".
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 24)) return {};
        buf.resize(buf.size() * 2);
    }
}

bool CreateDir(std::string_view dir) {
    CheckSandboxWrite(dir);
    std::string path;
    // mkdir makes one level only, so a missing parent or an existing name fails; mode 0777 is
    // still narrowed by the process umask.
    return Usable(dir, path) && ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveDir(std::string_view dir) {
    CheckSandboxWrite(dir);
    std::string path;
    return Usable(dir, path) && ::rmdir(path.c_str()) == 0;
}

// ---- system queries -----------------------------------------------------------------------------

std::string SysErrorMessage(int32_t errorCode) {
    return ErrnoText(errorCode);
}

void SetCommandLineForTests(const char* const* args, int count) {
    std::lock_guard<std::mutex> g(g_cmdLock);
    // A null args ends the override so the real command line is read again; otherwise the first
    // count strings are copied, so args need not outlive the call.
    g_cmdOverridden = args != nullptr;
    g_cmdOverride.assign(args, args + (args ? count : 0));
}

bool FindCmdLineSwitch2(std::string_view sw, bool ignoreCase) {
    for (const std::string& arg : CommandLineArgs()) {
        // The size test runs first, which ensures arg has a byte before arg[0] is read. A match
        // must be exactly '-' or '/' plus the switch: for "v", "-v" matches but "-verbose" does
        // not.
        if (arg.size() != sw.size() + 1 || (arg[0] != '-' && arg[0] != '/')) continue;
        const std::string_view rest = std::string_view(arg).substr(1);
        if (ignoreCase ? AnsiSameText(rest, sw) : rest == sw) return true;
    }
    return false;
}

bool FindCmdLineSwitch(std::string_view sw) {
    // Case is ignored here; FindCmdLineSwitch2 lets the caller choose.
    return FindCmdLineSwitch2(sw, true);
}

bool Win32Check(bool retVal) {
    if (retVal) return retVal;
    // errno is read at once, before building the message can change it, and a zero value gets a
    // generic message instead of a code.
    const int code = errno;
    if (code == 0) RaiseError("EOSError", "A call to an OS function failed");
    RaiseError("EOSError",
               "System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code));
}

std::string GetEnvironmentVariable(std::string_view name) {
    CheckSandboxOutside(); // the host's environment may hold its credentials
    std::string n;
    // An empty name, or one holding NUL or '=', gives "" without a lookup; an unset variable also
    // gives "", the same as one set to empty.
    if (!Usable(name, n) || n.find('=') != std::string::npos) return {};
    const char* v = std::getenv(n.c_str());
    return v ? std::string(v) : std::string();
}

} // namespace pt::fs_SysUtils
