// A minimal host for the benchmarks that drive the real libpipetask.so: loads it with dlopen
// as a host does, loads module objects with a script written into a private INI file, runs
// packets through ProcessData and releases the objects. No host window: the module's log
// lines go nowhere and cost nothing beyond their making.
#pragma once

#include <pipetask/pt_helpers.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace pt::bench {

class TPluginHost {
public:
    TPluginHost() = default;
    TPluginHost(const TPluginHost&) = delete;
    TPluginHost& operator=(const TPluginHost&) = delete;
    ~TPluginHost() {
        // The library stays loaded: module objects of other threads may still be released
        // by static destructors at exit.
        RemoveFiles();
    }

    // Removes the private directory of INI and lock files (also for a run that ends early).
    void RemoveFiles() noexcept {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }

    // Loads the plug-in; false (with Error() saying why) when it cannot be loaded.
    bool Open(const char* path) {
        if (lib_) return true;
        lib_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib_) {
            error_ = dlerror();
            return false;
        }
        command_ = reinterpret_cast<TExecutePluginCommand>(dlsym(lib_, "ExecutePluginCommand"));
        process_ = reinterpret_cast<TProcessData>(dlsym(lib_, "ProcessData"));
        if (!command_ || !process_) {
            error_ = "the plug-in lacks ExecutePluginCommand or ProcessData";
            return false;
        }
        char tmpl[] = "/tmp/pt_bench_XXXXXX";
        if (!mkdtemp(tmpl)) {
            error_ = "cannot create a temporary directory";
            return false;
        }
        dir_ = tmpl;
        // The settings store keeps its inter-process locks under the runtime directory.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        return true;
    }
    const std::string& Error() const noexcept { return error_; }

    // A loaded module object running `script` in language `languageIndex` (0 PascalScript);
    // 0 when "LOAD" failed.
    uint32_t LoadModule(const std::string& script, int languageIndex = 0) {
        const uint32_t id = nextId_++;
        const std::string ini = dir_ + "/cfg" + std::to_string(id) + ".ini";
        std::string encoded;
        for (char c : script) {
            if (c == '\r') continue;
            encoded += c == '\n'  ? std::string("%0d%0a")
                       : c == '+' ? std::string("%2b") // a stored '+' reads back as a blank
                       : c == '%' ? std::string("%25")
                                  : std::string(1, c);
        }
        std::ofstream(ini, std::ios::binary)
            << "[B.Common]\r\nScript=" << encoded << "\r\nLanguage=" << languageIndex << "\r\n";
        PtParamsList* p = pt_list_new(&pt_host_list_class);
        pt_list_add_text(p, "INI-FILE", ini.c_str());
        pt_list_add_text(p, "INISectionPrefix", "B");
        const int32_t r = Command(id, "LOAD", p);
        pt_list_free(p);
        return r == 0 ? id : 0;
    }

    void Release(uint32_t id) {
        PtParamsList* p = pt_list_new(&pt_host_list_class);
        Command(id, "UNLOAD", p);
        pt_list_free(p);
        TPluginCallRec r = Rec(id, nullptr);
        r.ReleaseFlag = PT_RELEASE_FLAG;
        command_(&r);
    }

    // A call record addressing module `id` in the filter role with `packet` as its input.
    // `params` (a host list) must outlive the record's use.
    static TPluginCallRec PacketRec(uint32_t id, PtParamsList* params, PtParamsList* packet) {
        TPluginCallRec r = Rec(id, params);
        r.CallTypes = PT_MT_BIT(mttFilter);
        r.DataKind = PT_DATAKIND_LIST;
        r.Buffer = packet;
        return r;
    }

    // One packet through ProcessData. The output rows (module-owned, valid until the next
    // packet of that object) are returned through `output`, null when there are none.
    int32_t Process(TPluginCallRec& r, PtParamsList* packet, const PtParamsList** output) {
        r.Buffer = packet;
        r.ResultKind = 0;
        r.ResultValue = 0;
        const int32_t result = process_(&r);
        if (output)
            *output = r.ResultKind == PT_RESULTKIND_LIST
                          ? reinterpret_cast<const PtParamsList*>(r.ResultValue)
                          : nullptr;
        return result;
    }

    TProcessData ProcessFn() const noexcept { return process_; }

    static TPluginCallRec Rec(uint32_t id, PtParamsList* params) {
        TPluginCallRec r{};
        r.Signature = PT_CALL_SIGNATURE;
        r.InstanceId = id;
        r.Params = params;
        return r;
    }

private:
    int32_t Command(uint32_t id, const char* command, PtParamsList* p) {
        PtValue v{};
        pt_value_set_text(&v, command, static_cast<uint32_t>(std::strlen(command)));
        pt_list_set_value(p, "COMMAND", 7, &v, 1);
        pt_value_clear(&v);
        TPluginCallRec r = Rec(id, p);
        return command_(&r);
    }

    void* lib_ = nullptr;
    TExecutePluginCommand command_ = nullptr;
    TProcessData process_ = nullptr;
    std::string dir_;
    std::string error_;
    std::atomic<uint32_t> nextId_{1};
};

} // namespace pt::bench
