/*
 * Tests the plug-in object behind the module's exported entry points. A fixture installs a factory
 * so each new instance id gets a TnoxPlugin, configured per test through g_setup. It drives the
 * object through entry::ExecutePluginCommand, ProcessData, GetEvents, GetData, GetLogEx and
 * ShowOptionsDialog using hand-built call records. RecordingWindow stands in for the host window,
 * recording posted and sent messages so tests can check log lines and notifications. The tests
 * cover log delivery and queueing, command locking, settings files, language switching, the
 * two-call hand-over of events and output rows, and finding the host module by handle or name.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include "platform/CrashReporter.h"
#include "platform/ModuleInfo.h"
#include "plugin/noxPluginEntry.h"
#include "plugin/noxPluginModule.h"
#include "plugin/noxPluginRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

using namespace pt;

namespace {

// A host window that handles every message at once, on the caller's thread, or hangs.
struct RecordingWindow {
    // The callbacks receive &w and cast it back to the RecordingWindow, which relies on w being
    // the first member, so keep it first.
    NoxMessageWindow w{};
    std::mutex lock;
    // While set, send answers 0 like a host that does not respond, so the plug-in has to queue its
    // log lines.
    bool hung = false;
    // While set, post answers 0 and records nothing. The plug-in is then expected to send the
    // message instead.
    bool refusePosts = false;
    struct Msg {
        uint32_t msg;
        uintptr_t wParam;
        uintptr_t tag;
        std::string data;
        bool sent;
    };
    // Accepted messages in arrival order; refused ones are never recorded. Guarded by lock, though
    // some tests read it directly once the calls that record have returned.
    std::vector<Msg> msgs;

    RecordingWindow() {
        w.magic = NOX_MESSAGE_WINDOW_MAGIC;
        w.post = [](NoxMessageWindow* self, uint32_t m, uintptr_t wp, intptr_t lp) -> int {
            auto* rw = reinterpret_cast<RecordingWindow*>(self);
            std::lock_guard<std::mutex> g(rw->lock);
            if (rw->refusePosts) return 0;
            rw->Record(m, wp, lp, false);
            return 1;
        };
        // The timeout is ignored, and an accepted send always reports result 1.
        w.send = [](NoxMessageWindow* self, uint32_t m, uintptr_t wp, intptr_t lp, uint32_t,
                    intptr_t* result) -> int {
            auto* rw = reinterpret_cast<RecordingWindow*>(self);
            std::lock_guard<std::mutex> g(rw->lock);
            if (rw->hung) return 0;
            rw->Record(m, wp, lp, true);
            *result = 1;
            return 1;
        };
    }
    // Called with lock held. For PT_WM_COPYDATA the lParam points at a NoxCopyData, whose tag and
    // bytes are copied now, so the record does not depend on the plug-in's buffer after the call.
    void Record(uint32_t m, uintptr_t wp, intptr_t lp, bool sent) {
        Msg r{m, wp, 0, {}, sent};
        if (m == PT_WM_COPYDATA) {
            auto* cd = reinterpret_cast<const NoxCopyData*>(lp);
            r.tag = cd->tag;
            r.data.assign(static_cast<const char*>(cd->data), cd->size);
        }
        msgs.push_back(r);
    }
    // The address of w as a 64-bit number, the form in which LOAD's MessagesProcessorHandle
    // parameter carries the window.
    int64_t Handle() { return static_cast<int64_t>(reinterpret_cast<intptr_t>(&w)); }
    // Collects only single lines sent with the PT_COPYDATA_LOG_LINE tag. Blocks of queued lines
    // carry another tag and are left out.
    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> out;
        for (auto& m : msgs)
            if (m.msg == PT_WM_COPYDATA && m.tag == PT_COPYDATA_LOG_LINE) out.push_back(m.data);
        return out;
    }
    int Count(uint32_t msg) {
        std::lock_guard<std::mutex> g(lock);
        return static_cast<int>(
            std::count_if(msgs.begin(), msgs.end(), [&](auto& m) { return m.msg == msg; }));
    }
};

using ListPtr = std::unique_ptr<TnoxParamsList, TnoxParamsListDeleter>;
// The list is freed through TnoxParamsListDeleter when the pointer goes out of scope.
ListPtr NewList() {
    return ListPtr(TnoxParamsList::Create());
}

// Per-test configuration that the factory applies to every plug-in object it creates, for instance
// to install handlers. TearDown resets it.
std::function<void(TnoxPlugin&)> g_setup;
std::shared_ptr<TnoxPlugin> CreateTestPlugin() {
    auto p = std::make_shared<TnoxPlugin>();
    if (g_setup) g_setup(*p);
    return p;
}

class PluginTest : public ::testing::Test {
protected:
    // Objects created for new instance ids go through CreateTestPlugin and so pick up g_setup.
    void SetUp() override { SetPluginClass(&CreateTestPlugin); }
    // Releases every id the test created, so no object carries into the next test, then removes
    // the factory and g_setup.
    void TearDown() override {
        for (uint32_t id : ids_) Release(id);
        SetPluginClass(nullptr);
        g_setup = nullptr;
    }
    // The counter is static and keeps going across tests from 50001, so a test never meets an
    // object left by another.
    uint32_t NewId() {
        static uint32_t next = 50000;
        ids_.push_back(++next);
        return next;
    }
    // A record with the valid signature, the given id and HostTag 77, all other fields zero. Tests
    // expect 77 back as the wParam of host messages.
    static TPluginCallRec Rec(uint32_t id, PtParamsList* params) {
        TPluginCallRec r{};
        r.Signature = PT_CALL_SIGNATURE;
        r.InstanceId = id;
        r.HostTag = 77;
        r.Params = params;
        return r;
    }
    // A record with ReleaseFlag and no parameters, which drops the instance.
    static void Release(uint32_t id) {
        TPluginCallRec r = Rec(id, nullptr);
        r.ReleaseFlag = PT_RELEASE_FLAG;
        entry::ExecutePluginCommand(&r);
    }
    // Runs a command; `params` (optional) carries the other parameters.
    static int32_t Command(uint32_t id, const char* command, TnoxParamsList* params = nullptr,
                           uint8_t callTypes = 0) {
        // Without a caller's list a temporary one is used. COMMAND is written into whichever list
        // is used, so a caller's list keeps it afterwards.
        ListPtr own;
        if (!params) {
            own = NewList();
            params = own.get();
        }
        params->SetValue("COMMAND", WideValue(command), true);
        TPluginCallRec r = Rec(id, params);
        r.CallTypes = callTypes;
        return entry::ExecutePluginCommand(&r);
    }
    // Finds the object registered for the id. Tests still reach it this way after UNLOAD.
    static std::shared_ptr<TnoxPlugin> Obj(uint32_t id) { return PluginRegistry()->Find(id); }
    // LOAD with a window.
    uint32_t Loaded(RecordingWindow* window = nullptr) {
        // Each call uses a fresh id, and LOAD must answer 0.
        uint32_t id = NewId();
        ListPtr p = NewList();
        if (window) p->Add("MessagesProcessorHandle", Variant(window->Handle()));
        EXPECT_EQ(Command(id, "LOAD", p.get()), 0);
        return id;
    }
    // Reads queued log lines through GetLogEx into a 1 MiB buffer and keeps as many bytes as it
    // returns. An empty result means nothing was queued.
    static std::string PendingLog(uint32_t id) {
        std::string buf(1 << 20, '\0');
        TPluginCallRec r = Rec(id, nullptr);
        r.Buffer = buf.data();
        r.BufferSize = static_cast<int32_t>(buf.size());
        int32_t n = entry::GetLogEx(&r);
        return buf.substr(0, static_cast<size_t>(n));
    }

    std::vector<uint32_t> ids_;
};

} // namespace

// ---- log channel ---------------------------------------------------------------------------

TEST_F(PluginTest, LogLineHasKindByteTitleAndBlankedLineBreaks) {
    // LogLine puts a kind byte and the title "Pipetask. " before the text and turns each CR and LF
    // into a space, so "a\r\nb" becomes "a  b".
    TnoxPlugin p;
    EXPECT_EQ(p.LogLine(PT_LOG_INFO, "a\r\nb"), "\x03Pipetask. a  b");
    EXPECT_EQ(p.LogLine(PT_LOG_ERROR, "x"), "\x01Pipetask. x");
    // With the title cleared, the text follows the kind byte directly.
    p.LogTitle.clear();
    EXPECT_EQ(p.LogLine(PT_LOG_WARNING, "a\nb"), "\x02"
                                                 "a b");
}

TEST(NoxPlugin, IdentityIsPublished) {
    TnoxPlugin p;
    // "msgnodata" finds the MsgNoData field, so property lookup by name does not depend on letter
    // case. Writing through the property changes the field itself.
    const TPropInfo* msg = GetPropInfo(p, "msgnodata");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(GetStrProp(p, *msg), "No data for processing");
    SetStrProp(p, *msg, "Keine Daten");
    EXPECT_EQ(p.MsgNoData, "Keine Daten");
    EXPECT_EQ(GetOrdProp(p, *GetPropInfo(p, "ModuleType")), 0x20);
    EXPECT_EQ(GetFloatProp(p, *GetPropInfo(p, "MinVersion")), 4.0);
    EXPECT_EQ(GetOrdProp(p, *GetPropInfo(p, "IsMultiThreadSupported")), 1);
    EXPECT_EQ(p.ClassName(), "TnoxPlugin");
}

// Every line the hung window refuses is queued and announced with a PT_WM_LOG_WAITING post, 150
// posts in all. The queue keeps only the latest 100 lines, m50 to m149, each ending in CR LF.
TEST_F(PluginTest, HungWindowKeepsTheLast100Lines) {
    RecordingWindow window;
    window.hung = true;
    uint32_t id = Loaded(&window);
    auto obj = Obj(id);
    for (int i = 0; i < 150; ++i) obj->WriteLog(PT_LOG_INFO, "m" + std::to_string(i));
    std::string expected;
    for (int i = 50; i < 150; ++i) expected += "\x03Pipetask. m" + std::to_string(i) + "\r\n";
    EXPECT_EQ(PendingLog(id), expected);
    EXPECT_EQ(PendingLog(id), ""); // handed out: the list is empty
    EXPECT_EQ(window.Count(PT_WM_LOG_WAITING), 150);

    // The window answers again: the next line first delivers what waits, in order.
    obj->WriteLog(PT_LOG_INFO, "late1");
    window.hung = false;
    obj->WriteLog(PT_LOG_WARNING, "now");
    // msgs is read without the lock here, since every call that records has already returned.
    ASSERT_GE(window.msgs.size(), 2u);
    EXPECT_EQ(window.msgs[window.msgs.size() - 2].tag, PT_COPYDATA_LOG_BLOCK);
    EXPECT_EQ(window.msgs[window.msgs.size() - 2].data, "\x03Pipetask. late1\r\n");
    EXPECT_EQ(window.msgs.back().data, "\x02Pipetask. now");
    EXPECT_EQ(window.msgs.back().wParam, 77u); // the HostTag
}

// Without MessagesProcessorHandle, neither WriteLog nor QueueLog keeps anything.
TEST_F(PluginTest, WithoutWindowNothingIsLogged) {
    uint32_t id = Loaded();
    auto obj = Obj(id);
    obj->WriteLog(PT_LOG_ERROR, "lost");
    obj->QueueLog(PT_LOG_ERROR, "lost");
    EXPECT_EQ(PendingLog(id), "");
    EXPECT_EQ(obj->LogLines.Count(), 0u);
}

// NotifyHost tries a post first. When the post is refused, it sends the same message, so exactly
// one message is recorded and it is marked as sent.
TEST_F(PluginTest, RefusedPostsAreSentInstead) {
    RecordingWindow window;
    window.refusePosts = true;
    window.hung = false;
    uint32_t id = Loaded(&window);
    Obj(id)->NotifyHost(PT_WM_EVENTS_WAITING);
    ASSERT_EQ(window.msgs.size(), 1u);
    EXPECT_TRUE(window.msgs[0].sent);
    EXPECT_EQ(window.msgs[0].msg, PT_WM_EVENTS_WAITING);
}

// ---- commands ------------------------------------------------------------------------------

TEST_F(PluginTest, HandlerExceptionsGiveMinus3AndAReport) {
    // Every instance gets a custom-command handler that throws.
    g_setup = [](TnoxPlugin& p) {
        p.OnExecuteCustomCommand = [](TnoxPlugin&, const std::string&, PPluginCallRec, int32_t&) {
            throw std::runtime_error("custom failed");
        };
    };
    std::string reported;
    // The hook receives the report text. The previous hook is put back right after the call so
    // later tests are unaffected.
    auto old = SetExceptionReportHook([&](const std::string& d) { reported = d; });
    RecordingWindow window;
    // A hung window makes the error line land in the queue, where PendingLog can read it.
    window.hung = true;
    uint32_t id = Loaded(&window);
    // BOOM is not a command the object knows, so it reaches OnExecuteCustomCommand, whose
    // exception becomes -3.
    EXPECT_EQ(Command(id, "BOOM"), -3);
    SetExceptionReportHook(old);
    EXPECT_NE(reported.find("Exception class: std::runtime_error"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Message: custom failed"), std::string::npos);
    EXPECT_NE(reported.find("Call stack:"), std::string::npos);
    std::string log = PendingLog(id);
    EXPECT_EQ(log.substr(0, 11), "\x01Pipetask. ");
    EXPECT_NE(log.find("custom failed"), std::string::npos);
}

// Even though OnUnload throws and the command answers -3, the object is marked unloaded and its
// event and output lists are freed.
TEST_F(PluginTest, UnloadCleansUpEvenWhenOnUnloadRaises) {
    g_setup = [](TnoxPlugin& p) {
        p.OnUnload = [](TnoxPlugin&, PPluginCallRec, int32_t&) { throw std::runtime_error("x"); };
    };
    uint32_t id = Loaded();
    EXPECT_NE(Obj(id)->Events(), nullptr);
    EXPECT_EQ(Command(id, "UNLOAD"), -3);
    EXPECT_TRUE(Obj(id)->Unloaded.load());
    EXPECT_EQ(Obj(id)->Events(), nullptr);
    EXPECT_EQ(Obj(id)->OutputRows(), nullptr);
}

// Loading twice raises OnLoad only on the first LOAD. LoadCount counts loads, and only the UNLOAD
// that brings it to 0 marks the object unloaded. A third UNLOAD still answers 0 and leaves the
// count at 0.
TEST_F(PluginTest, LoadRaisesOnLoadOnceAndKeepsParameters) {
    int loads = 0;
    g_setup = [&](TnoxPlugin& p) {
        p.OnLoad = [&](TnoxPlugin&, PPluginCallRec, int32_t& r) {
            ++loads;
            r = 0;
        };
    };
    uint32_t id = NewId();
    ListPtr p = NewList();
    p->Add("RegistryPath", WideValue("Software\\Host\\Filter1"));
    p->Add("INISectionPrefix", WideValue("F1"));
    p->Add("INI-FILE", WideValue("/tmp/host.ini"));
    EXPECT_EQ(Command(id, "LOAD", p.get()), 0);
    EXPECT_EQ(Command(id, "LOAD", p.get()), 0);
    EXPECT_EQ(loads, 1);
    auto obj = Obj(id);
    EXPECT_EQ(obj->LoadCount.load(), 2);
    EXPECT_EQ(obj->RegistryPath(), "Software\\Host\\Filter1");
    EXPECT_EQ(obj->INISectionPrefix(), "F1");
    EXPECT_EQ(obj->INIFile(), "/tmp/host.ini");
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_FALSE(obj->Unloaded.load());
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_TRUE(obj->Unloaded.load());
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_EQ(obj->LoadCount.load(), 0);
}

// SAVE-SETTINGS-NOW and LOAD-SETTINGS-NOW with INI-FILE b.ini run their handlers while INIFile is
// b.ini, answer -2, and put a.ini back afterwards.
TEST_F(PluginTest, SettingsCommandsUseTheirIniFileAndRestoreIt) {
    std::vector<std::string> seen;
    g_setup = [&](TnoxPlugin& p) {
        p.OnSaveSettingsNow = [&](TnoxPlugin& s) { seen.push_back("save " + s.INIFile()); };
        p.OnLoadSettingsNow = [&](TnoxPlugin& s) { seen.push_back("load " + s.INIFile()); };
    };
    uint32_t id = NewId();
    ListPtr p = NewList();
    p->Add("INI-FILE", WideValue("a.ini"));
    EXPECT_EQ(Command(id, "LOAD", p.get()), 0);
    ListPtr q = NewList();
    q->Add("INI-FILE", WideValue("b.ini"));
    EXPECT_EQ(Command(id, "SAVE-SETTINGS-NOW", q.get()), -2);
    EXPECT_EQ(Obj(id)->INIFile(), "a.ini");
    EXPECT_EQ(Command(id, "LOAD-SETTINGS-NOW", q.get()), -2);
    EXPECT_EQ(Obj(id)->INIFile(), "a.ini");
    // UNLOAD with another INI file saves there first.
    ListPtr u = NewList();
    u->Add("INI-FILE", WideValue("c.ini"));
    EXPECT_EQ(Command(id, "UNLOAD", u.get()), 0);
    // Expected order: the two commands on b.ini, then UNLOAD saving to the loaded a.ini and then
    // to c.ini.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"save b.ini", "load b.ini", "save a.ini", "save c.ini"}));
}

// DATA-SOURCES-IN-CFG holds one source per CRLF-separated line, fields split by ';' and trimmed of
// blanks. "bad;x" has no numeric id and is skipped, and " 7;tcp" gives id 7.
TEST_F(PluginTest, SetStateReadsSourcesAndTypeStates) {
    uint32_t id = Loaded();
    ListPtr p = NewList();
    p->Add("DATA-SOURCES-IN-CFG", WideValue("1; COM1 ; 9600\r\nbad;x\r\n 7;tcp\r\n"));
    p->Add("RESULT", Variant(1));
    const uint8_t types = PT_MT_BIT(mttFilter) | PT_MT_BIT(mttDataExport);
    // RESULT sets the state of each type named in CallTypes: 1 turns it on, 0 turns it off, and a
    // non-number answers -1 and changes nothing. Types not named keep their state.
    EXPECT_EQ(Command(id, "SET-STATE", p.get(), types), 0);
    auto obj = Obj(id);
    ASSERT_EQ(obj->DataSources().size(), 2u);
    EXPECT_EQ(obj->DataSources()[0].Id, 1);
    EXPECT_EQ(obj->DataSources()[0].Name, "COM1");
    EXPECT_EQ(obj->DataSources()[0].Params, "9600");
    EXPECT_EQ(obj->DataSources()[1].Id, 7);
    EXPECT_TRUE(obj->TypeState(mttFilter));
    EXPECT_TRUE(obj->TypeState(mttDataExport));
    EXPECT_FALSE(obj->TypeState(mttDataQuery));
    p->SetValue("RESULT", Variant(0), false);
    EXPECT_EQ(Command(id, "SET-STATE", p.get(), PT_MT_BIT(mttFilter)), 0);
    EXPECT_FALSE(obj->TypeState(mttFilter));
    EXPECT_TRUE(obj->TypeState(mttDataExport));
    p->SetValue("RESULT", WideValue("not a number"), false);
    EXPECT_EQ(Command(id, "SET-STATE", p.get(), PT_MT_BIT(mttDataExport)), -1);
    EXPECT_TRUE(obj->TypeState(mttDataExport));
}

// EVENT passes EVENT-TYPE to OnEvent with the result preset to -1. The handler's value becomes the
// command's answer.
TEST_F(PluginTest, EventCommandReachesTheHandler) {
    std::string type;
    g_setup = [&](TnoxPlugin& p) {
        p.OnEvent = [&](TnoxPlugin&, const std::string& t, PPluginCallRec, int32_t& r) {
            type = t;
            EXPECT_EQ(r, -1);
            r = 5;
        };
    };
    uint32_t id = Loaded();
    ListPtr p = NewList();
    p->Add("EVENT-TYPE", WideValue("DoorOpen"));
    EXPECT_EQ(Command(id, "EVENT", p.get()), 5);
    EXPECT_EQ(type, "DoorOpen");
}

// The handler's nested command on the same object answers -3 instead of waiting for the lock the
// outer command holds. The outer command still returns the handler's 9.
TEST_F(PluginTest, ACommandFromInsideACommandIsRefused) {
    int32_t inner = 0;
    g_setup = [&](TnoxPlugin& p) {
        p.OnExecuteCustomCommand = [&](TnoxPlugin& s, const std::string&, PPluginCallRec,
                                       int32_t& r) {
            inner = Command(s.InstanceId, "ITEMS");
            r = 9;
        };
    };
    uint32_t id = Loaded();
    EXPECT_EQ(Command(id, "OUTER"), 9);
    EXPECT_EQ(inner, -3);
    ListPtr p = NewList();
    p->Add("RESULT", WideValue(""));
    EXPECT_EQ(Command(id, "ITEMS", p.get()), 0); // the lock was left as it was
}

TEST_F(PluginTest, CommandsOnTwoObjectsRunInParallel) {
    // Each command waits inside until the other object's command has arrived too. A lock that
    // serialised them would keep the second out until the first gave up: that command then
    // reports that it never met the other. The wait's bound only keeps a broken build from
    // hanging; meeting does not depend on it.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::map<std::string, bool> met;
    g_setup = [&](TnoxPlugin& p) {
        p.OnExecuteCustomCommand = [&](TnoxPlugin&, const std::string& command, PPluginCallRec,
                                       int32_t& r) {
            std::unique_lock<std::mutex> g(m);
            ++arrived;
            cv.notify_all();
            // With a predicate, wait_for returns whether arrived reached 2 before the bound ran
            // out.
            met[command] = cv.wait_for(g, std::chrono::seconds(60), [&] { return arrived == 2; });
            r = 0;
        };
    };
    uint32_t a = Loaded(), b = Loaded();
    std::thread t1([&] { Command(a, "WAIT-A"); });
    std::thread t2([&] { Command(b, "WAIT-B"); });
    t1.join();
    t2.join();
    EXPECT_TRUE(met["WAIT-A"]);
    EXPECT_TRUE(met["WAIT-B"]);
}

// Four threads run 20 commands each on one id: all 80 must run, and never two at once. The 1 ms
// sleep widens the span in which an overlap would show as maxInside 2.
TEST_F(PluginTest, CommandsOnOneObjectAreSerialised) {
    std::atomic<int> inside{0}, maxInside{0}, calls{0};
    g_setup = [&](TnoxPlugin& p) {
        p.OnExecuteCustomCommand = [&](TnoxPlugin&, const std::string&, PPluginCallRec,
                                       int32_t& r) {
            int now = ++inside;
            maxInside = std::max(maxInside.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --inside;
            ++calls;
            r = 0;
        };
    };
    uint32_t id = Loaded();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) EXPECT_EQ(Command(id, "WORK"), 0);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 80);
    EXPECT_EQ(maxInside.load(), 1);
}

// ---- options dialog ------------------------------------------------------------------------

TEST_F(PluginTest, AcceptedDialogReloadsObjectsWithTheSameRegistryPath) {
    // While the handler runs, DialogShowing is set. When the dialog is accepted, it answers 1 with
    // ResultSize 4 and reloads settings in each other object loaded with the same RegistryPath,
    // but not in its own object or one with another path. When declined, it answers 0 and reloads
    // nothing.
    std::map<uint32_t, int> reloads;
    bool accept = true;
    g_setup = [&](TnoxPlugin& p) {
        p.OnShowOptionsDialog = [&](TnoxPlugin& s, PPluginCallRec, bool& ok) {
            EXPECT_TRUE(s.DialogShowing.load());
            ok = accept;
        };
        p.OnLoadSettingsNow = [&](TnoxPlugin& s) { ++reloads[s.InstanceId]; };
    };
    // Loads a fresh id with the given RegistryPath. The LOAD result is not checked here.
    auto load = [&](const char* path) {
        uint32_t id = NewId();
        ListPtr p = NewList();
        p->Add("RegistryPath", WideValue(path));
        Command(id, "LOAD", p.get());
        return id;
    };
    uint32_t self = load("Software\\A"), same = load("Software\\A"), other = load("Software\\B");
    TPluginCallRec r = Rec(self, nullptr);
    entry::ShowOptionsDialog(&r);
    EXPECT_EQ(+r.ResultValue, 1);
    EXPECT_EQ(+r.ResultSize, 4);
    EXPECT_EQ(reloads[same], 1);
    EXPECT_EQ(reloads[self], 0);
    EXPECT_EQ(reloads[other], 0);
    EXPECT_FALSE(Obj(self)->DialogShowing.load());
    accept = false;
    entry::ShowOptionsDialog(&r);
    EXPECT_EQ(+r.ResultValue, 0);
    EXPECT_EQ(reloads[same], 1);
}

// ---- language switch -----------------------------------------------------------------------

// The module's own language file is the test program's path with ".lng", which does not
// exist: these tests point the translator at a file of their own.
TEST_F(PluginTest, LanguageSwitchTranslatesAndNotifies) {
    test::TempFolder tmp;
    const std::string lng = tmp.File("m.lng");
    // Lists EN and DE, EN as default, then one text in both languages. Having no block for
    // MsgWriteComplete keeps that text in the base language.
    test::TempFolder::Write(lng, "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = EN\n\n"
                                 "EN:>No data for processing\nDE:>Keine Daten zu verarbeiten\n\n");
    int changes = 0;
    g_setup = [&](TnoxPlugin& p) {
        p.Translator()->SetLanguageFile(lng);
        p.OnChangeLanguage = [&](TnoxPlugin&) { ++changes; };
    };
    uint32_t id = Loaded();
    auto obj = Obj(id);
    EXPECT_EQ(obj->Language(), "EN"); // no language file next to the module
    ListPtr p = NewList();
    p->Add("LANGUAGE", WideValue("DE"));
    // LANGUAGE is read from this command's parameters, and the switch happens only when the
    // language differs from the current one.
    Command(id, "NOOP", p.get());
    EXPECT_EQ(obj->Language(), "DE");
    EXPECT_TRUE(obj->Translated());
    EXPECT_EQ(obj->MsgNoData, "Keine Daten zu verarbeiten");
    EXPECT_EQ(obj->MsgWriteComplete, "Data have been processed successfully"); // no block
    EXPECT_EQ(changes, 1);
    Command(id, "NOOP", p.get()); // the same language again: nothing
    EXPECT_EQ(changes, 1);
    p->SetValue("LANGUAGE", WideValue("EN"), false);
    Command(id, "NOOP", p.get());
    EXPECT_EQ(obj->MsgNoData, "No data for processing");
    EXPECT_EQ(changes, 2);
}

// The language file holds a NUL byte and is refused as not text, so MsgNoData stays in the base
// language. The warning from LOAD still reaches the window. Switching again to FR reads the same
// file and warns once more, which makes two lines in all.
TEST_F(PluginTest, RefusedLanguageFileIsSaidOnceWhenTheLogReachesTheHost) {
    test::TempFolder tmp;
    const std::string lng = tmp.File("m.lng");
    test::TempFolder::Write(lng, std::string("EN:>a") + '\0' + "binary");
    g_setup = [&](TnoxPlugin& p) { p.Translator()->SetLanguageFile(lng); };
    RecordingWindow window;
    uint32_t id = NewId();
    ListPtr p = NewList();
    p->Add("LANGUAGE", WideValue("DE"));
    p->Add("MessagesProcessorHandle", Variant(window.Handle()));
    EXPECT_EQ(Command(id, "LOAD", p.get()), 0); // switched before the window was known
    Command(id, "NOOP", p.get());
    p->SetValue("LANGUAGE", WideValue("FR"), false);
    Command(id, "NOOP", p.get()); // the same file again: said again, once
    auto lines = window.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\x02Pipetask. Language file \"" + lng +
                            "\" is not a text file; texts stay in the base language");
    EXPECT_EQ(Obj(id)->MsgNoData, "No data for processing");
}

// ---- data exchange -------------------------------------------------------------------------

TEST_F(PluginTest, PacketRowsArePublishedAndStayUntilTheNextButOnePacket) {
    // The handler copies the input packet into OutputRows and answers handlerResult.
    int32_t handlerResult = 0;
    g_setup = [&](TnoxPlugin& p) {
        p.OnProcessData = [&](TnoxPlugin& s, PPluginCallRec rec, int32_t& r) {
            auto* in = TnoxParamsList::Checked(static_cast<PtParamsList*>(rec->Buffer));
            if (in) s.OutputRows()->AddRow(in);
            r = handlerResult;
        };
    };
    RecordingWindow window;
    uint32_t id = Loaded(&window);
    ListPtr params = NewList();
    // Sends one packet; a negative value sends an empty list. ProcessData must clear Buffer every
    // time.
    auto packet = [&](int value, uint8_t types) {
        ListPtr in = NewList();
        if (value >= 0) in->Add("v", Variant(value));
        TPluginCallRec r = Rec(id, params.get());
        r.CallTypes = types;
        r.DataKind = PT_DATAKIND_LIST;
        r.Buffer = in.get();
        r.ResultKind = 0;
        int32_t res = entry::ProcessData(&r);
        EXPECT_EQ(+r.Buffer, nullptr);
        return std::make_pair(res, r);
    };
    auto [r1, rec1] = packet(1, PT_MT_BIT(mttFilter));
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(+rec1.ResultKind, PT_RESULTKIND_LIST);
    auto* out1 = reinterpret_cast<TnoxParamsList*>(rec1.ResultValue);
    ASSERT_NE(out1, nullptr);
    // Two items: the row's "v" and its new-row marker.
    EXPECT_EQ(out1->GetCount(), 2);
    EXPECT_TRUE(out1->Last()->IsNewRow());

    auto [r2, rec2] = packet(2, PT_MT_BIT(mttFilter));
    auto* out2 = reinterpret_cast<TnoxParamsList*>(rec2.ResultValue);
    // Output alternates between two lists, so the list the host received last stays intact while
    // the next one is filled. The third packet reuses the first list.
    EXPECT_NE(out2, out1);
    EXPECT_EQ(out1->GetValue("v").Raw().u.i32, 1); // the previous rows are still intact
    EXPECT_EQ(out2->GetValue("v").Raw().u.i32, 2);
    auto [r3, rec3] = packet(3, PT_MT_BIT(mttFilter));
    EXPECT_EQ(reinterpret_cast<TnoxParamsList*>(rec3.ResultValue), out1);

    // No rows: ResultKind stays, ResultValue 0. Export calls log their completion.
    handlerResult = 4; // > 0 without a buffer becomes 0
    auto [r4, rec4] = packet(-1, PT_MT_BIT(mttFilter));
    EXPECT_EQ(r4, 0);
    EXPECT_EQ(+rec4.ResultKind, 0);
    EXPECT_EQ(+rec4.ResultValue, 0);
    handlerResult = 0;
    // The export packet logs the success line. The events-handling packet's -4 is passed through
    // and logs the error line. The filter packets logged nothing, which is why there are exactly
    // two lines.
    packet(5, PT_MT_BIT(mttDataExport));
    handlerResult = -4;
    EXPECT_EQ(packet(5, PT_MT_BIT(mttEventsHandling)).first, -4);
    auto lines = window.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\x03Pipetask. Data have been processed successfully");
    EXPECT_EQ(lines[1], "\x02Pipetask. Data have been processed with errors");
}

// A throwing handler gives -3, logs the error line as a warning and leaves Busy at 0, so the
// object is not left marked busy.
TEST_F(PluginTest, HandlerExceptionInAPacketGivesMinus3AndAWarning) {
    g_setup = [](TnoxPlugin& p) {
        p.OnProcessData = [](TnoxPlugin&, PPluginCallRec, int32_t&) {
            throw std::runtime_error("bad row");
        };
    };
    RecordingWindow window;
    uint32_t id = Loaded(&window);
    ListPtr params = NewList();
    ListPtr in = NewList();
    in->Add("v", Variant(1));
    TPluginCallRec r = Rec(id, params.get());
    r.CallTypes = PT_MT_BIT(mttFilter);
    r.DataKind = PT_DATAKIND_LIST;
    r.Buffer = in.get();
    EXPECT_EQ(entry::ProcessData(&r), -3);
    EXPECT_EQ(window.LogLines(),
              (std::vector<std::string>{"\x02Pipetask. Data have been processed with errors"}));
    EXPECT_EQ(Obj(id)->Busy.load(), 0);
}

// PostEvent upper-cases the type, non-ASCII letters included, adds the given values, ends each
// event with a new-row item and posts PT_WM_EVENTS_WAITING once per event. A global event starts
// with EVENT-GLOBAL true. The first GetEvents publishes the list, and calling again with that list
// in ResultValue confirms and clears it.
TEST_F(PluginTest, EventsAreHandedOverInTwoCalls) {
    RecordingWindow window;
    uint32_t id = Loaded(&window);
    auto obj = Obj(id);
    ListPtr values = NewList();
    values->Add("Level", Variant(3));
    obj->PostEvent(false, "alarm", values.get());
    obj->PostEvent(true, "Été", nullptr);
    EXPECT_EQ(window.Count(PT_WM_EVENTS_WAITING), 2);

    ListPtr params = NewList();
    TPluginCallRec r = Rec(id, params.get());
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(+r.ResultKind, PT_RESULTKIND_LIST);
    auto* events = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_EQ(events, obj->Events());
    ASSERT_EQ(events->GetCount(), 6);
    EXPECT_EQ(BoundaryText(events->GetValue("EVENT-TYPE").Raw()), "ALARM");
    EXPECT_EQ(events->GetValue("Level").Raw().u.i32, 3);
    EXPECT_EQ(events->ItemAt(2)->Name(), PT_NEW_ROW);
    EXPECT_EQ(events->ItemAt(3)->Name(), "EVENT-GLOBAL");
    EXPECT_TRUE(events->ItemAt(3)->Value().Raw().u.boolean);
    EXPECT_EQ(BoundaryText(events->GetValue("EVENT-TYPE", 3).Raw()), "ÉTÉ");

    // An event raised while the host reads is kept for the next hand-over.
    obj->PostEvent(false, "late", nullptr);
    // The late event waits outside the published list, which keeps its 6 items.
    EXPECT_EQ(events->GetCount(), 6);
    ASSERT_EQ(entry::GetEvents(&r), 0); // confirms: clears what was handed over
    EXPECT_EQ(events->GetCount(), 0);
    // ResultValue 0 asks for publication again, which now hands over the late event.
    r.ResultValue = 0;
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(BoundaryText(events->GetValue("EVENT-TYPE").Raw()), "LATE");
}

TEST_F(PluginTest, PendingEventsAreCappedAt20000Items) {
    uint32_t id = Loaded();
    auto obj = Obj(id);
    for (int i = 0; i < 10000; ++i) obj->PostEvent(false, "e", nullptr); // two items each
    // The limit is checked before each new event is added, which is why the count can stand at
    // 20002.
    EXPECT_EQ(obj->PendingEventItems(), 20000);
    obj->PostEvent(false, "e", nullptr); // 20000 is not above the limit
    EXPECT_EQ(obj->PendingEventItems(), 20002);
    obj->PostEvent(false, "e", nullptr); // above it: the pending ones are dropped first
    EXPECT_EQ(obj->PendingEventItems(), 2);
}

// Publishing appends the pending events after the unconfirmed ones in the same list, after which
// PendingEventItems counts 0.
TEST_F(PluginTest, PublishingAgainWithoutConfirmingKeepsTheEarlierBatchFirst) {
    uint32_t id = Loaded();
    auto obj = Obj(id);
    obj->PostEvent(false, "first", nullptr);
    ListPtr params = NewList();
    TPluginCallRec r = Rec(id, params.get());
    ASSERT_EQ(entry::GetEvents(&r), 0);
    auto* events = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_EQ(events, obj->Events());
    obj->PostEvent(false, "second", nullptr);
    // Not a confirmation: the same list again, the earlier batch still there, the new after it.
    r.ResultValue = 0;
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(reinterpret_cast<TnoxParamsList*>(r.ResultValue), events);
    ASSERT_EQ(events->GetCount(), 4);
    EXPECT_EQ(BoundaryText(events->ItemAt(0)->Value().Raw()), "FIRST");
    EXPECT_EQ(BoundaryText(events->ItemAt(2)->Value().Raw()), "SECOND");
    EXPECT_EQ(obj->PendingEventItems(), 0);
    // Publishing with nothing new pending changes nothing; confirming clears.
    r.ResultValue = 0;
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(events->GetCount(), 4);
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(events->GetCount(), 0);
}

// Before publishing, the unconfirmed list and the pending events are counted together. 12000 plus
// 8000 is 20000, not above the limit, so both stay. One more event makes 20002, so the published
// batch is cleared and only "c" is handed over.
TEST_F(PluginTest, TheCapCountsTheUnconfirmedBatchAndThePendingEventsTogether) {
    uint32_t id = Loaded();
    auto obj = Obj(id);
    for (int i = 0; i < 6000; ++i) obj->PostEvent(false, "a", nullptr); // 12000 items
    ListPtr params = NewList();
    TPluginCallRec r = Rec(id, params.get());
    ASSERT_EQ(entry::GetEvents(&r), 0);
    auto* events = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_EQ(events->GetCount(), 12000);
    for (int i = 0; i < 4000; ++i) obj->PostEvent(false, "b", nullptr); // 8000 more: 20000
    r.ResultValue = 0;
    ASSERT_EQ(entry::GetEvents(&r), 0);
    EXPECT_EQ(events->GetCount(), 20000); // not above the limit: both batches kept
    obj->PostEvent(false, "c", nullptr);
    r.ResultValue = 0;
    ASSERT_EQ(entry::GetEvents(&r), 0);
    // Together above the limit: the unconfirmed batch is dropped, the new events stay.
    ASSERT_EQ(events->GetCount(), 2);
    EXPECT_EQ(BoundaryText(events->ItemAt(0)->Value().Raw()), "C");
}

// GetData calls OnGetData only when CallTypes names a role. The rows are published as OutputRows
// itself.
TEST_F(PluginTest, GetDataPublishesWhatTheHandlerSupplies) {
    g_setup = [](TnoxPlugin& p) {
        p.OnGetData = [](TnoxPlugin& s, PPluginCallRec, int32_t& r) {
            s.OutputRows()->Add("q", Variant(1));
            s.OutputRows()->AddNewRow();
            r = 3; // > 0 without a buffer: 0
        };
    };
    uint32_t id = Loaded();
    ListPtr params = NewList();
    TPluginCallRec r = Rec(id, params.get());
    EXPECT_EQ(entry::GetData(&r), 0); // no roles named: nothing asked
    EXPECT_EQ(+r.ResultValue, 0);
    r.CallTypes = PT_MT_BIT(mttDataQuery);
    EXPECT_EQ(entry::GetData(&r), 0);
    EXPECT_EQ(+r.ResultKind, PT_RESULTKIND_LIST);
    auto* rows = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_EQ(rows, Obj(id)->OutputRows());
    EXPECT_EQ(rows->GetCount(), 2);
}

// After UNLOAD, ProcessData, GetEvents and GetData each answer -1, and PostEvent has no list to
// add to.
TEST_F(PluginTest, DataCallsOnAnUnloadedObjectAreRefused) {
    uint32_t id = Loaded();
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    ListPtr params = NewList();
    TPluginCallRec r = Rec(id, params.get());
    EXPECT_EQ(entry::ProcessData(&r), -1);
    EXPECT_EQ(entry::GetEvents(&r), -1);
    EXPECT_EQ(entry::GetData(&r), -1);
    Obj(id)->PostEvent(false, "nowhere", nullptr); // no list: nothing happens
}

// HANDLE must be a module the process has loaded. The object keeps it as HostModule and looks up
// host exports there, and UNLOAD clears it. A number that is not a handle is ignored, and
// ApplicationName is then opened by name, reaching the same loaded library.
TEST_F(PluginTest, HostModuleFromHandleOrApplicationName) {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    uint32_t id = NewId();
    ListPtr p = NewList();
    p->Add("HANDLE", Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(libc))));
    EXPECT_EQ(Command(id, "LOAD", p.get()), 0);
    EXPECT_EQ(Obj(id)->HostModule(), libc);
    EXPECT_EQ(Obj(id)->SendDataFn(), nullptr); // libc exports no fSendData
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_EQ(Obj(id)->HostModule(), nullptr);

    ListPtr q = NewList();
    q->Add("HANDLE", Variant(int64_t(0x1234))); // not a handle: ignored
    q->Add("ApplicationName", WideValue("libc.so.6"));
    EXPECT_EQ(Command(id, "LOAD", q.get()), 0);
    EXPECT_EQ(Obj(id)->HostModule(), libc); // the same loaded object, opened by name
    EXPECT_EQ(Obj(id)->ApplicationName(), "libc.so.6");
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    // Balances the RTLD_NOLOAD open above, which took a reference.
    dlclose(libc);
}

// ---- platform ------------------------------------------------------------------------------

TEST(ModuleInfo, FileVersionAndHostModules) {
    // ModuleFilePath is the directory plus the file name, with the directory ending in '/'.
    EXPECT_FALSE(ModuleFilePath().empty());
    EXPECT_EQ(ModuleDirectory().back(), '/');
    EXPECT_EQ(ModuleDirectory() + ModuleFileName(), ModuleFilePath());
    EXPECT_NE(ModuleVersionText().find(" build "), std::string::npos);

    void* self = dlopen(nullptr, RTLD_NOW);
    EXPECT_TRUE(IsLoadedModuleHandle(self));
    // Null and a number that is not a handle are both rejected. ModuleExport finds printf in libc
    // and gives null for a missing name or a bogus handle. OpenLoadedModule only finds modules
    // already loaded.
    EXPECT_FALSE(IsLoadedModuleHandle(reinterpret_cast<void*>(0x1234)));
    EXPECT_FALSE(IsLoadedModuleHandle(nullptr));
    void* libc = OpenLoadedModule("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(ModuleExport(libc, "printf"), nullptr);
    EXPECT_EQ(ModuleExport(libc, "noSuchExportHere"), nullptr);
    EXPECT_EQ(ModuleExport(reinterpret_cast<void*>(0x1234), "printf"), nullptr);
    CloseModule(libc);
    EXPECT_EQ(OpenLoadedModule("libnot-loaded.so"), nullptr);
    // dlopen(nullptr) opened the main program; this closes it to balance that call.
    dlclose(self);
}
