// `pipetask configure --config FILE.ini [--section PREFIX]`: the plug-in's options dialog over
// a stored configuration, shown through the ShowOptionsDialog export as any host shows it.
#pragma once

#include <string>

namespace pt::host {

// Answers the exit code: 0 accepted (the file holds the new script and language), 4 cancelled,
// 3 the dialog could not be shown (the plug-in's log line on standard error says why).
int configureCommand(const std::string& config, const std::string& section,
                     const std::string& plugin, const std::string& uiLanguage = {});

} // namespace pt::host
