#include "Mqtt.h"

#include "Console.h"
#include "Signals.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace pt::host {

using Clock = std::chrono::steady_clock;

bool isMqttLocation(const std::string& location) {
    return location.rfind("mqtt://", 0) == 0 || location.rfind("mqtts://", 0) == 0;
}

// "forever" gives -1, which the connect loops read as no time limit; "2.5" gives 2.5 seconds.
double parseRetry(const std::string& text) {
    if (text == "forever") return -1;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Rejects empty text, trailing characters ("5s"), overflow (errno), negatives, NaN (which
    // fails v >= 0) and anything above 1e9 seconds, including "inf".
    if (text.empty() || errno || *end || !(v >= 0) || v > 1e9)
        throw std::invalid_argument("--retry: expected a number of seconds or forever, not '" +
                                    text + "'");
    return v;
}

namespace {

// The port starts at 1883 and parseUrl switches it to 8883 for mqtts; perPacket and retain can
// only be set when publishing.
struct MqttUrl {
    bool tls = false;
    std::string host, user, password, topic, clientId, cafile;
    int port = 1883;
    int qos = 0;
    bool perPacket = false, retain = false;
    std::string display; // the location without credentials, for messages
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes into raw bytes, so "%41" gives "A"; the decoded bytes, including "%00", are
// not checked further.
std::string percentDecode(std::string_view s, const std::string& location) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // Needs two characters after the '%', so "%4" at the end gives h = -1 and throws.
        int h = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        int l = h >= 0 ? hexDigit(s[i + 2]) : -1;
        if (l < 0) throw std::invalid_argument("malformed %-escape in '" + location + "'");
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
    }
    return out;
}

MqttUrl parseUrl(const std::string& location, bool subscribe) {
    MqttUrl u;
    auto bad = [&](const std::string& why) {
        return std::invalid_argument("malformed MQTT location '" + location + "': " + why);
    };
    std::string_view rest = location;
    if (rest.rfind("mqtts://", 0) == 0) {
        u.tls = true;
        u.port = 8883;
        rest.remove_prefix(8);
    } else {
        rest.remove_prefix(7);
    }
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) throw bad("expected mqtt://HOST[:PORT]/TOPIC");
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash + 1);
    // Splits at the last '@', so in "a@b:c@host" the credentials are "a@b:c" and the host part is
    // "host".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view cred = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        // The first ':' separates user from password, so a password may contain ':' but a user
        // name needs it escaped as %3A.
        size_t colon = cred.find(':');
        u.user = percentDecode(cred.substr(0, colon), location);
        if (colon != std::string_view::npos)
            u.password = percentDecode(cred.substr(colon + 1), location);
    }
    std::string_view hostPart = authority;
    // A bracketed IPv6 literal: "[::1]:1884" gives host "::1" and leaves ":1884" for the port.
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) throw bad("unclosed [");
        hostPart = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority[0] != ':') throw bad("expected :PORT after ]");
    } else {
        // Without brackets the last ':' starts the port, so "host:1884" gives host "host"; without
        // any ':' the whole authority is the host.
        size_t colon = authority.rfind(':');
        hostPart = authority.substr(0, colon);
        authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (!authority.empty()) {
        std::string_view p = authority.substr(1);
        // At most five digits keeps stoi from overflowing; "99999" passes this test and then fails
        // the range check.
        if (p.empty() || p.size() > 5 ||
            p.find_first_not_of("0123456789") != std::string_view::npos)
            throw bad("the port is not a number");
        u.port = std::stoi(std::string(p));
        if (u.port < 1 || u.port > 65535) throw bad("the port is out of range");
    }
    u.host = std::string(hostPart);
    if (u.host.empty()) throw bad("no host");
    size_t q = path.find('?');
    std::string_view options;
    if (q != std::string_view::npos) {
        options = path.substr(q + 1);
        path = path.substr(0, q);
    }
    u.topic = std::string(path);
    if (u.topic.empty()) throw bad("no topic");
    // The topic must be valid UTF-8 and, by role, a valid subscription filter or a topic with no
    // wildcards.
    if (mosquitto_validate_utf8(u.topic.data(), static_cast<int>(u.topic.size())) !=
        MOSQ_ERR_SUCCESS)
        throw bad("the topic is not valid UTF-8");
    if ((subscribe ? mosquitto_sub_topic_check(u.topic.c_str())
                   : mosquitto_pub_topic_check(u.topic.c_str())) != MOSQ_ERR_SUCCESS)
        throw bad(subscribe ? "not a valid subscription (+ and # stand for whole levels)"
                            : "a topic to publish to has no + or #");
    // Options are '&'-separated "key=value" pairs with only the value percent-decoded; a repeated
    // key keeps its last value, and any unknown key, bad value or publish-only key on a
    // subscription throws.
    while (!options.empty()) {
        size_t amp = options.find('&');
        std::string_view opt = options.substr(0, amp);
        options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
        size_t eq = opt.find('=');
        std::string key(opt.substr(0, eq));
        std::string value = eq == std::string_view::npos
                                ? std::string()
                                : percentDecode(opt.substr(eq + 1), location);
        if (key == "qos" && (value == "0" || value == "1" || value == "2")) {
            u.qos = value[0] - '0';
        } else if (key == "client" && !value.empty() && value.size() <= 65535) {
            u.clientId = value;
        } else if (key == "per" && (value == "row" || value == "packet") && !subscribe) {
            u.perPacket = value == "packet";
        } else if (key == "retain" && (value == "0" || value == "1") && !subscribe) {
            u.retain = value == "1";
        } else if (key == "cafile" && !value.empty()) {
            u.cafile = value;
        } else {
            throw bad("unknown option '" + std::string(opt) +
                      "' (options: qos=0|1|2, client=ID, cafile=PATH" +
                      (subscribe ? ")" : ", per=row|packet, retain=0|1)"));
        }
    }
    // The environment supplies credentials only when the location names no user, and its password
    // only when the location gave none.
    if (u.user.empty()) {
        if (const char* e = std::getenv("PIPETASK_MQTT_USER")) u.user = e;
        if (const char* e = std::getenv("PIPETASK_MQTT_PASSWORD"); e && u.password.empty())
            u.password = e;
    }
    // The display text brackets a host containing ':' and leaves out credentials and options, so
    // it can appear in messages.
    std::string h = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
    u.display = std::string(u.tls ? "mqtts://" : "mqtt://") + h + ":" + std::to_string(u.port) +
                "/" + u.topic;
    return u;
}

// The static local is initialised once, even with several threads, so the library is set up once
// and cleaned up at exit.
void libInit() {
    static const bool done = [] {
        mosquitto_lib_init();
        std::atexit([] { mosquitto_lib_cleanup(); });
        return true;
    }();
    (void)done;
}

// MOSQ_ERR_ERRNO means the reason is in errno, so this must be called before anything else can
// change errno.
std::string errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// Back-off between connection attempts: 0.1 s, doubling, at most 5 s.
struct Backoff {
    int ms = 100;
    // Waits; false when a stop was requested meanwhile.
    bool wait() {
        // The wait is on the stop descriptor, so a stop request cuts it short; successive waits
        // are 100, 200, 400, 800, 1600, 3200 ms and then 5000 ms each.
        bool ok = !stopRequested() && !waitFd(stopFd(), false, ms);
        ms = std::min(ms * 2, 5000);
        return ok && !stopRequested();
    }
};

// One libmosquitto client with the settings of a location. The connection result of the last
// attempt (CONNACK) is kept for the waiting side.
class Client {
public:
    Client(const MqttUrl& u, const char* role) : url_(u) {
        libInit();
        // A fixed client id keeps the broker's session (subscriptions and queued messages)
        // across reconnects; without one each connection starts clean.
        m_ = mosquitto_new(u.clientId.empty() ? nullptr : u.clientId.c_str(), u.clientId.empty(),
                           this);
        if (!m_) throw IoError(std::string("cannot create an MQTT client for ") + role);
        // Without Nagle's delay small messages leave at once instead of being gathered.
        mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
        // A nonzero result from mosquitto_username_pw_set is a failure.
        if (!u.user.empty() &&
            mosquitto_username_pw_set(m_, u.user.c_str(),
                                      u.password.empty() ? nullptr : u.password.c_str()))
            throw IoError("cannot use the MQTT user name of " + u.display);
        if (u.tls) {
            // Without a cafile option the operating system's certificate store is trusted; with
            // one, only the certificates of that file.
            int rc = u.cafile.empty() ? mosquitto_int_option(m_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                      : mosquitto_tls_set(m_, u.cafile.c_str(), nullptr, nullptr,
                                                          nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                throw IoError("cannot set up TLS for " + u.display + ": " + errorText(rc));
        }
        // The callback cannot capture, so the Client pointer given to mosquitto_new comes back as
        // `self`; derived classes cast it to Client* first because Client is a private base.
        mosquitto_connect_callback_set(
            m_, [](mosquitto*, void* self, int rc) { static_cast<Client*>(self)->connected(rc); });
    }
    virtual ~Client() {
        if (m_) mosquitto_destroy(m_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

protected:
    virtual void onConnected() {}
    // Records the CONNACK code under mu_ (0 accepted, above 0 a refusal), runs onConnected outside
    // the lock and wakes every waiter.
    void connected(int rc) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            connack_ = rc;
            if (rc == 0) up_ = true;
        }
        if (rc == 0) onConnected();
        cv_.notify_all();
    }
    // A refusal that retrying cannot mend (credentials, protocol): one clear line, exit 3.
    [[noreturn]] void refused(int rc) {
        throw IoError("the MQTT broker at " + url_.display +
                      " refused the connection: " + mosquitto_connack_string(rc));
    }
    // Opens the TCP connection, retrying until the --retry time is over. Answers false when a
    // stop was requested.
    bool connectWithRetry(const MqttSettings& s, bool first) {
        // The first call uses mosquitto_connect with a 30 s keepalive, later ones
        // mosquitto_reconnect with the same settings; only a first connect gives up at the --retry
        // time, so a retry of 0 throws at the first failure, without the suffix.
        auto start = Clock::now();
        Backoff backoff;
        bool told = false;
        for (;;) {
            int rc = first ? mosquitto_connect(m_, url_.host.c_str(), url_.port, 30)
                           : mosquitto_reconnect(m_);
            if (rc == MOSQ_ERR_SUCCESS) return true;
            std::string why = errorText(rc);
            double waited = std::chrono::duration<double>(Clock::now() - start).count();
            if (first && s.retrySeconds >= 0 && waited >= s.retrySeconds)
                throw IoError("cannot connect to " + url_.display + ": " + why +
                              (s.retrySeconds > 0 ? " (gave up after the --retry time)" : ""));
            // The warning is printed once per call, not once per attempt.
            if (!told) {
                Console::err().line("warning: cannot connect to " + url_.display + ": " + why +
                                    "; retrying");
                told = true;
            }
            if (!backoff.wait()) return false;
        }
    }

    MqttUrl url_;
    mosquitto* m_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    int connack_ = -1; // -1 while no answer
    bool up_ = false;
};

// ---- input -------------------------------------------------------------------------------

// The messages of one subscription. The loop of the client runs on the reading thread, in
// threaded mode so that acknowledgements queued while messages are read go out only at the
// next write, and the next write happens only after the run loop flushed the rows of the
// messages handed out (beforeRead_).
class MqttInput final : public LineInput, private Client {
public:
    // Each received message is copied into queue_ by the message callback while pump runs.
    MqttInput(const MqttUrl& u, const MqttSettings& s) : Client(u, "input"), settings_(s) {
        mosquitto_threaded_set(m_, true);
        mosquitto_message_callback_set(
            m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
                static_cast<MqttInput*>(static_cast<Client*>(self))->message(msg);
            });
        // subscribed_ stays 0 until the broker answers the subscription.
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int n, const int* q) {
            // 0x80 in the granted list: the broker refused the subscription.
            static_cast<MqttInput*>(static_cast<Client*>(self))->subscribed_ =
                n > 0 && q[0] != 0x80 ? 1 : -1;
        });
        // A stop request during the connect leaves the object without a subscription; next() then
        // answers End, because it checks for a stop first.
        if (!connectWithRetry(s, true)) return;
        // Wait for the broker's answer, with the same patience for a broker that accepts the
        // connection but does not answer.
        auto start = Clock::now();
        // Pumps until the broker accepted the connection and answered the subscription; pump
        // answers false both on a lost connection and on a refusal (connack_ above 0).
        while ((!up_ || subscribed_ == 0) && !stopRequested()) {
            if (subscribed_ < 0)
                throw IoError("the MQTT broker at " + url_.display + " refused the subscription");
            if (!pump(200)) {
                if (connack_ > 0) refused(connack_);
                double waited = std::chrono::duration<double>(Clock::now() - start).count();
                if (s.retrySeconds >= 0 && waited >= s.retrySeconds)
                    throw IoError("cannot connect to " + url_.display + ": " +
                                  (lastError_ ? errorText(lastError_)
                                              : std::string("the broker does not answer")));
                // A fresh Backoff each time, so these reconnects are always 200 ms apart.
                Backoff b;
                b.ms = 200;
                if (!b.wait() || !connectWithRetry(s, false)) return;
            }
        }
        if (up_) Console::err().line("info: subscribed to " + url_.display);
    }

    // Each message counts as one line, and one over maxMessage is still counted in count_ and
    // bytes_ before TooLong is answered.
    Status next(std::string_view& line) override {
        while (queue_.empty()) {
            if (stopRequested()) return Status::End;
            // The rows of every message handed out are written before any is acknowledged.
            if (beforeRead_) beforeRead_();
            // New messages arrive in queue_ through the callback during pump.
            if (!pump(500)) reconnect();
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        ++count_;
        bytes_ += current_.size();
        if (current_.size() > settings_.maxMessage) return Status::TooLong;
        std::string_view v = current_;
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
        line = v;
        return Status::Line;
    }
    uint64_t lineNumber() const override { return count_; }
    uint64_t bytesRead() const override { return bytes_; }
    std::string position(std::string_view name, uint64_t n) const override {
        (void)name;
        return url_.display + " message " + std::to_string(n);
    }

private:
    // Runs on every accepted connection, reconnects included, so the subscription is made again
    // even when the broker kept no session.
    void onConnected() override {
        int rc = mosquitto_subscribe(m_, nullptr, url_.topic.c_str(), url_.qos);
        if (rc != MOSQ_ERR_SUCCESS)
            Console::err().line("warning: cannot subscribe to " + url_.display + ": " +
                                errorText(rc));
    }
    // A negative payload length is taken as 0.
    void message(const mosquitto_message* msg) {
        queue_.emplace_back(static_cast<const char*>(msg->payload),
                            static_cast<size_t>(std::max(0, msg->payloadlen)));
    }
    // One round of the client's loop: waits up to `ms` for the connection or a stop request,
    // reads, writes what is queued. False when the connection is lost.
    bool pump(int ms) {
        int sock = mosquitto_socket(m_);
        if (sock < 0) return false;
        if (mosquitto_want_write(m_)) {
            int rc = mosquitto_loop_write(m_, 1);
            if (rc != MOSQ_ERR_SUCCESS) return lost(rc);
        }
        struct pollfd p[2] = {
            {sock, static_cast<short>(POLLIN | (mosquitto_want_write(m_) ? POLLOUT : 0)), 0},
            {stopFd(), POLLIN, 0}};
        int r = poll(p, 2, ms);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            int rc = mosquitto_loop_read(m_, 1);
            if (rc != MOSQ_ERR_SUCCESS) return lost(rc);
        }
        if (r > 0 && (p[0].revents & POLLOUT)) {
            int rc = mosquitto_loop_write(m_, 1);
            if (rc != MOSQ_ERR_SUCCESS) return lost(rc);
        }
        return mosquitto_loop_misc(m_) == MOSQ_ERR_SUCCESS && connack_ <= 0;
    }
    bool lost(int rc) {
        lastError_ = rc;
        return false;
    }
    // The broker went away: retry with back-off until it is back (or a stop is requested).
    // Messages handed out but not acknowledged come again when the session was kept.
    void reconnect() {
        if (stopRequested()) return;
        if (connack_ > 0) refused(connack_);
        Console::err().line("warning: lost the connection to " + url_.display + "; reconnecting");
        up_ = false;
        connack_ = -1;
        Backoff b;
        for (;;) {
            if (!b.wait()) return;
            if (mosquitto_reconnect(m_) != MOSQ_ERR_SUCCESS) continue;
            for (int i = 0; i < 50 && !up_ && connack_ < 0 && !stopRequested(); ++i)
                if (!pump(100)) break;
            if (connack_ > 0) refused(connack_);
            if (up_) break;
        }
        Console::err().line("info: reconnected to " + url_.display);
    }

    MqttSettings settings_;
    // 0 until the broker answers the subscription.
    int subscribed_ = 0; // 1 when the broker granted the subscription, -1 when it refused
    int lastError_ = 0;  // how the connection was last lost (a TLS failure, a reset)
    std::deque<std::string> queue_;
    // Holds the message whose view next() last returned.
    std::string current_;
    uint64_t count_ = 0, bytes_ = 0;
};

// ---- output ------------------------------------------------------------------------------

// Publishes messages from any thread; the client's own thread keeps the connection and
// reconnects with back-off. QoS 1 and 2 messages published while the broker is away wait in
// the client and go out after the reconnect; close() waits until the broker confirmed them.
class Publisher : private Client {
public:
    Publisher(const MqttUrl& u, const MqttSettings& s, const char* role) : Client(u, role) {
        // Each publish the library reports done lowers the count that publish and drain wait on.
        mosquitto_publish_callback_set(m_, [](mosquitto*, void* self, int) {
            static_cast<Publisher*>(static_cast<Client*>(self))->delivered();
        });
        mosquitto_disconnect_callback_set(m_, [](mosquitto*, void* self, int) {
            auto* p = static_cast<Publisher*>(static_cast<Client*>(self));
            std::lock_guard<std::mutex> lock(p->mu_);
            p->up_ = false;
        });
        // At most 100 QoS 1 and 2 messages are in flight at once.
        mosquitto_max_inflight_messages_set(m_, 100);
        // The library thread's own reconnects wait 1 s, growing exponentially to 5 s.
        mosquitto_reconnect_delay_set(m_, 1, 5, true);
        if (!connectWithRetry(s, true)) return;
        {
            // The library thread is started while these signals are blocked, so it inherits a mask
            // without them.
            StopSignalsBlocked blocked; // the client's thread must not take SIGINT/SIGTERM
            int rc = mosquitto_loop_start(m_);
            if (rc != MOSQ_ERR_SUCCESS)
                throw IoError("cannot start the MQTT client for " + url_.display + ": " +
                              errorText(rc));
            started_ = true;
        }
        std::unique_lock<std::mutex> lock(mu_);
        // The --retry time plus 5 s for the CONNACK, so a retry of 10 waits up to 15 s; "forever"
        // waits 1e9 s.
        auto deadline = Clock::now() + std::chrono::duration<double>(
                                           s.retrySeconds >= 0 ? s.retrySeconds + 5 : 1e9);
        while (!up_ && connack_ <= 0 && !stopRequested() && Clock::now() < deadline)
            cv_.wait_for(lock, std::chrono::milliseconds(100));
        // A destructor does not run when its constructor throws, so the thread is stopped here
        // before the exception.
        if (connack_ > 0) {
            int rc = connack_;
            lock.unlock();
            stop();
            refused(rc);
        }
        if (!up_ && !stopRequested()) {
            lock.unlock();
            stop();
            throw IoError("cannot connect to " + url_.display + ": the broker does not answer");
        }
    }
    ~Publisher() override { stop(); }

    const std::string& display() const { return url_.display; }

    // Throws IoError when the broker refuses the message for good.
    bool publish(const char* data, size_t n) {
        {
            // Bounded memory: at most this many messages wait for the broker.
            std::unique_lock<std::mutex> lock(mu_);
            while (pending_ >= kMaxPending && !stopRequested())
                cv_.wait_for(lock, std::chrono::milliseconds(100));
            ++pending_;
        }
        for (;;) {
            int rc = mosquitto_publish(m_, nullptr, url_.topic.c_str(), static_cast<int>(n), data,
                                       url_.qos, url_.retain);
            if (rc == MOSQ_ERR_SUCCESS) return true;
            // Without a connection it retries every 100 ms; connected() wakes the wait early
            // through cv_.
            if ((rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) && !stopRequested()) {
                // A QoS 0 message cannot wait in the client: wait for the connection.
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait_for(lock, std::chrono::milliseconds(100));
                continue;
            }
            // On any other failure the count is undone; size errors throw, and the rest answer
            // false.
            delivered();
            if (rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_OVERSIZE_PACKET)
                throw IoError("cannot publish to " + url_.display + ": " + errorText(rc));
            return false;
        }
    }

    // Waits until the broker confirmed every message (QoS 1, 2) or took it (QoS 0); a stop
    // request ends the wait. Answers the number of messages left undelivered.
    uint64_t drain() {
        std::unique_lock<std::mutex> lock(mu_);
        while (pending_ > 0 && !stopRequested() && started_)
            cv_.wait_for(lock, std::chrono::milliseconds(100));
        return pending_;
    }

private:
    static constexpr uint64_t kMaxPending = 20000;

    void delivered() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            // The guard keeps pending_ from going below zero.
            if (pending_) --pending_;
        }
        cv_.notify_all();
    }
    // started_ makes this callable more than once; disconnect comes first so that loop_stop,
    // called without forcing, can end the thread.
    void stop() {
        if (!started_) return;
        started_ = false;
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
    }

    uint64_t pending_ = 0;
    bool started_ = false;
};

class MqttOutput final : public ByteSink {
public:
    // For jsonl output a packet of several rows becomes a JSON array "[r1,r2]"; other formats join
    // rows with '\n', and a single row is sent as it is.
    MqttOutput(const MqttUrl& u, Format f, const MqttSettings& s)
        : ByteSink(u.display), pub_(u, s, "output"), perPacket_(u.perPacket),
          jsonArray_(f == Format::Jsonl) {}
    // Errors from close are swallowed here, since a destructor must not throw.
    ~MqttOutput() override {
        try {
            close();
        } catch (...) {
        }
    }
    // Bytes after the last newline wait in partial_ for the next write: write("a\nb") publishes
    // row "a" and keeps "b".
    void write(const char* data, size_t n) override {
        partial_.append(data, n);
        size_t start = 0;
        for (;;) {
            size_t nl = partial_.find('\n', start);
            if (nl == std::string::npos) break;
            row(std::string_view(partial_).substr(start, nl - start));
            start = nl + 1;
        }
        partial_.erase(0, start);
    }
    // Nothing to flush: rows leave as they are completed, packets at endPacket.
    void flush() override {}
    bool groupsPackets() const override { return perPacket_; }
    void endPacket() override {
        // An empty packet publishes nothing.
        if (rows_ == 0) return;
        if (jsonArray_ && rows_ > 1) packet_ = "[" + packet_ + "]";
        pub_.publish(packet_.data(), packet_.size());
        packet_.clear();
        rows_ = 0;
    }
    // closed_ makes a second call do nothing; the last packet is sent before drain waits for the
    // broker's confirmations.
    void close() override {
        if (closed_) return;
        closed_ = true;
        if (perPacket_) endPacket();
        uint64_t left = pub_.drain();
        if (left)
            Console::err().line("warning: " + std::to_string(left) +
                                " messages were not confirmed by " + pub_.display());
    }

private:
    void row(std::string_view line) {
        if (!perPacket_) {
            pub_.publish(line.data(), line.size());
            return;
        }
        // The first row of a packet gets no separator; later ones get ',' for a JSON array or '\n'
        // otherwise.
        if (rows_++) packet_.push_back(jsonArray_ ? ',' : '\n');
        packet_.append(line);
    }

    Publisher pub_;
    bool perPacket_, jsonArray_;
    std::string partial_, packet_;
    size_t rows_ = 0;
    bool closed_ = false;
};

class MqttReply final : public ReplyTarget {
public:
    MqttReply(const MqttUrl& u, const MqttSettings& s) : pub_(u, s, "replies") {}
    ~MqttReply() override { pub_.drain(); }
    // Publish errors, including the ones publish throws for oversized messages, reach the caller
    // as false.
    bool write(const void* data, size_t n) override {
        try {
            return pub_.publish(static_cast<const char*>(data), n);
        } catch (const IoError&) {
            return false;
        }
    }

private:
    Publisher pub_;
};

} // namespace

// The location is parsed as a subscription, so + and # are allowed and per and retain are
// rejected.
std::unique_ptr<LineInput> openMqttInput(const std::string& location, const MqttSettings& s) {
    return std::make_unique<MqttInput>(parseUrl(location, true), s);
}

std::unique_ptr<ByteSink> openMqttOutput(const std::string& location, Format format,
                                         const MqttSettings& s) {
    return std::make_unique<MqttOutput>(parseUrl(location, false), format, s);
}

std::unique_ptr<ReplyTarget> openMqttReply(const std::string& location, const MqttSettings& s) {
    return std::make_unique<MqttReply>(parseUrl(location, false), s);
}

} // namespace pt::host
