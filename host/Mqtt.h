// MQTT through libmosquitto: a message source (each message is one packet in the input
// format), a message output (one message per row, or per packet with ?per=packet), and a
// reply target (each SendString/SendData/SendByte call is one message).
//
// Locations: mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC[?OPTIONS] and mqtts:// for TLS.
// Options: qos=0|1|2, client=ID (a fixed client id also keeps the broker session across
// reconnects: messages published meanwhile are delivered after the reconnect), per=row|packet
// (output), cafile=PATH (mqtts), retain=1 (output). User and password come from the URL,
// else from $PIPETASK_MQTT_USER and $PIPETASK_MQTT_PASSWORD.
//
// Delivery: a message source acknowledges a QoS 1 or 2 message only after the rows of its
// packet were written to the output, so a broker restart or a lost connection never loses
// one (at least once: a message whose acknowledgement was lost comes again). The connection is
// retried with back-off (0.1 s doubling to 5 s); a broker that cannot be reached at start
// ends the run after the --retry time (default 30 s; "forever" never gives up).
#pragma once

#include "Formats.h"
#include "LineReader.h"
#include "Sources.h"

#include <memory>
#include <string>

namespace pt::host {

bool isMqttLocation(const std::string& location);

struct MqttSettings {
    double retrySeconds = 30; // < 0: forever
    size_t maxMessage = 1 << 20;
};

// Parses a --retry value: seconds, or "forever". Throws std::invalid_argument.
double parseRetry(const std::string& text);

// Connects and subscribes (throws IoError when the broker cannot be reached in time or refuses
// the credentials; std::invalid_argument for a malformed location).
std::unique_ptr<LineInput> openMqttInput(const std::string& location, const MqttSettings& s);
std::unique_ptr<ByteSink> openMqttOutput(const std::string& location, Format format,
                                         const MqttSettings& s);
std::unique_ptr<ReplyTarget> openMqttReply(const std::string& location, const MqttSettings& s);

} // namespace pt::host
