/*
 * Turns SIGINT and SIGTERM into a stop request. The first signal stores its number in an atomic
 * and writes one byte to a non-blocking self-pipe, whose read end waitFd polls beside the caller's
 * descriptor. A second signal removes the private directory and ends the process at once.
 * PrivateDir publishes its descriptor and path in globals, so that this removal can run inside the
 * handler with system calls alone. StopSignalsBlocked masks both signals, so threads started while
 * it lives inherit the mask.
 */
#include "Signals.h"

#include "Sources.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pt::host {
namespace {

// Zero means no stop was requested; once set, the first signal number stays.
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
// The private directory, for the handler that ends the process at once: an open descriptor
// and the path, both set before the handlers can need them.
std::atomic<int> g_dirFd{-1};
// A fixed buffer, so the handler needs no allocation; PrivateDir refuses paths that do not fit.
char g_dirPath[4096];

// Record layout of getdents64: the name runs past the struct, and reclen gives the size of each
// record.
struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Removes the private directory with system calls only, so that a signal handler may call it.
void removePrivateDirNow() {
    // The exchange lets removal run only once, whether the destructor or the handler reaches it
    // first.
    int fd = g_dirFd.exchange(-1);
    if (fd < 0) return;
    alignas(8) char buf[4096];
    // Each round rewinds and reads the listing again, and stops when nothing was removed or
    // nothing is left, after at most 64 rounds.
    for (int round = 0; round < 64; ++round) {
        lseek(fd, 0, SEEK_SET);
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        bool removed = false;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            const char* name = d->name;
            // Skips "." and "..".
            bool dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
            if (!dot && unlinkat(fd, name, 0) == 0) removed = true;
            off += d->reclen;
        }
        if (!removed) break;
    }
    close(fd);
    rmdir(g_dirPath);
}

void onSignal(int signo) {
    // errno is saved because write may change it under the interrupted code.
    int saved = errno;
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, signo)) {
        // A second request: the user does not want to wait for the packet in hand.
        removePrivateDirNow();
        // _exit skips atexit handlers and stdio flushing, which a signal handler may not run;
        // SIGINT (2) gives status 130.
        _exit(128 + signo);
    }
    char b = 1;
    // The pipe is non-blocking, so a full pipe fails here instead of blocking the handler.
    if (g_pipe[1] >= 0 && ::write(g_pipe[1], &b, 1) < 0) {
        // The pipe is full only when it already says "stop".
    }
    errno = saved;
}

} // namespace

void installStopHandlers() {
    // The pipe is made once; a later call reuses it.
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw IoError(std::string("cannot create a pipe: ") + std::strerror(errno));
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int stopSignal() {
    return g_signal.load(std::memory_order_relaxed);
}

int stopFd() {
    return g_pipe[0];
}

void requestStop(int signo) {
    int expected = 0;
    // Only the first request writes to the pipe; later ones keep the first signal number.
    if (g_signal.compare_exchange_strong(expected, signo) && g_pipe[1] >= 0) {
        char b = 1;
        if (::write(g_pipe[1], &b, 1) < 0) {
        }
    }
}

// Per thread, so each thread's waits watch only its own wake descriptor.
static thread_local int t_wakeFd = -1;

void setThreadWakeFd(int fd) {
    t_wakeFd = fd;
}

bool waitFd(int fd, bool forWrite, int timeoutMs) {
    for (;;) {
        if (stopRequested()) return false;
        struct pollfd p[3] = {{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}};
        nfds_t n = 1;
        if (stopFd() >= 0) p[n++] = {stopFd(), POLLIN, 0};
        if (t_wakeFd >= 0) p[n++] = {t_wakeFd, POLLIN, 0};
        int r = poll(p, n, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A timeout and any poll error other than EINTR both answer false.
        if (r <= 0) return false;
        // Any event on fd, hangup and error included, counts as ready, even when the stop pipe is
        // readable too.
        if (p[0].revents) return true;
        return false; // the stop pipe or the thread's wake descriptor
    }
}

StopSignalsBlocked::StopSignalsBlocked() {
    static_assert(sizeof saved_ >= sizeof(sigset_t));
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    // The previous mask is kept in saved_ so that the destructor restores exactly that mask.
    pthread_sigmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
}

StopSignalsBlocked::~StopSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

PrivateDir::PrivateDir() {
    const char* dir = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset, empty or not writable.
    if (!dir || !*dir || access(dir, W_OK) != 0) dir = "/tmp";
    std::string templ = std::string(dir) + "/pipetask-XXXXXX";
    // The path must fit into g_dirPath with its terminating zero.
    if (templ.size() >= sizeof g_dirPath)
        throw IoError("the temporary folder name is too long: " + std::string(dir));
    char buf[sizeof g_dirPath];
    std::memcpy(buf, templ.c_str(), templ.size() + 1);
    if (!mkdtemp(buf))
        throw IoError("cannot create a folder in " + std::string(dir) + ": " +
                      std::strerror(errno));
    path_ = buf;
    int fd = ::open(buf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        rmdir(buf);
        throw IoError("cannot open " + path_ + ": " + std::strerror(e));
    }
    // The path is stored before the descriptor, because the handler reads the path only after it
    // finds a valid descriptor.
    std::memcpy(g_dirPath, buf, path_.size() + 1);
    g_dirFd.store(fd);
}

PrivateDir::~PrivateDir() {
    removePrivateDirNow();
}

} // namespace pt::host
