#include "Configure.h"

#include "Console.h"
#include "PluginHost.h"
#include "RunCommand.h"
#include "Sources.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pt::host {

int configureCommand(const std::string& config, const std::string& section,
                     const std::string& plugin, const std::string& uiLanguage) {
    // A new file is a configuration never stored: the dialog opens as designed.
    const int fd = open(config.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw IoError("cannot write " + config + ": " + std::strerror(errno));
    close(fd);

    PluginLibrary lib(plugin.empty() ? PluginLibrary::defaultPath() : plugin);
    // "Not accepted" is also the answer when no dialog can be shown; the plug-in's warning
    // line tells the two apart.
    std::atomic<bool> notShown{false};
    PluginSession session(
        lib, [](const void*, size_t) { return false; },
        [&notShown](const std::string&, const std::string& line) {
            if (line.find("options dialog cannot be shown") != std::string::npos)
                notShown = true;
            Console::err().line(line);
        },
        [](const std::string&) {});
    PluginSession::LoadOptions load;
    load.iniFile = config;
    load.sectionPrefix = section;
    load.uiLanguage = uiLanguage; // "LANGUAGE": the dialog opens in it
    if (int r = session.load(load); r != 0)
        throw IoError("the plug-in refused LOAD (result " + std::to_string(r) + ")");
    const int status = session.showOptionsDialog();
    session.close();
    switch (status) {
    case 1: return kOk;
    case 0: return notShown ? kIo : kPartial;
    default:
        throw IoError("the plug-in did not show its options dialog (status " +
                      std::to_string(status) + ")");
    }
}

} // namespace pt::host
