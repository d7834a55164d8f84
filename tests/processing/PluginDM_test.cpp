// TaPlugin through the entry points behind the exports: configuration, the packet handler's
// paths that need no running script, and the host functions called through their handler and
// through the registered items. Scripts running over packets are tested by the C host in
// tests/processing/processing_host_test.c.
#include <gtest/gtest.h>

#include "plugin/noxPluginEntry.h"
#include "plugin/noxPluginRegistry.h"
#include "processing/PluginDM.h"
#include "script/front/fs_iilparser.h"
#include "settings/MsgArray.h"
#include "support/AllocCounter.h"
#include "support/ScriptTestClasses.h"
#include "support/TempFolder.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <thread>

using namespace pt;

namespace {

using ListPtr = std::unique_ptr<TnoxParamsList, TnoxParamsListDeleter>;
ListPtr NewList() {
    return ListPtr(TnoxParamsList::Create());
}

// The items of a list as "name=value;" pairs, values as loose text.
std::string ItemsText(const TnoxParamsList& list) {
    std::string text;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        text += std::string(list.ItemAt(i)->Name()) + "=" +
                list.ItemAt(i)->Value().ToStrLoose() + ";";
    return text;
}

// A host window whose sends fail: every log line waits for GetLogEx; posts are accepted.
NoxMessageWindow g_hungWindow = [] {
    NoxMessageWindow w{};
    w.magic = NOX_MESSAGE_WINDOW_MAGIC;
    w.post = [](NoxMessageWindow*, uint32_t, uintptr_t, intptr_t) -> int { return 1; };
    w.send = [](NoxMessageWindow*, uint32_t, uintptr_t, intptr_t, uint32_t, intptr_t*) -> int {
        return 0;
    };
    return w;
}();

class TaPluginTest : public ::testing::Test {
protected:
    void SetUp() override { SetPluginClass(&CreateTaPlugin); }
    void TearDown() override {
        for (uint32_t id : ids_) {
            TPluginCallRec r = Rec(id, nullptr);
            r.ReleaseFlag = PT_RELEASE_FLAG;
            entry::ExecutePluginCommand(&r);
        }
    }
    static TPluginCallRec Rec(uint32_t id, PtParamsList* params) {
        TPluginCallRec r{};
        r.Signature = PT_CALL_SIGNATURE;
        r.InstanceId = id;
        r.HostTag = 91;
        r.Params = params;
        return r;
    }
    uint32_t NewId() {
        static uint32_t next = 70000;
        ids_.push_back(++next);
        return next;
    }
    // Runs a command with the INI file of the test and the hung window; `more` adds the host's
    // own parameters.
    int32_t Command(uint32_t id, const char* command,
                    const std::function<void(TnoxParamsList&)>& more = {}) {
        ListPtr p = NewList();
        p->Add("COMMAND", WideValue(command));
        p->Add("MessagesProcessorHandle",
               Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&g_hungWindow))));
        p->Add("INISectionPrefix", WideValue("P"));
        p->Add("INI-FILE", WideValue(ini));
        if (more) more(*p);
        TPluginCallRec r = Rec(id, p.get());
        return entry::ExecutePluginCommand(&r);
    }
    // Stores a configuration (script lines joined by CR LF, language index) in the INI file.
    // `more` adds lines of the section ("Key=value\r\n").
    void Store(const std::string& script, int language, const std::string& more = "") {
        std::string encoded;
        for (char c : script) // as the settings store writes them: a stored '+' reads as a blank
            encoded += c == '\n'  ? std::string("%0d%0a")
                       : c == '+' ? std::string("%2b")
                       : c == '%' ? std::string("%%")
                                  : std::string(1, c);
        test::TempFolder::Write(ini, "[P.Common]\r\nScript=" + encoded + "\r\nLanguage=" +
                                         std::to_string(language) + "\r\n" + more);
    }
    uint32_t Loaded(const std::string& script = "", int language = 0,
                    const std::string& more = "") {
        Store(script, language, more);
        uint32_t id = NewId();
        EXPECT_EQ(Command(id, "LOAD"), 0);
        return id;
    }
    static TaPlugin& Obj(uint32_t id) {
        auto p = PluginRegistry()->Find(id);
        auto* a = dynamic_cast<TaPlugin*>(p.get());
        if (!a) throw std::logic_error("no TaPlugin");
        return *a;
    }
    // One packet of rows (names and integer values; "|" separates rows).
    static int32_t Packet(uint32_t id, TnoxParamsList& data, TPluginCallRec* out = nullptr) {
        ListPtr p = NewList();
        TPluginCallRec r = Rec(id, p.get());
        r.CallTypes = PT_MT_BIT(mttFilter);
        r.DataKind = PT_DATAKIND_LIST;
        r.Buffer = &data;
        int32_t result = entry::ProcessData(&r);
        if (out) *out = r;
        return result;
    }
    static std::vector<std::string> PendingLog(uint32_t id) {
        std::string buf(1 << 16, '\0');
        TPluginCallRec r = Rec(id, nullptr);
        r.Buffer = buf.data();
        r.BufferSize = static_cast<int32_t>(buf.size());
        int32_t n = entry::GetLogEx(&r);
        std::vector<std::string> lines;
        std::string text = buf.substr(0, static_cast<size_t>(n));
        for (size_t at = 0; at < text.size();) {
            size_t e = text.find("\r\n", at);
            lines.push_back(text.substr(at, e - at));
            at = e + 2;
        }
        return lines;
    }

    test::TempFolder tmp;
    std::string ini = tmp.File("host.ini");
    std::vector<uint32_t> ids_;
};

Variant Args(std::initializer_list<Variant> items) {
    return Variant::Array(items);
}

} // namespace

// ---- configuration and the packet handler ------------------------------------------------------

TEST_F(TaPluginTest, ModuleHasItsComponentsAndTheMessageTexts) {
    uint32_t id = Loaded();
    TaPlugin& a = Obj(id);
    EXPECT_EQ(a.Properties.Text(), "Top,Top\r\nLeft,Left\r\nWidth,Width\r\nHeight,Height\r\n"
                                   "fsTree1.Width,Editor width\r\n;---short---\r\n"
                                   "edtExpr.Lines,Script\r\ncomboType.ItemIndex,Language\r\n");
    EXPECT_EQ(a.fsScript1->SyntaxType, "PascalScript");
    EXPECT_EQ(a.FindComponent("maData"), static_cast<TComponent*>(a.maData));
    EXPECT_EQ(a.maData->MessageText("MsgDiscard"), "Data packet has been discarted");
    EXPECT_EQ(a.maData->MessageText("msgexecerr"), "Unable to execute \"%s\" script: %s");
    EXPECT_TRUE(a.CurrentRow && a.StoredValues && a.Config);
    EXPECT_FALSE(a.Prepared);
}

TEST_F(TaPluginTest, ScriptThatDoesNotCompileLogsOnceAndAnswersMinusFourUntilReloaded) {
    uint32_t id = Loaded("begin COMPILE-ERROR", 0);
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(1));
    TPluginCallRec r{};
    EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_COMPILE_ERROR);
    EXPECT_EQ(r.ResultValue, 0); // nothing published
    std::vector<std::string> log = PendingLog(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 11), "\x01Pipetask. ");
    EXPECT_GT(log[0].size(), 11u); // the compiler's message follows
    EXPECT_TRUE(Obj(id).Prepared);
    EXPECT_FALSE(Obj(id).Compiled);

    EXPECT_EQ(Packet(id, *data), PT_RESULT_COMPILE_ERROR);
    EXPECT_TRUE(PendingLog(id).empty()); // compiled once per configuration load

    EXPECT_EQ(Command(id, "LOAD-SETTINGS-NOW"), PT_RESULT_NOT_HANDLED);
    EXPECT_FALSE(Obj(id).Prepared);
    EXPECT_EQ(Packet(id, *data), PT_RESULT_COMPILE_ERROR);
    EXPECT_EQ(PendingLog(id).size(), 1u); // compiled again
}

// Every path that grows a string checks the limit before it allocates: each script below
// builds a string of half the limit and grows it past the limit one way. The limit is
// lowered to 1 MiB for this (the real one is checked by the next test); the packet ends like
// any run-time error, and the module runs the next packet.
TEST_F(TaPluginTest, GrowingAStringPastTheLimitIsOutOfMemoryOnEveryPath) {
    struct Limit {
        Limit() { SetStringLimit(1 << 20); }
        ~Limit() { SetStringLimit(PT_STR_MAX_BYTES); }
    } limit;
    const struct {
        const char* what;
        const char* grow;
    } paths[] = {
        {"doubling until past the limit", "s := 'x'; while True do s := s + s;"},
        {"concatenation into another variable", "t := s + s + 'x';"},
        {"concatenation of a string and a wide string", "v := GetVariable('w'); t := s + v + s;"},
        {"concatenation of variants", "v := s + 'x'; v := v + v;"},
        {"concatenation of wide strings",
         "v := GetVariable('w'); SetLength(v, 524288); v := v + v + v;"},
        {"compound assignment in place", "s := s + s + 'x';"},
        {"compound assignment from a variable", "t := s + 'x'; s := s + t;"},
        {"Insert", "t := s + 'x'; Insert(t, s, 1);"},
        {"SetLength one past the limit", "SetLength(s, 1048577);"},
        {"SetLength of a wide string", "v := GetVariable('w'); SetLength(v, 524289);"},
        {"Format", "t := Format('%s%s', [s, s + 'x']);"},
        {"Format width", "t := Format('%s%1000s', [Copy(s + s, 1, 1048000), 'x']);"},
        {"a host function's argument", "DbgLog(s + s + 'x');"},
        {"SetLength of an array past 2^28 elements",
         "v := VarArrayCreate([0, 1], 12); SetLength(v, 268435457);"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        uint32_t id = Loaded(std::string("var s, t: String; v: Variant;\nbegin\n"
                                         "  if GetVariable('a') = 1 then begin\n"
                                         "    SetLength(s, 524288);\n    ") +
                                 path.grow + "\n  end;\n  SetVariable('b', 2);\nend.",
                             0);
        ListPtr data(TnoxParamsList::CreateRows());
        data->Add("a", Variant(1));
        data->Add("w", WideValue("w"));
        data->AddNewRow();
        data->Add("a", Variant(0));
        TPluginCallRec r{};
        EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(log.size(), 2u) << (log.empty() ? "" : log[0]); // compiled, then the error
        EXPECT_EQ(log[1], "\x01Pipetask. Unable to execute \"PascalScript\" script: Out of memory");
        // The module stays usable: the next packet runs.
        ListPtr next(TnoxParamsList::CreateRows());
        next->Add("a", Variant(0));
        EXPECT_EQ(Packet(id, *next, &r), PT_RESULT_OK);
        auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetValue("b").ToInt(), 2);
        Command(id, "UNLOAD");
    }
    // At the limit itself the strings are built.
    uint32_t id = Loaded("var s: String;\nbegin\n  SetLength(s, 524288);\n  s := s + s;\n"
                         "  SetVariable('n', Length(s));\n  SetLength(s, 1048576);\nend.",
                         0);
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(1));
    TPluginCallRec r{};
    EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
    EXPECT_EQ(PendingLog(id).size(), 1u); // compiled, no error
    auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetValue("n").ToInt(), 1048576);
}

// The real limit: a string doubled until its length would pass 2^31 - 16 bytes.
TEST_F(TaPluginTest, DoublingAStringEndsAtTheRealLimit) {
    uint32_t id =
        Loaded("var s: String;\nbegin\n  s := 'x';\n  while True do s := s + s;\nend.", 0);
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(1));
    EXPECT_EQ(Packet(id, *data), PT_RESULT_OK);
    std::vector<std::string> log = PendingLog(id);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "\x01Pipetask. Unable to execute \"PascalScript\" script: Out of memory");
}

TEST_F(TaPluginTest, TheLengthLimitIsExact) {
    EXPECT_EQ(GrownStrBytes(PT_STR_MAX_BYTES - 10, 10), PT_STR_MAX_BYTES);
    EXPECT_THROW(GrownStrBytes(PT_STR_MAX_BYTES - 10, 11), ELengthLimit);
    EXPECT_THROW(GrownStrBytes(SIZE_MAX, 1), ELengthLimit);
    EXPECT_THROW(GrownStrBytes(1, SIZE_MAX), ELengthLimit);
    EXPECT_EQ(GrownWideUnits(PT_WSTR_MAX_UNITS), PT_WSTR_MAX_UNITS);
    EXPECT_THROW(GrownWideUnits(PT_WSTR_MAX_UNITS, 1), ELengthLimit);
    EXPECT_EQ(pt_str_new(nullptr, PT_STR_MAX_BYTES + 1), nullptr);
    EXPECT_EQ(pt_wstr_new(nullptr, PT_WSTR_MAX_UNITS + 1), nullptr);
}

TEST_F(TaPluginTest, AnEmptyOrBlankScriptPassesPacketsThroughInEveryLanguage) {
    const std::vector<std::string> registered = LanguageNames();
    ASSERT_NE(std::find(registered.begin(), registered.end(), "PascalScript"), registered.end());
    for (int language = 0; language < 4; ++language) {
        if (std::find(registered.begin(), registered.end(), LanguageOfIndex(language)) ==
            registered.end())
            continue; // its grammar is not built in yet
        for (const char* text : {"", "  \n\t\n "}) {
            SCOPED_TRACE(std::to_string(language) + " \"" + text + "\"");
            uint32_t id = Loaded(text, language);
            ListPtr data(TnoxParamsList::CreateRows());
            data->Add("a", Variant(1));
            data->Add("b", Variant("x"));
            data->AddNewRow();
            data->Add("a", Variant(2));
            TPluginCallRec r{};
            ASSERT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
            auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->GetCount(), 5);
            EXPECT_EQ(out->ItemAt(0)->Name(), "a");
            EXPECT_EQ(out->ItemAt(0)->Value().ToInt(), 1);
            EXPECT_EQ(out->ItemAt(1)->Value().ToStr(), "x");
            EXPECT_EQ(out->ItemAt(2)->Name(), PT_NEW_ROW);
            EXPECT_EQ(out->ItemAt(3)->Value().ToInt(), 2);
            EXPECT_EQ(out->ItemAt(4)->Name(), PT_NEW_ROW);
            std::vector<std::string> log = PendingLog(id);
            ASSERT_EQ(log.size(), 1u); // compiled
            EXPECT_EQ(log[0].substr(0, 11), "\x03Pipetask. ");
        }
    }
}

TEST_F(TaPluginTest, ShowMessageIsAnInformationLineOfTheModuleLog) {
    uint32_t id = Loaded("begin\n  ShowMessage('Level ' + IntToStr(GetVariable('a')));\nend.", 0);
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(7));
    EXPECT_EQ(Packet(id, *data), PT_RESULT_OK);
    std::vector<std::string> log = PendingLog(id);
    ASSERT_EQ(log.size(), 2u) << (log.empty() ? "" : log[0]); // compiled, then the message
    EXPECT_EQ(log[1], "\x03Pipetask. Level 7");
}

// A host window that handles the module's sends on the sending thread and calls back into
// the module from there, as a host with a synchronous message loop does.
struct CallingBackWindow {
    NoxMessageWindow w{};
    std::function<void(const std::string& line)> onLine;
    CallingBackWindow() {
        w.magic = NOX_MESSAGE_WINDOW_MAGIC;
        w.userData = this;
        w.post = [](NoxMessageWindow*, uint32_t, uintptr_t, intptr_t) -> int { return 1; };
        w.send = [](NoxMessageWindow* self, uint32_t msg, uintptr_t, intptr_t lParam, uint32_t,
                    intptr_t*) -> int {
            auto* me = static_cast<CallingBackWindow*>(self->userData);
            if (msg == PT_WM_COPYDATA && me->onLine) {
                const auto* cd = reinterpret_cast<const NoxCopyData*>(lParam);
                me->onLine(std::string(static_cast<const char*>(cd->data), cd->size));
            }
            return 1;
        };
    }
};

TEST_F(TaPluginTest, CallsFromTheWindowDuringAPacketAreServedOrRefusedWithoutWaiting) {
    uint32_t id = Loaded("begin\n  DbgLog('probe');\nend.", 0);
    uint32_t other = Loaded("begin\n  SetVariable('other', 1);\nend.", 0);
    CallingBackWindow window;
    {
        ListPtr p = NewList();
        p->Add("COMMAND", WideValue("EVENTS-SUPPORT"));
        p->Add("MessagesProcessorHandle",
               Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&window.w))));
        TPluginCallRec r = Rec(id, p.get());
        ASSERT_EQ(entry::ExecutePluginCommand(&r), 0);
    }
    struct {
        int32_t packet = 99, command = 99, otherPacket = 99, events = 99, log = -99;
        intptr_t dialog = 99;
        bool called = false;
    } got;
    window.onLine = [&](const std::string& line) {
        if (line.find("probe") == std::string::npos || got.called) return;
        got.called = true;
        ListPtr params = NewList();
        ListPtr rows(TnoxParamsList::CreateRows());
        rows->Add("a", Variant(1));
        TPluginCallRec r = Rec(id, params.get());
        r.CallTypes = PT_MT_BIT(mttFilter);
        r.DataKind = PT_DATAKIND_LIST;
        r.Buffer = rows.get();
        got.packet = entry::ProcessData(&r);
        params->Add("COMMAND", WideValue("SET-STATE"));
        r = Rec(id, params.get());
        got.command = entry::ExecutePluginCommand(&r);
        r = Rec(id, params.get());
        got.events = entry::GetEvents(&r);
        char buf[256];
        r = Rec(id, nullptr);
        r.Buffer = buf;
        r.BufferSize = sizeof buf;
        got.log = entry::GetLogEx(&r);
        r = Rec(id, nullptr);
        entry::ShowOptionsDialog(&r);
        got.dialog = r.ResultValue;
        got.otherPacket = Packet(other, *rows);
    };
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(1));
    EXPECT_EQ(Packet(id, *data), PT_RESULT_OK);
    ASSERT_TRUE(got.called);
    EXPECT_EQ(got.packet, PT_RESULT_REFUSED);
    EXPECT_EQ(got.command, PT_RESULT_EXCEPTION);
    EXPECT_EQ(got.events, PT_RESULT_OK);
    EXPECT_GE(got.log, 0);
    EXPECT_EQ(got.dialog, 0);
    EXPECT_EQ(got.otherPacket, PT_RESULT_OK);
    // Afterwards the object serves commands and packets as before.
    EXPECT_EQ(Command(id, "EVENTS-SUPPORT"), PT_RESULT_OK);
    EXPECT_EQ(Packet(id, *data), PT_RESULT_OK);
}

// The line of a discarded row is made once and kept; it must still follow the module's title.
TEST_F(TaPluginTest, DiscardLinesFollowTheLogTitle) {
    const uint32_t id = Loaded("begin\n  DiscardDataPacket;\nend.", 0);
    CallingBackWindow window;
    std::vector<std::string> lines;
    window.onLine = [&](const std::string& line) { lines.push_back(line); };
    {
        ListPtr p = NewList();
        p->Add("COMMAND", WideValue("EVENTS-SUPPORT"));
        p->Add("MessagesProcessorHandle",
               Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&window.w))));
        TPluginCallRec r = Rec(id, p.get());
        ASSERT_EQ(entry::ExecutePluginCommand(&r), 0);
    }
    const struct {
        const char* title;
        const char* line;
    } cases[] = {
        {"Pipetask", "\x03Pipetask. Data packet has been discarted"},
        {"Pipetask", "\x03Pipetask. Data packet has been discarted"},
        {"Station 4", "\x03Station 4. Data packet has been discarted"},
        {"", "\x03" "Data packet has been discarted"},
        {"Two\r\nlines", "\x03Two  lines. Data packet has been discarted"},
        {"Pipetask", "\x03Pipetask. Data packet has been discarted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Obj(id).LogTitle = c.title;
        lines.clear();
        ListPtr data(TnoxParamsList::CreateRows());
        data->Add("a", Variant(1));
        data->AddNewRow();
        data->Add("a", Variant(2));
        ASSERT_EQ(Packet(id, *data), PT_RESULT_OK);
        // Compiling writes a line of its own before the first packet's rows.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.line);
        EXPECT_EQ(lines.back(), c.line);
    }
}

// Whether a published rows list is sound: alive, counts within capacity, items present, and
// every row closed by a marker.
::testing::AssertionResult SoundRows(const TnoxParamsList* l) {
    if (!l) return ::testing::AssertionSuccess();
    if (!l->IsAlive()) return ::testing::AssertionFailure() << "wrong magic";
    if (l->Count < 0 || l->Count > l->Capacity) return ::testing::AssertionFailure() << "count";
    for (int32_t i = 0; i < l->Count; ++i)
        if (!l->Items[i]) return ::testing::AssertionFailure() << "no item at " << i;
    if (l->Count && !l->Last()->IsNewRow()) return ::testing::AssertionFailure() << "open row";
    return ::testing::AssertionSuccess();
}

// Out of memory at every allocation a small packet makes, one at a time: the packet answers
// -3 and logs "Out of memory", or (when the allocation was one the module can do without: a
// log line) 0 with the right rows; never a crash, a leak (the sanitizer build checks) or a
// broken list; and the next packet runs normally.
TEST_F(TaPluginTest, OutOfMemoryAtEveryAllocationOfAPacket) {
#ifndef PT_ALLOC_FAILURE_WORKS
    GTEST_SKIP() << "no allocation interposer under this sanitizer";
#else
    uint32_t id = Loaded("var s: String;\nbegin\n"
                         "  s := 'v' + IntToStr(GetVariable('a'));\n"
                         "  SetVariable('b', s + '!');\n"
                         "  if GetVariable('a') = 2 then SendEvent('e', ['a', s]);\n"
                         "  DbgLog(s);\nend.",
                         0);
    auto packet = [] {
        ListPtr data(TnoxParamsList::CreateRows());
        data->Add("a", Variant(1));
        data->AddNewRow();
        data->Add("a", Variant(2));
        data->AddNewRow();
        return data;
    };
    auto expectRight = [](const TPluginCallRec& r) {
        auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->GetCount(), 6);
        EXPECT_EQ(out->GetValue("b").ToStr(), "v1!");
        EXPECT_EQ(out->GetValue("b", 3).ToStr(), "v2!");
    };
    // The first packet compiles; the second shows how many allocations a packet makes.
    ListPtr warm = packet();
    ASSERT_EQ(Packet(id, *warm), PT_RESULT_OK);
    PendingLog(id);
    // Only the export's own allocations count: the call record and lists are made before.
    ListPtr params = NewList();
    auto record = [&](TnoxParamsList& data) {
        TPluginCallRec rec = Rec(id, params.get());
        rec.CallTypes = PT_MT_BIT(mttFilter);
        rec.DataKind = PT_DATAKIND_LIST;
        rec.Buffer = &data;
        return rec;
    };
    ListPtr counted = packet();
    TPluginCallRec r = record(*counted);
    int32_t first = -9;
    const long points = test::AllocationsOf([&] { first = entry::ProcessData(&r); });
    ASSERT_EQ(first, 0);
    expectRight(r);
    PendingLog(id);
    ASSERT_GT(points, 10);
    long failed = 0;
    for (long n = 1; n <= points; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(points));
        ListPtr data = packet();
        r = record(*data);
        const int32_t result = test::FailingAllocation(n, [&] { return entry::ProcessData(&r); });
        const std::vector<std::string> log = PendingLog(id);
        TaPlugin& obj = Obj(id);
        EXPECT_TRUE(SoundRows(obj.OutputRows()));
        EXPECT_TRUE(SoundRows(obj.Events()));
        if (result == PT_RESULT_EXCEPTION) {
            ++failed;
            EXPECT_EQ(r.ResultValue, 0); // nothing published
            const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return l.find("Out of memory") != std::string::npos ||
                       l.find("processed with errors") != std::string::npos;
            });
            EXPECT_TRUE(logged);
        } else {
            ASSERT_EQ(result, PT_RESULT_OK);
            expectRight(r);
        }
        // The module stays usable.
        ListPtr next = packet();
        r = TPluginCallRec{};
        ASSERT_EQ(Packet(id, *next, &r), PT_RESULT_OK);
        expectRight(r);
        PendingLog(id);
        TPluginCallRec e = Rec(id, params.get());
        entry::GetEvents(&e);
        entry::GetEvents(&e);
    }
    EXPECT_GT(failed, points / 2);
    std::printf("[ out of memory ] %ld allocation points of a packet, %ld answered -3\n", points,
                failed);
    RecordProperty("allocation_points", static_cast<int>(points));
#endif
}

// The row path in the steady state allocates per row only what the script makes (the text it
// builds and the wide copy SetVariable stores), never per item: 1,000 packets of a transform
// that reads, adds, replaces, deletes and keeps values and drops a third of the rows make as
// many allocations with rows of 10 items as with the same rows carrying 40 more.
// A program without statements sends each row straight to the output: the rows, their names,
// kinds and values, the markers and what the host may do with the items are what a program
// that runs per row and changes nothing gives, packet after packet.
TEST_F(TaPluginTest, ProgramsWithoutStatementsGiveTheRowsARunningProgramGives) {
    auto packet = [](int k) {
        ListPtr l(TnoxParamsList::CreateRows());
        l->AddNewRow(); // a leading marker
        for (int r = 0; r < 4; ++r) {
            l->Add("Id", Variant(k * 10 + r));
            l->Add("Station", WideValue(r % 2 ? "north" : std::string(60, 'S')));
            l->Add("Temp", Variant(1.5 * r));
            if (r == 2) l->Add("Extra", WideValue("x"));
            if (r == 1) l->AddNewRow(); // an empty row follows
            l->AddNewRow();
        }
        l->Add("Last", Variant(k)); // no closing marker
        return l;
    };
    auto dump = [](const TPluginCallRec& r) {
        std::string s;
        const auto* out = reinterpret_cast<const TnoxParamsList*>(r.ResultValue);
        for (int32_t i = 0; out && i < out->GetCount(); ++i) {
            const TnoxParamsListItem* it = out->ItemAt(i);
            s += std::string(it->Name()) + "/" + std::string(it->LowerName()) + "=" +
                 std::to_string(it->Value().Kind()) + ":" + BoundaryText(it->Value().Raw()) +
                 (it->State == PT_ITEM_STATE_SET ? ";" : "?;");
        }
        return s;
    };
    const uint32_t running =
        Loaded("begin\n  if GetVariableCount < 0 then DiscardDataPacket;\nend.", 0);
    const struct {
        const char* script;
        int language;
    } empty[] = {
        {"begin end.", 0},
        {"var x: Integer;\nprocedure P;\nbegin\n  x := 1;\nend;\nbegin\nend.", 0},
        {"", 1},
    };
    for (const auto& e : empty) {
        SCOPED_TRACE(e.script);
        const uint32_t id = Loaded(e.script, e.language);
        for (int k = 0; k < 5; ++k) {
            ListPtr data = packet(k);
            TPluginCallRec a{}, b{};
            ASSERT_EQ(Packet(running, *data, &a), PT_RESULT_OK);
            ASSERT_EQ(Packet(id, *data, &b), PT_RESULT_OK);
            EXPECT_EQ(dump(b), dump(a)) << k;
            EXPECT_NE(dump(b).find("Last/last="), std::string::npos);
            // The host takes an item out and frees it as its own.
            auto* out = reinterpret_cast<TnoxParamsList*>(b.ResultValue);
            ASSERT_TRUE(out && out->GetCount() > 2);
            PtParamsListItem* taken = out->ItemAt(1);
            out->PutItem(1, nullptr);
            pt_item_free(taken);
        }
    }
}

TEST_F(TaPluginTest, RowPathAllocatesNothingPerItem) {
#ifdef PT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers' allocators count differently";
#else
    Store("var t, p, f, a: Double;\n    v: Variant;\nbegin\n"
          "  t := GetVariable('Temp');\n"
          "  p := GetVariable('Pressure');\n"
          "  f := t * 1.8 + 32;\n"
          "  SetVariable('TempF', f);\n"
          "  SetVariable('Label', 'S' + IntToStr(GetVariable('Id')) + ':' + FormatFloat('0.00', "
          "f));\n"
          "  v := PopVariable('avg');\n"
          "  if VarType(v) = varEmpty then a := t else a := v;\n"
          "  PushVariable('avg', a * 0.9 + t * 0.1);\n"
          "  if p < 990 then DiscardDataPacket;\n"
          "  DeleteVariable('Junk');\n"
          "end.",
          0);
    // No host window: discarded rows write no log line (that is a cost per row, not per item).
    const uint32_t id = NewId();
    {
        ListPtr p = NewList();
        p->Add("COMMAND", WideValue("LOAD"));
        p->Add("INISectionPrefix", WideValue("P"));
        p->Add("INI-FILE", WideValue(ini));
        TPluginCallRec r = Rec(id, p.get());
        ASSERT_EQ(entry::ExecutePluginCommand(&r), 0);
    }
    constexpr int kRows = 20, kPackets = 1000, kDistinct = 10;
    auto packet = [](int first, int extra) {
        ListPtr l(TnoxParamsList::CreateRows());
        for (int id = first; id < first + kRows; ++id) {
            l->Add("Id", Variant(id));
            l->Add("Temp", Variant(15 + (id % 200) * 0.1));
            l->Add("Pressure", Variant(980.0 + (id * 7) % 30));
            l->Add("Junk", WideValue("junk"));
            l->Add("Count", Variant(id % 1000));
            l->Add("Ratio", Variant(id * 0.25));
            l->Add("Name", WideValue("sensor-" + std::to_string(id % 10)));
            l->Add("Unit", WideValue("C"));
            l->Add("Status", WideValue("ok"));
            l->Add("Site", WideValue("north"));
            for (int k = 0; k < extra; ++k)
                l->Add("X" + std::to_string(k), k % 2 ? Variant(k) : WideValue("x"));
            l->AddNewRow();
        }
        return l;
    };
    ListPtr params = NewList();
    auto run = [&](int extra) {
        std::vector<ListPtr> packets;
        for (int k = 0; k < kDistinct; ++k) packets.push_back(packet(1 + k * kRows, extra));
        std::vector<TPluginCallRec> records;
        for (ListPtr& data : packets) {
            TPluginCallRec r = Rec(id, params.get());
            r.CallTypes = PT_MT_BIT(mttFilter);
            r.DataKind = PT_DATAKIND_LIST;
            r.Buffer = data.get();
            records.push_back(r);
        }
        // Warm: compiled, the pool filled, the names known, the lists at their capacity.
        for (int k = 0; k < 3 * kDistinct; ++k) {
            TPluginCallRec r = records[size_t(k % kDistinct)];
            EXPECT_EQ(entry::ProcessData(&r), PT_RESULT_OK);
        }
        int32_t worst = PT_RESULT_OK;
        int32_t kept = 0;
        const long allocations = test::AllocationsOf([&] {
            for (int k = 0; k < kPackets; ++k) {
                TPluginCallRec r = records[size_t(k % kDistinct)];
                const int32_t result = entry::ProcessData(&r);
                if (result != PT_RESULT_OK) worst = result;
                if (k == kPackets - 1 && r.ResultValue)
                    kept = reinterpret_cast<TnoxParamsList*>(r.ResultValue)->GetCount();
            }
        });
        EXPECT_EQ(worst, PT_RESULT_OK);
        // The last packet's kept rows, each its items less Junk plus TempF, Label and a marker.
        EXPECT_EQ(kept % (10 + extra - 1 + 2 + 1), 0);
        EXPECT_GT(kept, 0);
        return allocations;
    };
    const long narrow = run(0);
    const long wide = run(40);
    EXPECT_EQ(wide, narrow);
    // What the script's own values need: the label's parts and whole, and its stored copy.
    EXPECT_LE(narrow, long{kPackets} * kRows * 6) << narrow;
    RecordProperty("allocations_per_row", static_cast<int>(narrow / (kPackets * kRows)));
    std::printf("[ row path ] %ld allocations over %d rows\n", narrow, kPackets * kRows);
#endif
}

// ---- limits of the script (our extension) --------------------------------------------------

// Rows of one packet: each row one item "loop" with the given value.
ListPtr LoopRows(std::initializer_list<int> loops) {
    ListPtr data(TnoxParamsList::CreateRows());
    bool first = true;
    for (int loop : loops) {
        if (!first) data->AddNewRow();
        first = false;
        data->Add("loop", Variant(loop));
    }
    return data;
}

// Each runaway script ends the packet with its clear error when its row asks for it; rows
// before it are kept, and the next packet runs normally.
TEST_F(TaPluginTest, RunawayScriptsEndThePacketWithTheirErrorAndTheNextPacketRuns) {
    struct Case {
        const char* name;
        const char* runaway; // statement run when the row's loop value is 1
        const char* limits;  // section lines
        const char* error;
    };
    const char* time = "TimeLimit=50\r\n";
    const char* memory = "MemoryLimit=4\r\n";
    const Case cases[] = {
        {"while", "while True do;", time, "Script time limit exceeded"},
        {"repeat", "repeat until False;", time, "Script time limit exceeded"},
        {"caught", "while True do try while True do; except end;", time,
         "Script time limit exceeded"},
        {"finally", "try while True do; finally while True do; end;", time,
         "Script time limit exceeded"},
        {"recursion", "Spin(0);", time, "Script time limit exceeded"},
        {"doubling", "begin s := 'x'; while True do s := s + s; end;", memory, "Out of memory"},
        {"appending", "begin s := 'x'; while True do s := s + 'abcdefgh'; end;", memory,
         "Out of memory"},
        {"deep", "Deep(0);", "", "Stack overflow"},
    };
    for (const Case& c : cases) {
        const std::string script =
            std::string("var s: String;\n"
                        "procedure Spin(n: Integer); begin if n < 40 then begin Spin(n + 1); "
                        "Spin(n + 1); end; end;\n"
                        "procedure Deep(n: Integer); begin Deep(n + 1); end;\n"
                        "begin\n  s := '';\n  if GetVariable('loop') = 1 then\n    ") +
            c.runaway + "\n  SetVariable('done', 1);\nend.";
        uint32_t id = Loaded(script, 0, c.limits);
        ListPtr first = LoopRows({0, 1, 0});
        TPluginCallRec r{};
        EXPECT_EQ(Packet(id, *first, &r), PT_RESULT_OK) << c.name;
        auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->GetValue("done").ToInt(), 1) << c.name;
        EXPECT_EQ(out->GetCount(), 3) << c.name; // loop, done, marker of the first row only
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(log.size(), 2u) << c.name;
        EXPECT_EQ(log[1], std::string("\x01Pipetask. Unable to execute \"PascalScript\" script: ") +
                              c.error)
            << c.name;

        ListPtr second = LoopRows({0, 0});
        EXPECT_EQ(Packet(id, *second, &r), PT_RESULT_OK) << c.name;
        out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->GetCount(), 6) << c.name;
        EXPECT_TRUE(PendingLog(id).empty()) << c.name;
    }
}

// The host's limits ("LOAD" parameters) count when the configuration has none; the
// configuration's own win. 0 is none; a bad value is none with one warning per load.
TEST_F(TaPluginTest, LimitsComeFromTheConfigurationElseFromTheHost) {
    const std::string spin = "begin if GetVariable('loop') = 1 then while True do; end.";
    auto loadWith = [&](const std::string& more, const char* hostTime) {
        Store(spin, 0, more);
        uint32_t id = NewId();
        EXPECT_EQ(Command(id, "LOAD",
                          [&](TnoxParamsList& p) {
                              if (hostTime) p.Add("TimeLimit", WideValue(hostTime));
                          }),
                  0);
        return id;
    };
    struct Case {
        const char* stored; // section lines
        const char* host;   // the host's TimeLimit, or none
        bool limited;
        int warnings;
    };
    const Case cases[] = {
        {"TimeLimit=30\r\n", nullptr, true, 0},
        {"", "30", true, 0},
        {"TimeLimit=30\r\n", "0", true, 0},
        {"TimeLimit=0\r\n", "30", false, 0},
        {"TimeLimit=-5\r\n", "30", false, 1},
        {"TimeLimit=ten\r\n", nullptr, false, 1},
        {"", "1e3", false, 1},
        {"TimeLimit= 30 \r\n", nullptr, true, 0},
        {"MemoryLimit=lots\r\n", "30", true, 1},
    };
    for (const Case& c : cases) {
        uint32_t id = loadWith(c.stored, c.host);
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(static_cast<int>(log.size()), c.warnings) << c.stored << c.host;
        for (const std::string& line : log) EXPECT_EQ(line.substr(0, 11), "\x02Pipetask. ");
        if (!c.limited) continue; // an unlimited runaway would never end
        ListPtr data = LoopRows({1});
        EXPECT_EQ(Packet(id, *data), PT_RESULT_OK);
        log = PendingLog(id);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[1].find("Script time limit exceeded"), std::string::npos);
    }
}

// Bad values are none: a script with no limit and a finite loop runs to its end.
TEST_F(TaPluginTest, WithoutALimitLongLoopsRunToTheirEnd) {
    uint32_t id =
        Loaded("var i, n: Integer;\nbegin\n  n := 0;\n  for i := 1 to 300000 do n := n + 1;\n"
               "  SetVariable('n', n);\nend.",
               0, "TimeLimit=abc\r\n");
    ListPtr data = LoopRows({0});
    TPluginCallRec r{};
    EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
    auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetValue("n").ToInt(), 300000);
}

// ---- the sandbox (our extension) ------------------------------------------------------------

// Files of the sandbox tests: in/ may be read, out/ may not.
class SandboxFiles {
public:
    SandboxFiles() {
        std::filesystem::create_directories(In("empty"));
        std::filesystem::create_directories(Out("empty"));
        test::TempFolder::Write(In("a.txt"), "a");
        test::TempFolder::Write(Out("b.txt"), "b");
        test::TempFolder::Write(In("unit.pas"), "var FromUnit: Integer; begin end.");
        test::TempFolder::Write(Out("unit.pas"), "var FromUnit: Integer; begin end.");
        std::filesystem::create_symlink(Out(""), In("to-out"));
    }
    std::string In(const std::string& name) const { return tmp_.File("in/" + name); }
    std::string Out(const std::string& name) const { return tmp_.File("out/" + name); }
    std::string Config() const { return "Sandbox=1\r\nSandboxAllowRead=" + In("") + "\r\n"; }

private:
    test::TempFolder tmp_;
};

// Every way out of the script raises "Not allowed in the sandbox" and does nothing; reading
// below the allowed folder works, and a module object without the sandbox is not limited.
TEST_F(TaPluginTest, InTheSandboxEveryWayOutRaisesAndNothingHappens) {
    SandboxFiles f;
    const std::string refused =
        "\x01Pipetask. Unable to execute \"PascalScript\" script: Not allowed in the sandbox";
    const std::string calls[] = {
        "DeleteFile('" + f.In("a.txt") + "')",
        "DeleteFile('" + f.Out("b.txt") + "')",
        "RenameFile('" + f.In("a.txt") + "', '" + f.In("c.txt") + "')",
        "CreateDir('" + f.In("new") + "')",
        "RemoveDir('" + f.In("empty") + "')",
        "ForceDirectories('" + f.In("new/deeper") + "')",
        "ExecuteFile('/bin/true', '', '', 1)",
        "ExecuteFile('', '', '', 1)",
        "GetEnvironmentVariable('PATH')",
        "FileGetDate(0)",
        "FileExists('" + f.Out("b.txt") + "')",
        "FileExists('" + f.In("../out/b.txt") + "')",
        "FileExists('" + f.In("to-out/b.txt") + "')",
        "DirectoryExists('" + f.Out("empty") + "')",
        "FileAge('" + f.Out("b.txt") + "')",
        "FileGetAttr('" + f.Out("b.txt") + "')",
        "FileIsReadOnly('" + f.Out("b.txt") + "')",
        "ExtractShortPathName('" + f.Out("b.txt") + "')",
        "DiskFree(0)", // the current folder is not allowed
        "DiskSize(0)",
    };
    for (const std::string& call : calls) {
        uint32_t id =
            Loaded("var v: Variant;\nbegin\n  v := " + call + ";\n  SetVariable('done', 1);\nend.",
                   0, f.Config());
        ListPtr data = LoopRows({0});
        TPluginCallRec r{};
        EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK) << call;
        EXPECT_EQ(r.ResultValue, 0) << call; // the row ended with the error: no output
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(log.size(), 2u) << call;
        EXPECT_EQ(log[1], refused) << call;
    }
    // The classes' files: every file opened for writing, and reading outside the allowed folder.
    const std::string statements[] = {
        "TStringList.Create.SaveToFile('" + f.In("s.txt") + "')",
        "TStringList.Create.LoadFromFile('" + f.Out("b.txt") + "')",
        "TFileStream.Create('" + f.In("s.bin") + "', fmCreate)",
        "TFileStream.Create('" + f.In("a.txt") + "', fmOpenWrite)",
        "TFileStream.Create('" + f.In("a.txt") + "', fmOpenReadWrite)",
        "TFileStream.Create('" + f.Out("b.txt") + "', fmOpenRead)",
        "TMemoryStream.Create.SaveToFile('" + f.In("m.bin") + "')",
        "TMemoryStream.Create.LoadFromFile('" + f.Out("b.txt") + "')",
        "TfsXMLDocument.Create.SaveToFile('" + f.In("x.xml") + "')",
        "TfsXMLDocument.Create.LoadFromFile('" + f.In("to-out/b.txt") + "')",
    };
    for (const std::string& statement : statements) {
        uint32_t id = Loaded("begin\n  " + statement + ";\n  SetVariable('done', 1);\nend.", 0,
                             f.Config());
        ListPtr data = LoopRows({0});
        TPluginCallRec r{};
        EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK) << statement;
        EXPECT_EQ(r.ResultValue, 0) << statement;
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(log.size(), 2u) << statement;
        EXPECT_EQ(log[1], refused) << statement;
    }
    for (const char* made : {"s.txt", "s.bin", "m.bin", "x.xml"})
        EXPECT_FALSE(std::filesystem::exists(f.In(made))) << made;
    EXPECT_EQ(test::TempFolder::Read(f.In("a.txt")), "a");
    EXPECT_EQ(test::TempFolder::Read(f.Out("b.txt")), "b");
    EXPECT_TRUE(std::filesystem::is_directory(f.In("empty")));
    EXPECT_FALSE(std::filesystem::exists(f.In("new")));
    EXPECT_FALSE(std::filesystem::exists(f.In("c.txt")));

    // Reading where it is allowed; a script may catch the refusal and go on.
    uint32_t id = Loaded(
        "var n: Integer;\nbegin\n  n := 0;\n"
        "  if FileExists('" + f.In("a.txt") + "') then n := n + 1;\n"
        "  if DirectoryExists('" + f.In("empty") + "') then n := n + 1;\n"
        "  if FileAge('" + f.In("a.txt") + "') <> -1 then n := n + 1;\n"
        "  if not FileExists('" + f.In("none.txt") + "') then n := n + 1;\n"
        "  try DeleteFile('" + f.In("a.txt") + "'); except n := n + 10; end;\n"
        "  with TFileStream.Create('" + f.In("a.txt") + "', fmOpenRead) do\n"
        "  begin n := n + 100 * Size; Free; end;\n"
        "  SetVariable('n', n);\n  SetVariable('class', ExceptionClassName);\nend.",
        0, f.Config());
    ListPtr data = LoopRows({0});
    TPluginCallRec r{};
    EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
    auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetValue("n").ToInt(), 114);
    EXPECT_EQ(out->GetValue("class").ToStr(), "ESandboxViolation");

    // Another module object without the sandbox, at the same time.
    uint32_t free = Loaded("begin DeleteFile('" + f.In("a.txt") + "'); end.", 0);
    EXPECT_EQ(Packet(free, *data), PT_RESULT_OK);
    EXPECT_FALSE(std::filesystem::exists(f.In("a.txt")));
}

// Unit files are read by the compiler under the sandbox as well.
TEST_F(TaPluginTest, InTheSandboxUnitFilesAreReadOnlyFromAllowedFolders) {
    SandboxFiles f;
    for (const std::string& unit : {f.In("unit.pas"), f.Out("unit.pas")}) {
        uint32_t id = Loaded("uses '" + unit + "';\nbegin\n  FromUnit := 1;\nend.", 0, f.Config());
        ListPtr data = LoopRows({0});
        const bool allowed = unit == f.In("unit.pas");
        EXPECT_EQ(Packet(id, *data), allowed ? PT_RESULT_OK : PT_RESULT_COMPILE_ERROR) << unit;
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(log.size(), 1u) << unit;
        if (!allowed) {
            EXPECT_NE(log[0].find("Not allowed in the sandbox"), std::string::npos);
        }
    }
}

// The sandbox is on when the configuration or the host asks for it; a switch that is not
// understood turns it on, with one warning. The folders are the host's when the host asks.
TEST_F(TaPluginTest, TheSandboxComesFromTheConfigurationOrTheHost) {
    SandboxFiles f;
    const std::string script =
        "var v: Variant;\nbegin\n  v := FileExists('" + f.In("a.txt") + "');\nend.";
    auto loadWith = [&](const std::string& more, const char* hostSandbox,
                        const std::string& hostFolders) {
        Store(script, 0, more);
        uint32_t id = NewId();
        EXPECT_EQ(Command(id, "LOAD",
                          [&](TnoxParamsList& p) {
                              if (hostSandbox) p.Add("Sandbox", WideValue(hostSandbox));
                              if (!hostFolders.empty())
                                  p.Add("SandboxAllowRead", WideValue(hostFolders));
                          }),
                  0);
        return id;
    };
    const std::string inFolder = "SandboxAllowRead=" + f.In("") + "\r\n";
    struct Case {
        std::string stored;
        const char* host;
        std::string hostFolders;
        bool sandboxed, reads;
        int warnings;
    };
    const Case cases[] = {
        {"", nullptr, "", false, true, 0},
        {"Sandbox=1\r\n" + inFolder, nullptr, "", true, true, 0},
        {"Sandbox=1\r\n", nullptr, "", true, false, 0},
        {"Sandbox= On \r\n" + inFolder, nullptr, "", true, true, 0},
        {"Sandbox=0\r\n" + inFolder, nullptr, "", false, true, 0},
        {"Sandbox=off\r\n", "1", f.In("") + ":" + f.Out(""), true, true, 0},
        {"Sandbox=1\r\n" + inFolder, "0", "", true, true, 0},
        {"Sandbox=1\r\n" + inFolder, "1", f.Out(""), true, false, 0}, // the host's folders
        {"Sandbox=maybe\r\n" + inFolder, nullptr, "", true, true, 1},
        {"Sandbox=-1\r\n", nullptr, "", true, false, 1},
        {"", "yes please", "", true, false, 1},
        {"Sandbox=1\r\nSandboxAllowRead=" + f.In("a.txt") + "::/nowhere\r\n", nullptr, "", true,
         false, 2},
    };
    for (const Case& c : cases) {
        const std::string what = c.stored + "|" + (c.host ? c.host : "-") + "|" + c.hostFolders;
        uint32_t id = loadWith(c.stored, c.host, c.hostFolders);
        std::vector<std::string> log = PendingLog(id);
        ASSERT_EQ(static_cast<int>(log.size()), c.warnings) << what;
        for (const std::string& line : log) EXPECT_EQ(line.substr(0, 11), "\x02Pipetask. ") << what;
        ListPtr data = LoopRows({0});
        EXPECT_EQ(Packet(id, *data), PT_RESULT_OK) << what;
        EXPECT_EQ(Obj(id).fsScript1->Sandbox != nullptr, c.sandboxed) << what;
        log = PendingLog(id);
        ASSERT_EQ(log.size(), c.reads ? 1u : 2u) << what;
        if (!c.reads) {
            EXPECT_NE(log[1].find("Not allowed in the sandbox"), std::string::npos);
        }
    }
}

TEST_F(TaPluginTest, LanguageIndexChoosesTheLanguageAnyOtherIsPascalScript) {
    const struct {
        int index;
        const char* language;
    } cases[] = {{0, "PascalScript"}, {1, "C++Script"},    {2, "JScript"},
                 {3, "BasicScript"},  {7, "PascalScript"}, {-5, "PascalScript"}};
    for (const auto& c : cases) {
        uint32_t id = Loaded("x", c.index);
        EXPECT_GE(Obj(id).Config->comboType_ItemIndex, 0) << c.index; // below 0 becomes 0
        ListPtr data(TnoxParamsList::CreateRows());
        data->Add("a", Variant(1));
        Packet(id, *data);
        EXPECT_EQ(Obj(id).fsScript1->SyntaxType, c.language) << c.index;
        EXPECT_TRUE(Obj(id).Prepared);
    }
}

TEST_F(TaPluginTest, PacketWithoutBufferIsNotProcessed) {
    uint32_t id = Loaded("begin COMPILE-ERROR", 0);
    ListPtr p = NewList();
    TPluginCallRec r = Rec(id, p.get());
    r.CallTypes = PT_MT_BIT(mttFilter);
    EXPECT_EQ(entry::ProcessData(&r), 0);
    EXPECT_FALSE(Obj(id).Prepared); // not even compiled
}

TEST_F(TaPluginTest, PacketBeforeLoadFailsWithoutRows) {
    uint32_t id = NewId();
    EXPECT_EQ(Command(id, "SET-STATE"), PT_RESULT_REFUSED); // gives the object its window only
    ListPtr data(TnoxParamsList::CreateRows());
    data->Add("a", Variant(1));
    TPluginCallRec r{};
    EXPECT_EQ(Packet(id, *data, &r), PT_RESULT_EXCEPTION);
    EXPECT_EQ(r.ResultValue, 0);
    std::vector<std::string> log = PendingLog(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "\x02Pipetask. Data have been processed with errors");
}

TEST_F(TaPluginTest, ReloadEmptiesStoredValuesAndUnloadFreesTheConfiguration) {
    uint32_t id = Loaded();
    TaPlugin& a = Obj(id);
    Variant args = Args({"x", 1});
    a.CallHostFunction("PUSHVARIABLE", args);
    a.Prepared = a.Compiled = true;
    EXPECT_EQ(a.StoredValues->GetCount(), 1);
    EXPECT_EQ(Command(id, "LOAD-SETTINGS-NOW"), PT_RESULT_NOT_HANDLED);
    EXPECT_EQ(a.StoredValues->GetCount(), 0);
    EXPECT_FALSE(a.Prepared);
    EXPECT_FALSE(a.Compiled);
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_EQ(a.Config, nullptr);
    EXPECT_EQ(a.CurrentRow, nullptr);
    EXPECT_EQ(a.StoredValues, nullptr);
    // The host functions of a script left over from before do nothing now.
    Variant none;
    EXPECT_TRUE(a.CallHostFunction("GETVARIABLECOUNT", none).IsEmpty());
}

// A script that leaks an object on every row stops at the per-script limit with a logged error
// naming the class and the count; memory stays flat however many rows follow, and the objects
// go when the script is reset and when the module unloads.
TEST_F(TaPluginTest, ObjectsLeakedPerRowHitTheLimitAndMemoryStaysFlat) {
    using test::TTestThing;
    const int before = TTestThing::Live.load();
    uint32_t id = Loaded("var t: TTestThing;\nbegin\n  t := TTestThing.Create;\nend.", 0);
    ListPtr data(TnoxParamsList::CreateRows());
    for (int r = 0; r < 1000; ++r) {
        if (r) data->AddNewRow();
        data->Add("a", Variant(r));
    }
    std::vector<std::string> errors;
    size_t heapAt20 = 0;
    for (int packet = 0; packet < 100; ++packet) { // 100,000 rows
        Packet(id, *data);
        for (const std::string& line : PendingLog(id))
            if (line.find("Too many objects") != std::string::npos) errors.push_back(line);
        EXPECT_LE(TTestThing::Live.load() - before, 10000);
        if (packet == 20) heapAt20 = mallinfo2().uordblks;
    }
    EXPECT_EQ(TTestThing::Live.load() - before, 10000);
#ifndef PT_UNDER_SANITIZER
    // After the limit, a packet allocates only what it frees again.
    EXPECT_LT(mallinfo2().uordblks, heapAt20 + 256 * 1024);
#else
    (void)heapAt20;
#endif
    // Every packet from the eleventh on stops at its first row with one logged error.
    ASSERT_EQ(errors.size(), 90u);
    EXPECT_EQ(errors[0].substr(0, 11), "\x01Pipetask. ");
    EXPECT_NE(errors[0].find("10000 of class TTestThing"), std::string::npos) << errors[0];

    // A reload resets the script before its next packet: the objects go, the script runs again.
    EXPECT_EQ(Command(id, "LOAD-SETTINGS-NOW"), PT_RESULT_NOT_HANDLED);
    ListPtr one(TnoxParamsList::CreateRows());
    one->Add("a", Variant(1));
    EXPECT_EQ(Packet(id, *one), 0);
    EXPECT_EQ(TTestThing::Live.load() - before, 1);
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_EQ(TTestThing::Live.load(), before);
}

TEST_F(TaPluginTest, SaveSettingsNowWritesTheConfiguration) {
    uint32_t id = Loaded("begin\nend.", 2);
    Obj(id).Config->Top = 5;
    EXPECT_EQ(Command(id, "SAVE-SETTINGS-NOW"), PT_RESULT_NOT_HANDLED);
    // Keys already in the file keep their place.
    EXPECT_EQ(test::TempFolder::Read(ini), "[P.Common]\r\n"
                                           "Script=begin%0d%0aend.%0d%0a\r\n"
                                           "Language=2\r\n"
                                           "Top=5\r\n"
                                           "Left=314\r\n"
                                           "Width=463\r\n"
                                           "Height=278\r\n"
                                           "Editor width=157\r\n\r\n");
    EXPECT_FALSE(Obj(id).SettingsBusy.load());
}

TEST_F(TaPluginTest, AcceptedDialogInstallsAFreshConfigurationOnlyWhenLoaded) {
    uint32_t id = Loaded("a", 0);
    TaPlugin& a = Obj(id);
    TDataSourceCfg* old = a.Config;
    Store("b", 3);
    EXPECT_TRUE(a.InstallNewConfiguration());
    EXPECT_NE(a.Config, old);
    EXPECT_EQ(a.Config->comboType_ItemIndex, 3);
    EXPECT_EQ(a.Config->edtExpr_Lines()[0], "b");
    EXPECT_EQ(Command(id, "UNLOAD"), 0);
    EXPECT_FALSE(a.InstallNewConfiguration());
    EXPECT_EQ(a.Config, nullptr);
}

// ---- host functions ---------------------------------------------------------------------------

class HostFunctionTest : public TaPluginTest {
protected:
    void SetUp() override {
        TaPluginTest::SetUp();
        id = Loaded();
        a = &Obj(id);
        a->CurrentRow->Add("Temp", Variant(20));
        a->CurrentRow->Add("hum", WideValue("40"));
    }
    Variant Call(const char* name, std::initializer_list<Variant> args = {}) {
        Variant params = args.size() ? Args(args) : Variant();
        return a->CallHostFunction(name, params);
    }
    std::string Names() {
        std::string s;
        for (int32_t i = 0; i < a->CurrentRow->GetCount(); ++i)
            s += std::string(a->CurrentRow->ItemAt(i)->Name()) + ";";
        return s;
    }
    uint32_t id = 0;
    TaPlugin* a = nullptr;
};

// Literal arguments of host functions are lent to the handler without references of their own:
// the literals must come through thousands of calls intact, with texts of the same size made
// and freed in between (a literal freed by mistake would be reused by them), and the values
// stored from them must be the stores' own copies.
TEST_F(TaPluginTest, LiteralArgumentsOfHostFunctionsStayIntactAcrossCalls) {
    const uint32_t id = Loaded("var i: Integer; s: String;\nbegin\n"
                               "  for i := 1 to 500 do begin\n"
                               "    SetVariable('Tag', 'literal-value');\n"
                               "    PushVariable('Kept', 'stored-value');\n"
                               "    s := IntToStr(i) + 'abcdefghijk';\n"
                               "    if not IsVariableDefined('Tag') then SetVariable('Lost', i);\n"
                               "  end;\n"
                               "  SetVariable('Popped', PopVariable('Kept'));\n"
                               "  DeleteVariable('Gone');\n"
                               "end.");
    for (int packet = 0; packet < 3; ++packet) {
        ListPtr data(TnoxParamsList::CreateRows());
        data->Add("Gone", Variant(1));
        data->Add("a", Variant(packet));
        TPluginCallRec r{};
        ASSERT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
        auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(ItemsText(*out), "a=" + std::to_string(packet) +
                           ";Tag=literal-value;Popped=stored-value;$NEW_ROW$=;");
        EXPECT_EQ(out->ItemAt(1)->Value().Kind(), varOleStr); // the row's own wide copy
    }
}

// The host functions remember where they found a name while the names before it stay the
// same; rows whose names repeat, differ in order or case, or change in the middle of the row
// (appended, deleted) must still find the first match. Each packet runs three times, so that
// every row also meets what the rows before it left remembered. (The script names no more
// texts than the module's cache of name keys holds, so that every search can be remembered.)
TEST_F(TaPluginTest, HostFunctionsFindTheFirstMatchWhateverTheRowsBefore) {
    const uint32_t id = Loaded("begin\n"
                               "  SetVariable('A1', GetVariable('a'));\n"
                               "  SetVariable('HasX', IsVariableDefined('x'));\n"
                               "  DeleteVariable('a');\n"
                               "  SetVariable('A2', GetVariable('a'));\n"
                               "  SetVariable('x', 1);\n"
                               "  SetVariable('X3', GetVariable('X'));\n"
                               "  SetVariable('U1', GetVariable('\xC3\xBC'));\n"
                               "  if GetVariable('HasX') then PushVariable('m', 1);\n"
                               "  SetVariable('M', IsVariableStored('m'));\n"
                               "end.");
    struct TRow {
        std::vector<std::pair<std::string, int>> in;
        std::string out; // without M
    };
    const TRow r1{{{"a", 1}, {"b", 2}}, "b=2;A1=1;HasX=False;A2=;x=1;X3=1;U1=;"};
    const TRow r2{{{"a", 5}, {"b", 2}}, "b=2;A1=5;HasX=False;A2=;x=1;X3=1;U1=;"};
    const TRow r3{{{"A", 3}, {"a", 4}, {"b", 2}}, "a=4;b=2;A1=3;HasX=False;A2=4;x=1;X3=1;U1=;"};
    const TRow r4{{{"b", 2}, {"a", 7}}, "b=2;A1=7;HasX=False;A2=;x=1;X3=1;U1=;"};
    const TRow r5{{{"a", 1}, {"x", 9}}, "x=1;A1=1;HasX=True;A2=;X3=1;U1=;"};
    const TRow r6{{{"\xC3\x9C", 8}, {"a", 2}}, "\xC3\x9C=8;A1=2;HasX=False;A2=;x=1;X3=1;U1=8;"};
    const TRow r8{{{"X", 4}, {"b", 2}}, "X=1;b=2;A1=;HasX=True;A2=;X3=1;U1=;"};
    const std::vector<std::vector<TRow>> packets = {
        {r1, r2, r3, r4}, {r5, r6, r1, r8}, {r1}, {r1, r4, r1, r1, r4, r4, r3}};
    bool m = false;
    for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < packets.size(); ++p) {
            SCOPED_TRACE("round " + std::to_string(round) + ", packet " + std::to_string(p));
            ListPtr data(TnoxParamsList::CreateRows());
            std::string want;
            for (const TRow& row : packets[p]) {
                for (const auto& [name, value] : row.in) data->Add(name, Variant(value));
                data->AddNewRow();
                m = m || row.out.find("HasX=True") != std::string::npos;
                want += row.out + "M=" + (m ? "True" : "False") + ";$NEW_ROW$=;";
            }
            TPluginCallRec r{};
            ASSERT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
            auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(ItemsText(*out), want);
        }
    }
}

// Rows with the same names that the script changes differently (by their values) leave
// different names behind, with as many items: a search after the change must tell them apart.
TEST_F(TaPluginTest, HostFunctionsFollowChangesThatDependOnValues) {
    const uint32_t id = Loaded("begin\n"
                               "  if GetVariable('d') = 1 then DeleteVariable('c')\n"
                               "  else DeleteVariable('d');\n"
                               "  SetVariable('x', 1);\n"
                               "  SetVariable('C1', GetVariable('c'));\n"
                               "end.");
    for (int packet = 0; packet < 3; ++packet) {
        ListPtr data(TnoxParamsList::CreateRows());
        std::string want;
        for (int row = 0; row < 4; ++row) {
            const int d = (row + packet) % 2;
            data->Add("c", Variant(5));
            data->Add("d", Variant(d));
            data->AddNewRow();
            want += d == 1 ? "d=1;x=1;C1=;$NEW_ROW$=;" : "c=5;x=1;C1=5;$NEW_ROW$=;";
        }
        TPluginCallRec r{};
        ASSERT_EQ(Packet(id, *data, &r), PT_RESULT_OK);
        auto* out = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(ItemsText(*out), want);
    }
}

TEST_F(HostFunctionTest, SetVariableChangesTheFirstMatchOrAppends) {
    Call("SETVARIABLE", {"new", "text"});
    EXPECT_EQ(Names(), "Temp;hum;new;");
    EXPECT_EQ(Call("GETVARIABLECOUNT").ToInt(), 3);
    Variant last = Call("GETVARIABLEBYINDEX", {2});
    EXPECT_EQ(last.Kind(), varOleStr); // text is stored wide
    EXPECT_EQ(last.ToStr(), "text");
    EXPECT_EQ(Call("GETVARIABLENAMEBYINDEX", {2}).ToStr(), "new");

    Call("SETVARIABLE", {"TEMP", 21});
    EXPECT_EQ(Names(), "Temp;hum;new;"); // the item keeps its name
    EXPECT_EQ(Call("GETVARIABLE", {"temp"}).ToInt(), 21);
}

TEST_F(HostFunctionTest, MissingNamesAreEmptyAndIndexesOutOfRangeNull) {
    EXPECT_TRUE(Call("GETVARIABLE", {"nope"}).IsEmpty());
    EXPECT_TRUE(Call("POPVARIABLE", {"nope"}).IsEmpty());
    for (int i : {-1, 2, 1000}) {
        EXPECT_TRUE(Call("GETVARIABLEBYINDEX", {i}).IsNull()) << i;
        EXPECT_TRUE(Call("GETVARIABLENAMEBYINDEX", {i}).IsNull()) << i;
    }
    EXPECT_TRUE(Call("ISVARIABLEDEFINED", {"HUM"}).ToBool());
    EXPECT_FALSE(Call("ISVARIABLEDEFINED", {"nope"}).ToBool());
}

TEST_F(HostFunctionTest, DeleteVariableRemovesOnlyTheFirstOfTwo) {
    a->CurrentRow->Add("temp", Variant(99));
    EXPECT_EQ(Call("GETVARIABLECOUNT").ToInt(), 3); // duplicates count
    Call("DELETEVARIABLE", {"TEMP"});
    EXPECT_EQ(Names(), "hum;temp;");
    EXPECT_EQ(Call("GETVARIABLE", {"temp"}).ToInt(), 99);
    Call("DELETEVARIABLE", {"nope"});
    EXPECT_EQ(Names(), "hum;temp;");
}

TEST_F(HostFunctionTest, StoredValuesSurviveRowsAndReplaceEarlierValues) {
    EXPECT_FALSE(Call("ISVARIABLESTORED", {"x"}).ToBool());
    Call("PUSHVARIABLE", {"x", 1});
    Call("PUSHVARIABLE", {"X", 2}); // no stack: replaces
    a->CurrentRow->Clear();         // the next row
    EXPECT_EQ(Call("POPVARIABLE", {"x"}).ToInt(), 2);
    EXPECT_EQ(Call("POPVARIABLE", {"x"}).ToInt(), 2); // stays stored
    EXPECT_TRUE(Call("ISVARIABLESTORED", {"x"}).ToBool());
    EXPECT_FALSE(Call("ISVARIABLEDEFINED", {"x"}).ToBool()); // the row is another store
    EXPECT_EQ(a->StoredValues->GetCount(), 1);
}

TEST_F(HostFunctionTest, SendEventTakesArgsAsPairs) {
    Call("SENDEVENT", {"Alarm", Args({"level", 3, "ignored"})});
    Call("SENDEVENT", {"bare", 5}); // Args not an array: no values
    ListPtr p = NewList();
    TPluginCallRec r = Rec(id, p.get());
    ASSERT_EQ(entry::GetEvents(&r), 0);
    auto* events = reinterpret_cast<TnoxParamsList*>(r.ResultValue);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->GetCount(), 5);
    EXPECT_EQ(events->ItemAt(0)->Name(), "EVENT-TYPE");
    EXPECT_EQ(events->ItemAt(0)->Value().ToStr(), "ALARM");
    EXPECT_EQ(events->ItemAt(1)->Name(), "level");
    EXPECT_EQ(events->ItemAt(1)->Value().ToInt(), 3);
    EXPECT_TRUE(events->ItemAt(2)->IsNewRow());
    EXPECT_EQ(events->ItemAt(3)->Value().ToStr(), "BARE");
    EXPECT_TRUE(events->ItemAt(4)->IsNewRow());
}

TEST_F(HostFunctionTest, DiscardAndDbgLog) {
    a->DiscardRow = false;
    EXPECT_TRUE(Call("DISCARDDATAPACKET").IsEmpty());
    EXPECT_TRUE(a->DiscardRow);
    Call("DBGLOG", {"a\r\nb"});
    std::vector<std::string> log = PendingLog(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "\x03Pipetask. a  b");
}

TEST_F(HostFunctionTest, FailuresInsideTheHandlerAreDroppedWithoutAResult) {
    const std::string before = Names();
    EXPECT_TRUE(Call("GETVARIABLE", {Variant::Null()}).IsEmpty()); // Null is no name
    EXPECT_TRUE(Call("SETVARIABLE").IsEmpty());                    // no arguments at all
    EXPECT_TRUE(Call("GETVARIABLEBYINDEX", {"abc"}).IsEmpty());    // not an integer
    EXPECT_TRUE(Call("SETVARIABLE", {"   ", 1}).IsEmpty());        // blank name: nothing added
    EXPECT_TRUE(Call("NOSUCHFUNCTION", {1}).IsEmpty());
    EXPECT_EQ(Names(), before);
    // This host exports no send functions: nothing is sent and no result is set.
    EXPECT_TRUE(Call("SENDDATA", {"abc"}).IsEmpty());
    EXPECT_TRUE(Call("SENDSTRING", {"abc"}).IsEmpty());
    EXPECT_TRUE(Call("SENDBYTE", {300}).IsEmpty());
}

TEST_F(HostFunctionTest, RegisteredInOrderAndDispatchedByUpperCasedName) {
    TfsScript script;
    a->RegisterHostFunctions(script);
    ASSERT_EQ(script.ItemCount(), 16);
    const char* names[] = {"SetVariable",
                           "GetVariable",
                           "PushVariable",
                           "PopVariable",
                           "DeleteVariable",
                           "DiscardDataPacket",
                           "DbgLog",
                           "IsVariableDefined",
                           "IsVariableStored",
                           "SendData",
                           "SendString",
                           "SendByte",
                           "SendEvent",
                           "GetVariableCount",
                           "GetVariableByIndex",
                           "GetVariableNameByIndex"};
    for (size_t i = 0; i < 16; ++i) {
        auto* m = dynamic_cast<TfsMethodHelper*>(script.LookupLocal(names[i]));
        ASSERT_NE(m, nullptr) << names[i];
        EXPECT_EQ(m->Prototype, HostFunctionPrototypes[i]);
        EXPECT_EQ(m->Category, "");
    }
    // A call through the registered item reaches the row.
    auto* set = dynamic_cast<TfsMethodHelper*>(script.LookupLocal("setvariable"));
    set->Param(0)->Value = Variant("fromScript");
    set->Param(1)->Value = Variant(7);
    set->ReadValue();
    EXPECT_EQ(a->CurrentRow->GetValue("FROMSCRIPT").ToInt(), 7);
    auto* count = dynamic_cast<TfsMethodHelper*>(script.LookupLocal("GetVariableCount"));
    EXPECT_EQ(count->ReadValue().ToInt(), 3);
}

// ---- script-running state ---------------------------------------------------------------------

TEST(ScriptRunningTest, NestsPerThreadAndCountsThreads) {
    EXPECT_FALSE(ScriptRunning());
    {
        TScriptRunningScope outer;
        {
            TScriptRunningScope inner;
            EXPECT_TRUE(ScriptRunningOnThisThread());
        }
        EXPECT_TRUE(ScriptRunningOnThisThread()); // the outer scope still runs
        bool otherThread = true, seenRunning = false;
        std::thread t([&] {
            otherThread = ScriptRunningOnThisThread();
            seenRunning = ScriptRunning();
        });
        t.join();
        EXPECT_FALSE(otherThread);
        EXPECT_TRUE(seenRunning);
    }
    EXPECT_FALSE(ScriptRunning());
    EXPECT_FALSE(ClaimScriptFault()); // a fault outside any script is not the script's
}

TEST(ScriptRunningTest, AFaultClaimedInsideAScriptClearsTheFlagOnce) {
    {
        TScriptRunningScope running;
        TScriptRunningScope nested;
        EXPECT_TRUE(ClaimScriptFault());
        EXPECT_FALSE(ScriptRunningOnThisThread());
        EXPECT_FALSE(ScriptRunning());
        EXPECT_FALSE(ClaimScriptFault());
    }
    EXPECT_FALSE(ScriptRunning()); // the scopes' ends do not count it down twice
    TScriptRunningScope again;
    EXPECT_TRUE(ScriptRunning());
}
