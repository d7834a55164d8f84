// A process killed (SIGKILL) at any moment of saving its configuration leaves the file as it
// was before that save or as the save made it, never a torn one: a child saves the
// configuration over and over, each save with a new generation number in every line of a
// script large enough to take a while to write, and is killed after a random delay. After each
// kill the stored configuration must load with every line of one generation.
#include <gtest/gtest.h>

#include "processing/CfgOptionsProxy.h"
#include "support/TempFolder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace pt {
namespace {

constexpr int kLines = 400;

void FillGeneration(TDataSourceCfg& cfg, int generation) {
    TStringList& lines = cfg.edtExpr_Lines();
    lines.Clear();
    const std::string g = std::to_string(generation);
    for (int i = 0; i < kLines; ++i)
        lines.Add("SetVariable('line" + std::to_string(i) + "', " + g + "); // " +
                  std::string(40, 'x') + " " + g);
    cfg.Top = generation;
}

// The generation every line of the loaded script carries, or -1 when the lines disagree or
// are not all there.
int LoadedGeneration(TModuleSettings& settings) {
    TDataSourceCfg cfg(nullptr, settings);
    cfg.Load();
    const TStringList& lines = cfg.edtExpr_Lines();
    if (lines.Count() != kLines) return -1;
    int generation = -1;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& l = lines[i];
        const size_t comma = l.find("', ");
        const size_t close = l.find(");", comma);
        if (comma == std::string::npos || close == std::string::npos) return -1;
        const int g = std::stoi(l.substr(comma + 3, close - comma - 3));
        if (l.substr(l.rfind(' ') + 1) != std::to_string(g)) return -1;
        if (generation != -1 && g != generation) return -1;
        generation = g;
    }
    return generation;
}

// Saves generation after generation until killed; says on `ready` when it starts.
[[noreturn]] void SaveForever(TModuleSettings& settings, int from, int ready) {
    TDataSourceCfg cfg(nullptr, settings);
    (void)!write(ready, "x", 1);
    for (int g = from;; ++g) {
        FillGeneration(cfg, g);
        cfg.Save();
    }
}

void KillDuringSaves(TModuleSettings& settings, int rounds) {
    {
        TDataSourceCfg first(nullptr, settings);
        FillGeneration(first, 1);
        ASSERT_TRUE(first.Save());
    }
    ASSERT_EQ(LoadedGeneration(settings), 1);
    // Kills fall anywhere within the first few saves of a child, however fast this build
    // saves: the delays are drawn up to three times what one save takes here.
    const auto started = std::chrono::steady_clock::now();
    {
        TDataSourceCfg probe(nullptr, settings);
        FillGeneration(probe, 1);
        ASSERT_TRUE(probe.Save());
    }
    const auto saveMicros =
        std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
    std::mt19937 random(12345);
    int last = 1;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(settings, last + 1, ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (3 * saveMicros)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const int g = LoadedGeneration(settings);
        ASSERT_GE(g, last) << "round " << round << ": a torn or older configuration";
        last = g;
    }
}

TEST(CrashSafety, AKilledSaveLeavesTheOldOrTheNewIniFile) {
    test::TempFolder tmp;
    TModuleSettings settings;
    settings.INIFile = tmp.File("site.ini");
    settings.INISectionPrefix = "P";
    KillDuringSaves(settings, 100);
}

TEST(CrashSafety, AKilledSaveLeavesTheOldOrTheNewRegistryKey) {
    test::TempFolder tmp;
    TModuleSettings settings;
    settings.RegistryPath = "\\Software\\Pipetask\\CrashTest";
    KillDuringSaves(settings, 100);
}

} // namespace
} // namespace pt
