// Library module FS_File: the one "Files" function, ExecuteFile, which opens a document with its
// default application (xdg-open) or starts a program. It has a handler of its own (empty
// arguments, result kinds) and starts everything through posix_spawn: no text of the script is
// ever read by a shell. Return codes: docs/library.md.
#pragma once

#include "script/library/fs_library.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pt::FS_File {

inline constexpr const char* kCategory = "Files";

class TF : public TfsLibraryModule {
public:
    explicit TF(TfsScript* script);
};

// The module's name, category and functions in registration order.
const TfsLibraryModuleInfo& Info();

// Results of ExecuteFile: above 32 success, else the reason.
inline constexpr uint32_t kExecuteStarted = 42;
inline constexpr uint32_t kExecuteOutOfResources = 0; // any other failure of the system
inline constexpr uint32_t kExecuteFileNotFound = 2;
inline constexpr uint32_t kExecutePathNotFound = 3;
inline constexpr uint32_t kExecuteAccessDenied = 5;
inline constexpr uint32_t kExecuteOutOfMemory = 8;
inline constexpr uint32_t kExecuteBadFormat = 11;     // executable the system cannot run
inline constexpr uint32_t kExecuteNoAssociation = 31; // no xdg-open to open a document

// Starts File (a program: run directly with Parameters; anything else: handed to xdg-open) in
// Directory (the current one when empty). ShowCommand is accepted and ignored: the started
// program decides about its windows. Does not wait for the program.
uint32_t ExecuteFile(std::string_view file, std::string_view parameters, std::string_view directory,
                     int32_t showCommand);

// The arguments a parameter text gives a program: blanks and tabs separate them, double quotes
// group a part holding blanks (the quotes are removed, "" inside quotes is one quote); nothing
// else has a meaning.
std::vector<std::string> SplitParameters(std::string_view parameters);

} // namespace pt::FS_File
