#include "Mqtt.h"

namespace pt::host {

bool isMqttLocation(const std::string& location) {
    return location.rfind("mqtt://", 0) == 0 || location.rfind("mqtts://", 0) == 0;
}

double parseRetry(const std::string& text) {
    if (text == "forever") return -1;
    throw std::invalid_argument("--retry: not done");
}

std::unique_ptr<LineInput> openMqttInput(const std::string&, const MqttSettings&) {
    throw IoError("mqtt: not yet");
}
std::unique_ptr<ByteSink> openMqttOutput(const std::string&, Format, const MqttSettings&) {
    throw IoError("mqtt: not yet");
}
std::unique_ptr<ReplyTarget> openMqttReply(const std::string&, const MqttSettings&) {
    throw IoError("mqtt: not yet");
}

} // namespace pt::host
