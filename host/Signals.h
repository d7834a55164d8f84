// How `pipetask run` stops: SIGINT and SIGTERM ask the run to end (the packet in hand is
// finished, output flushed, the module object unloaded), a second SIGINT ends the process at
// once. Blocking waits of the host poll stopFd() next to their own descriptor, so a request
// wakes them whatever thread the signal reached. The private directory (the run's own
// configuration and the plug-in's lock file) is removed at exit in every one of these cases.
#pragma once

#include <string>

namespace pt::host {

// Installs the handlers (with SA_RESTART: only the host's own waits notice a request).
void installStopHandlers();
// The signal that asked to stop (SIGINT, SIGTERM), or 0.
int stopSignal();
inline bool stopRequested() {
    return stopSignal() != 0;
}
// Readable once a stop was requested (it stays readable); -1 before installStopHandlers().
int stopFd();
// Asks to stop as a signal would, without one (tests, and fatal conditions of helper threads).
void requestStop(int signo);

// Waits until `fd` is readable (or writable with `forWrite`), a stop is requested, the calling
// thread's wake descriptor is readable, or `timeoutMs` passes (-1: no limit). Answers true when
// `fd` is ready.
bool waitFd(int fd, bool forWrite = false, int timeoutMs = -1);

// A descriptor that the waits of the calling thread watch beside stopFd() (-1: none): a helper
// thread blocked in a read is woken this way when the run ends for another reason than a stop.
void setThreadWakeFd(int fd);

// Threads started while this object lives do not receive SIGINT and SIGTERM, so that the
// signals reach the main thread (library threads call no handler of ours mid-way).
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    unsigned long saved_[128 / sizeof(unsigned long)];
};

// A directory of the run's own (mode 0700), made in $TMPDIR or /tmp, removed with everything
// in it when the object goes away and also by a second SIGINT that ends the process at once.
// One at a time.
class PrivateDir {
public:
    PrivateDir();
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace pt::host
