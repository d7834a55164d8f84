// The options dialog as a user meets it: the real libpipetask.so loaded by the host's code,
// LOAD over an INI file, the ShowOptionsDialog export, and the real widgets of
// libpipetask_ui.so driven from inside the modal loop (a hook the library calls once the
// dialog runs). The Xvfb cases start their own X server on a free display; the screenshot
// cases run on Qt's offscreen platform (set by the test registration) and save PNGs.
#include <gtest/gtest.h>

#include "PluginHost.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pt::host;

namespace {

using Clock = std::chrono::steady_clock;

// The current case's driver, run by Hook inside the modal loop; SetUp clears it, so a case that
// sets none only gets the timeout below.
std::function<void(QDialog*)> g_drive;
// Set each time Hook runs; the first-open case subtracts the moment just before showOptionsDialog
// from it, which measures loading the view, starting Qt and building the dialog.
Clock::time_point g_hookAt;
// Installed through pt_ui_SetTestHook in SetUpTestSuite and called by the library once the
// dialog's modal loop runs. The timer is parented to the dialog, so it dies with that dialog and
// cannot fire into a later one; the driver runs after the timer is armed, so a driver that blocks
// or forgets to close still ends within 30 seconds.
void Hook(QDialog* d) {
    g_hookAt = Clock::now();
    // Never hang: whatever the case does, the dialog goes away.
    QTimer::singleShot(30000, d, [d] {
        // A nested modal box such as the warning runs its own event loop; it is closed first so
        // that loop returns before the dialog itself is rejected.
        if (QWidget* w = QApplication::activeModalWidget(); w && w != d) w->close();
        d->reject();
    });
    if (g_drive) g_drive(d);
}

// Whole file as bytes; a missing file gives an empty string because the failed stream's iterator
// equals the end at once.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stored form of a script in an INI file.
std::string Stored(const std::string& text) {
    // '%' is doubled, and '+' and every byte below 32 become '%' and two lowercase hex digits; all
    // other bytes, UTF-8 included, are copied. Example: "a+b\n" becomes "a%2bb%0a".
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%%";
        else if (c == '+' || static_cast<unsigned char>(c) < 32) {
            // Room for '%', two hex digits and snprintf's terminator.
            char b[4];
            std::snprintf(b, sizeof b, "%%%02x", static_cast<unsigned char>(c));
            out += b;
        } else
            out += c;
    }
    return out;
}

// The view library and plug-in library are per suite (static); each case gets its own directory,
// INI file and sessions, and drops the sessions in TearDown.
class DialogFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The plug-in finds the view next to itself; the test reaches the same instance.
        const auto start = Clock::now();
        // RTLD_NOW makes any unresolved symbol fail here, with dlerror's text, instead of in the
        // middle of a dialog.
        ui_ = dlopen(PT_UI_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(ui_, nullptr) << dlerror();
        std::printf("loading libpipetask_ui.so (with Qt and QScintilla): %.1f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The hook must be set before any dialog opens: without it Hook never runs, so there is
        // neither a driver nor the timeout.
        auto set = reinterpret_cast<void (*)(void (*)(QDialog*))>(dlsym(ui_, "pt_ui_SetTestHook"));
        ASSERT_NE(set, nullptr);
        set(&Hook);
        lib_ = new PluginLibrary(PT_PLUGIN_LIBRARY);
    }
    void SetUp() override {
        // Process id and test name in the path keep parallel test processes and the cases apart;
        // mkdir's failure on an existing directory is ignored.
        dir_ = std::string(::testing::TempDir()) + "ptdlg" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir_.c_str(), 0700);
        ini_ = dir_ + "/host.ini";
        // A driver left from an earlier case captures that case's locals by reference, which no
        // longer exist.
        g_drive = nullptr;
    }
    void TearDown() override {
        // Sessions are destroyed before the INI file is removed; the directory itself stays.
        sessions_.clear();
        std::remove(ini_.c_str());
    }
    // Overwrites the INI with one section whose name matches the "P" prefix that Open passes, with
    // CRLF line ends and the script in its stored form.
    void Store(const std::string& script, int language) {
        std::ofstream(ini_, std::ios::binary)
            << "[P.Common]\r\nScript=" << Stored(script) << "\r\nLanguage=" << language << "\r\n";
    }
    // Log lines come from the plug-in's log callback, possibly on another thread, so every access
    // to the log goes through the mutex.
    struct Session {
        std::vector<std::string> log;
        std::mutex mu;
        std::unique_ptr<PluginSession> s;
        // Counts lines that contain part, not occurrences: a line with part twice counts once.
        size_t Count(const std::string& part) {
            std::lock_guard<std::mutex> l(mu);
            size_t n = 0;
            for (auto& line : log) n += line.find(part) != std::string::npos;
            return n;
        }
    };
    // Each session lives on the heap and is owned by sessions_, so its address never moves: the
    // log callback captures raw, and references returned earlier stay valid as more sessions are
    // pushed.
    Session& Open(const std::string& registryPath, const std::string& uiLanguage = {}) {
        auto x = std::make_unique<Session>();
        Session* raw = x.get();
        // The first callback answers false for every block it gets and the third ignores its
        // string; only the log callback keeps anything.
        x->s = std::make_unique<PluginSession>(
            *lib_, [](const void*, size_t) { return false; },
            [raw](const std::string&, const std::string& line) {
                std::lock_guard<std::mutex> l(raw->mu);
                raw->log.push_back(line);
            },
            [](const std::string&) {});
        PluginSession::LoadOptions o;
        o.iniFile = ini_;
        o.sectionPrefix = "P";
        o.registryPath = registryPath;
        o.uiLanguage = uiLanguage;
        // EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a
        // reference; a failed load still hands back the session.
        EXPECT_EQ(x->s->load(o), 0);
        sessions_.push_back(std::move(x));
        return *sessions_.back();
    }

    static inline void* ui_ = nullptr;
    static inline PluginLibrary* lib_ = nullptr;
    std::string dir_, ini_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

// Looks a child up by object name; a miss records a failure naming the widget and returns null.
template <class T> T* Find(QDialog* d, const char* name) {
    T* w = d->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// ---- a real X server -----------------------------------------------------------------------

class Xvfb : public DialogFixture {
protected:
    // The last executable candidate wins; GTEST_SKIP here skips every case of the suite.
    static void SetUpTestSuite() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* exe = nullptr;
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) exe = c;
        if (!exe) GTEST_SKIP() << "Xvfb is not installed";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child sends stderr to /dev/null and starts Xvfb with -displayfd, so the server picks
        // a free display and writes its number and a newline to the pipe; _exit(127) ends a failed
        // exec without running the parent's exit handlers.
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(exe, exe, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Closing the parent's write end lets the read below see end of file if the child dies
        // without writing, instead of blocking for ever.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // Forces the X platform even when the environment asks for offscreen; both variables are
        // set before the base setup and before any dialog starts Qt.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        DialogFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        // server_ stays 0 when the suite was skipped before the fork; waitpid reaps the stopped
        // server.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    static inline pid_t server_ = 0;
};

// Records the warning box once it is up and closes it with its button.
struct WarningWatcher {
    std::string title, text;
    int seen = 0;
    // Polls every 20 ms because the box is modal: OK's click does not return until the box is
    // closed, and the timer keeps firing inside the box's own event loop. Only the first box is
    // recorded; then the timer stops and deletes itself.
    void Arm() {
        auto* t = new QTimer;
        t->setInterval(20);
        QObject::connect(t, &QTimer::timeout, [this, t] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++seen;
                title = box->windowTitle().toStdString();
                text = box->text().toStdString();
                box->button(QMessageBox::Ok)->click();
                t->stop();
                t->deleteLater();
            }
        });
        t->start();
    }
};

TEST_F(Xvfb, CheckOkWarningSavingAndSiblingsReload) {
    Store("begin end.", 0);
    Session& self = Open("Software\\Pipetask\\Shared");
    Session& sibling = Open("Software\\Pipetask\\Shared");
    Session& other = Open("Software\\Pipetask\\Other");
    ASSERT_EQ(sibling.s->compile(), 0);
    ASSERT_EQ(other.s->compile(), 0);
    // Baselines after one compile each; each later compile is judged by the "info:" lines it adds.
    const size_t siblingCompiles = sibling.Count("info:"), otherCompiles = other.Count("info:");

    std::string statusAfterCheck, statusAfterOk;
    int caretLine = -1, caretIndex = -1, errorLineLength = 0;
    bool openAfterOk = false, checkEnabledBlank = true;
    WarningWatcher warning;
    g_drive = [&](QDialog* d) {
        auto* ed = Find<QsciScintilla>(d, "edtExpr");
        auto* check = Find<QPushButton>(d, "btnCheck");
        auto* ok = Find<QPushButton>(d, "btnOK");
        auto* status = Find<QLabel>(d, "stsEditor");
        if (!ed || !check || !ok || !status) return d->reject();
        // The editor is emptied first so Check's enabled state is read for blank text.
        ed->selectAll();
        ed->removeSelectedText();
        checkEnabledBlank = check->isEnabled();
        ed->setFocus();
        // Typed as key events, so the editor's change notifications reach the presenter as they do
        // for a user; the error sits on the second line.
        QTest::keyClicks(ed, "begin");
        QTest::keyClick(ed, Qt::Key_Return);
        QTest::keyClicks(ed, "x := ;");
        QTest::keyClick(ed, Qt::Key_Return);
        QTest::keyClicks(ed, "end.");
        check->click();
        statusAfterCheck = status->text().toStdString();
        ed->getCursorPosition(&caretLine, &caretIndex);
        errorLineLength = ed->lineLength(1);
        // Armed before the click, since the click only returns once the warning is closed.
        warning.Arm();
        ok->click();
        openAfterOk = d->isVisible();
        statusAfterOk = status->text().toStdString();
        // selectAll followed by typing replaces the whole text with a valid script; this second OK
        // accepts and stores it.
        ed->selectAll();
        QTest::keyClicks(ed, "begin SetVariable('x', 1); end.");
        ok->click();
    };
    const auto start = Clock::now();
    // Returns once the modal loop ends: 1 when the dialog was accepted, 0 otherwise.
    const int result = self.s->showOptionsDialog();
    // The first dialog of the process: loading the view, starting Qt, building the tree.
    const double ms = std::chrono::duration<double, std::milli>(g_hookAt - start).count();
    std::printf("options dialog, first open: %.1f ms\n", ms);
    RecordProperty("first_open_ms", static_cast<int>(ms));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(checkEnabledBlank);
    EXPECT_FALSE(statusAfterCheck.empty());
    EXPECT_NE(statusAfterCheck, "Compiled OK");
    EXPECT_EQ(caretLine, 1) << statusAfterCheck; // the line of the error (from 0)
    EXPECT_GT(caretIndex, 0);
    EXPECT_LE(caretIndex, errorLineLength);
    EXPECT_EQ(warning.seen, 1);
    EXPECT_EQ(warning.title, "Warning");
    EXPECT_EQ(warning.text,
              "Your script contains errors. Please, change it or click the 'Cancel' button.");
    EXPECT_TRUE(openAfterOk);
    const std::string stored = Slurp(ini_);
    // The new script has no '%', '+' or control bytes, so its stored form equals the text.
    EXPECT_NE(stored.find("Script=begin SetVariable('x', 1); end."), std::string::npos) << stored;
    EXPECT_NE(stored.find("Language=0"), std::string::npos) << stored;
    // The sibling reloaded and compiles the new script; the other object did not.
    EXPECT_EQ(sibling.s->compile(), 0);
    EXPECT_EQ(other.s->compile(), 0);
    // Both objects compiled once more; only the sibling, which shares the registry path, logs a
    // new "info:" line.
    EXPECT_EQ(sibling.Count("info:"), siblingCompiles + 1);
    EXPECT_EQ(other.Count("info:"), otherCompiles);
}

TEST_F(Xvfb, CancelKeepsTheScriptButStoresTheGeometry) {
    Store("begin end.", 0);
    Session& self = Open("Software\\Pipetask\\T");
    g_drive = [](QDialog* d) {
        // Moved and edited before Cancel: the script must stay as stored while the new position is
        // saved.
        d->move(40, 50);
        auto* ed = Find<QsciScintilla>(d, "edtExpr");
        if (ed) ed->setText("begin DbgLog('changed'); end.");
        Find<QPushButton>(d, "btnCancel")->click();
    };
    EXPECT_EQ(self.s->showOptionsDialog(), 0);
    const std::string stored = Slurp(ini_);
    EXPECT_NE(stored.find("Script=begin end."), std::string::npos) << stored;
    EXPECT_NE(stored.find("Left=40"), std::string::npos) << stored;
}

TEST_F(Xvfb, StoredBoundsOffEveryScreenComeBackOnScreen) {
    // Stored bounds that are off any screen and below any sane size.
    std::ofstream(ini_, std::ios::binary)
        << "[P.Common]\r\nScript=begin end.\r\nLanguage=0\r\nLeft=-99999\r\nTop=88888\r\n"
           "Width=-20\r\nHeight=5\r\n";
    Session& self = Open("Software\\Pipetask\\T");
    QRect frame, screen;
    g_drive = [&](QDialog* d) {
        frame = d->frameGeometry();
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        d->reject();
    };
    EXPECT_EQ(self.s->showOptionsDialog(), 0);
    EXPECT_TRUE(screen.contains(frame.center())) << frame.x() << "," << frame.y();
    // 460 is the width a bad stored width is mended to, as the presenter tests show for Width=-50.
    EXPECT_GE(frame.width(), 460);
}

TEST_F(Xvfb, SecondDialogAtOnceAndOtherThreadsAreRefused) {
    Store("begin end.", 0);
    Session& self = Open("Software\\Pipetask\\T");
    Session& second = Open("Software\\Pipetask\\T2");
    int concurrent = -1;
    g_drive = [&](QDialog* d) {
        // The join blocks the GUI thread inside the modal loop; the case ends only because the
        // refusal returns without waiting.
        std::thread t([&] { concurrent = second.s->showOptionsDialog(); });
        t.join();
        d->reject();
    };
    EXPECT_EQ(self.s->showOptionsDialog(), 0);
    EXPECT_EQ(concurrent, 0);
    // "another options dialog is open" has no "thread" in it, so the later count of 1 is the
    // other-thread refusal alone.
    EXPECT_EQ(second.Count("another options dialog is open"), 1u);
    // The toolkit runs on this thread; another thread is refused, and nothing blocks.
    int fromThread = -1;
    std::thread t([&] { fromThread = second.s->showOptionsDialog(); });
    t.join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(second.Count("thread"), 1u);
}

// ---- screenshots on the offscreen platform -------------------------------------------------

class Screenshots : public DialogFixture {
protected:
    static void SetUpTestSuite() {
        const char* p = std::getenv("QT_QPA_PLATFORM");
        // The platform has to be chosen before Qt starts, so the registration sets it and the
        // suite only checks it.
        if (!p || std::string(p) != "offscreen") GTEST_SKIP() << "runs with QT_QPA_PLATFORM=offscreen";
        DialogFixture::SetUpTestSuite();
    }
};

TEST_F(Screenshots, EachLanguageAtTheInitialAndALargeSize) {
    // Samples are in language index order, 0 to 3, matching the counter that is raised after each
    // one.
    struct Sample {
        const char* name;
        const char* script;
    } samples[] = {
        {"pascal", "// Doubles the value and logs it\nvar\n  v: Integer;\nbegin\n  v := "
                   "GetVariable('Value') * 2;\n  SetVariable('Value', v);\n  DbgLog('Value is ' + "
                   "IntToStr(v));\nend."},
        {"cpp", "// Doubles the value and logs it\nint v = GetVariable(\"Value\") * 2;\n{\n  "
                "SetVariable(\"Value\", v);\n  DbgLog(\"Value is \" + IntToStr(v));\n}"},
        {"js", "// Doubles the value and logs it\nvar v = GetVariable(\"Value\") * 2;\n"
               "SetVariable(\"Value\", v);\nDbgLog(\"Value is \" + IntToStr(v));"},
        {"basic", "' Doubles the value and logs it\nDim v\nv = GetVariable(\"Value\") * 2\n"
                  "SetVariable(\"Value\", v)\nIf v > 10 Then DbgLog(\"Value is \" & v)"},
    };
    mkdir(PT_SCREENSHOT_DIR, 0755);
    int language = 0;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        // Rewrites the INI before each Open, so each new session loads this sample and its
        // language.
        Store(s.script, language);
        Session& self = Open("Software\\Pipetask\\Shots");
        bool saved = false;
        QSize initial;
        g_drive = [&](QDialog* d) {
            Find<QPushButton>(d, "btnCheck")->click();
            initial = d->size();
            const std::string base = std::string(PT_SCREENSHOT_DIR) + "/dialog-" + s.name;
            saved = d->grab().save(QString::fromStdString(base + ".png"));
            // processEvents applies the new layout before the second grab and the position checks.
            d->resize(1000, 700);
            QApplication::processEvents();
            saved = saved && d->grab().save(QString::fromStdString(base + "-large.png"));
            // The tree stays to the right of the editor; the buttons stay in the bottom panel.
            auto* tree = Find<QTreeWidget>(d, "fsTree1");
            auto* ed = Find<QsciScintilla>(d, "edtExpr");
            auto* ok = Find<QPushButton>(d, "btnOK");
            EXPECT_GT(tree->mapTo(d, QPoint(0, 0)).x(), ed->mapTo(d, QPoint(0, 0)).x());
            EXPECT_GT(ok->mapTo(d, QPoint(0, 0)).y(), ed->mapTo(d, QPoint(0, 0)).y());
            EXPECT_EQ(Find<QLabel>(d, "stsEditor")->text().toStdString(), "Compiled OK");
            d->reject();
        };
        EXPECT_EQ(self.s->showOptionsDialog(), 0);
        EXPECT_TRUE(saved);
        // 463 by 278 is the size of a dialog opened from an empty store.
        EXPECT_EQ(initial, QSize(463, 278));
        ++language;
    }
}

// The German file shipped beside the plug-in translates the dialog when it opens.
TEST_F(Screenshots, GermanDialog) {
    Store("begin\n  SetVariable('Value', GetVariable('Value') * 2);\nend.", 0);
    // "DE" is the session's user-interface language, which picks the German file beside the
    // plug-in.
    Session& self = Open("Software\\Pipetask\\ShotsDE", "DE");
    bool saved = false;
    g_drive = [&](QDialog* d) {
        Find<QPushButton>(d, "btnCheck")->click();
        EXPECT_EQ(Find<QPushButton>(d, "btnCheck")->text().toStdString(), "Prüfen");
        EXPECT_EQ(Find<QPushButton>(d, "btnCancel")->text().toStdString(), "Abbrechen");
        EXPECT_EQ(Find<QLabel>(d, "stsEditor")->text().toStdString(), "Fehlerfrei kompiliert");
        EXPECT_EQ(d->layoutDirection(), Qt::LeftToRight);
        mkdir(PT_SCREENSHOT_DIR, 0755);
        // The macro and the literal are joined into one path at compile time.
        saved = d->grab().save(PT_SCREENSHOT_DIR "/dialog-pascal-de.png");
        d->reject();
    };
    EXPECT_EQ(self.s->showOptionsDialog(), 0);
    EXPECT_TRUE(saved);
}

} // namespace
