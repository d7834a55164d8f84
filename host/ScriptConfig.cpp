/*
 * Builds the INI text that the plug-in's settings store reads for a script run, and writes it to a
 * new file. languageOfFile maps a file extension to a language index in the order of kLanguages.
 * stringListText gives every line a CR LF ending, and scriptIniText puts the stored form of that
 * text under a Common section with Script and Language keys. writeWholeFile creates the file
 * exclusively and deletes it again if a write fails.
 */
#include "ScriptConfig.h"

#include "settings/TWregistry.h"
#include "value/TextUtil.h"

#include "Sources.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace pt::host {

std::optional<int> languageIndex(std::string_view name) {
    // The bound 4 is the number of entries in kLanguages.
    for (int i = 0; i < 4; ++i)
        if (name == kLanguages[i]) return i;
    return std::nullopt;
}

std::optional<int> languageOfFile(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash is part of a directory name, so "dir.d/script" has no extension
    // and gives nullopt.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    // The extension is compared in lower case, so "RUN.PAS" gives 0.
    const std::string ext = pt::LowerCaseAscii(path.substr(dot + 1));
    if (ext == "pas") return 0;
    if (ext == "cpp") return 1;
    if (ext == "js") return 2;
    if (ext == "vb") return 3;
    return std::nullopt;
}

std::string stringListText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Only a CR right before the LF is dropped, so "a\r\nb" and "a\nb" both give "a\r\nb\r\n".
        // A final LF adds no empty line, and empty text gives an empty string.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.append(line);
        out.append("\r\n");
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string scriptIniText(std::string_view scriptFileText, int language,
                          std::string_view sectionPrefix) {
    // A prefix of "X\\Y" gives the header "[X.Y.Common]".
    std::string section = sectionPrefix.empty() ? "Common" : std::string(sectionPrefix) + ".Common";
    // The settings store turns every "\" of a section name into ".".
    for (char& c : section)
        if (c == '\\') c = '.';
    std::string out = "[" + section + "]\r\n";
    out += "Script=" + pt::EncodeStoredText(stringListText(scriptFileText)) + "\r\n";
    out += "Language=" + std::to_string(language) + "\r\n\r\n";
    return out;
}

void writeWholeFile(const std::string& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw IoError("cannot create " + path + ": " + std::strerror(errno));
    const char* p = content.data();
    size_t n = content.size();
    while (n) {
        ssize_t w = ::write(fd, p, n);
        // A write interrupted by a signal is retried.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int e = errno;
            close(fd);
            // A failed write removes the partial file, so no half-written configuration is left
            // behind.
            unlink(path.c_str());
            throw IoError("cannot write " + path + ": " + std::strerror(e));
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    if (close(fd) != 0) throw IoError("cannot write " + path + ": " + std::strerror(errno));
}

} // namespace pt::host
