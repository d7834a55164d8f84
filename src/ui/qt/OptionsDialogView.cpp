// The options dialog's Qt view (libpipetask_ui.so). It lays out the controls and forwards what
// the user does to the presenter in the core; all behaviour lives there. The library links
// nothing of the core (see ui/OptionsDialogApi.h).
#include "ui/OptionsDialogApi.h"

#include "BasicLexer.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Gives the entry points C linkage and default visibility, so dlsym in the core finds them by
// their plain names.
#define PT_UI_EXPORT extern "C" __attribute__((visibility("default")))

namespace pt::ui {

namespace {

// UTF-8 both ways, the encoding of every text that crosses OptionsDialogApi.h.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

const QColor kNavy(0, 0, 128);

// "Name (*.ext)|*.ext|..." as Qt's name filters ("Name (*.ext)").
QStringList NameFilters(const std::string& filter) {
    // With "Scripts (*.pas)|*.pas|Text|*.txt" the result is "Scripts (*.pas)" and "Text (*.txt)".
    // A trailing odd field has no pattern and is dropped.
    const QStringList fields = Q(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString name = fields[i];
        // Qt reads the patterns from the parentheses; keep the entry's own pattern there.
        if (!name.contains('(')) name += " (" + fields[i + 1] + ")";
        out << name;
    }
    return out;
}

QFont EditorFont() {
    QFont f("Courier New", 10);
    f.setStyleHint(QFont::TypeWriter);
    // Falls back to the system's fixed-pitch font at the same size when Courier New does not
    // resolve to a fixed-pitch face.
    if (!QFontInfo(f).fixedPitch()) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSize(10);
    }
    return f;
}

// Comments navy italic, keywords bold, strings navy; everything in the editor's font.
void StyleLexer(QsciLexer& lexer, std::initializer_list<int> comments,
                std::initializer_list<int> keywords, std::initializer_list<int> strings) {
    const QFont base = EditorFont();
    lexer.setDefaultFont(base);
    // Style -1 applies to every style, so the loops below only override the listed styles.
    lexer.setFont(base, -1);
    lexer.setColor(Qt::black, -1);
    lexer.setPaper(Qt::white, -1);
    for (int s : comments) {
        QFont f = base;
        f.setItalic(true);
        lexer.setFont(f, s);
        lexer.setColor(kNavy, s);
    }
    for (int s : keywords) {
        QFont f = base;
        f.setBold(true);
        lexer.setFont(f, s);
        lexer.setColor(Qt::black, s);
    }
    for (int s : strings) lexer.setColor(kNavy, s);
}

// Also used for QsciLexerJavaScript, which derives from QsciLexerCPP and shares its style numbers.
void StyleCpp(QsciLexerCPP& l) {
    StyleLexer(l,
               {QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                QsciLexerCPP::CommentLineDoc},
               {QsciLexerCPP::Keyword, QsciLexerCPP::KeywordSet2},
               {QsciLexerCPP::DoubleQuotedString, QsciLexerCPP::SingleQuotedString,
                QsciLexerCPP::UnclosedString});
    l.setFoldComments(true);
}

std::vector<int> PathOf(QTreeWidgetItem* item) {
    std::vector<int> path;
    // Walks from the item up to the top level and puts each index in front, so the path reads from
    // the root: {section, category, function}. A top-level item has no parent item, so its index
    // comes from the tree widget.
    for (; item; item = item->parent()) {
        QTreeWidgetItem* parent = item->parent();
        path.insert(path.begin(), parent ? parent->indexOfChild(item)
                                         : item->treeWidget()->indexOfTopLevelItem(item));
    }
    return path;
}

// depth is 0 for the root's children. With expandLevel 2 only depth 0 opens: the sections show
// their categories, and the categories stay closed.
void AddNodes(QTreeWidgetItem* parent, const TTreeNode& node, int depth, int expandLevel) {
    for (const TTreeNode& child : node.Children) {
        auto* item = new QTreeWidgetItem(parent, QStringList{Q(child.Text)});
        AddNodes(item, child, depth + 1, expandLevel);
        // Nodes above the expand level show their children.
        if (depth < expandLevel - 1) item->setExpanded(true);
    }
}

// Set by pt_ui_SetTestHook. When it is set, each run calls it once, after the dialog's modal loop
// has started.
void (*testHook)(QDialog*) = nullptr;

class TOptionsDialog final : public QDialog, public IOptionsDialogView {
public:
    explicit TOptionsDialog(IOptionsDialogPresenter& p) : p_(p) {
        const TDialogTexts& t = p.Texts();
        setObjectName("frmOptions");
        setWindowTitle(Q(t.Caption));
        // A right-to-left language mirrors every layout in the dialog, the splitter and the bottom
        // panel included.
        setLayoutDirection(t.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                       Qt::WindowMaximizeButtonHint);
        setSizeGripEnabled(true);
        const TDialogRect min = p.MinimumSize();
        // The presenter gives Width and Height only; with the size grip the user can resize down
        // to this size.
        setMinimumSize(min.Width, min.Height);

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(3, 3, 3, 3);
        outer->setSpacing(0);

        // Top panel: language and files.
        auto* panTop = new QWidget(this);
        panTop->setObjectName("panTop");
        panTop->setFixedHeight(41);
        auto* top = new QHBoxLayout(panTop);
        top->setContentsMargins(6, 0, 6, 0);
        top->setSpacing(6);
        auto* lbl = new QLabel(Q(t.LabelType), panTop);
        lbl->setObjectName("lblType");
        combo_ = new QComboBox(panTop);
        combo_->setObjectName("comboType");
        // Items are added in the presenter's order, so a combo index is the same number as
        // LanguageIndex, LanguageChanged and SetHighlighting use.
        for (const std::string& l : p.Languages()) combo_->addItem(Q(l));
        combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The label's mnemonic, if its caption has one, moves the focus to the combo.
        lbl->setBuddy(combo_);
        btnLoad_ = new QPushButton(Q(t.Load), panTop);
        btnLoad_->setObjectName("btnLoad");
        btnSave_ = new QPushButton(Q(t.Save), panTop);
        btnSave_->setObjectName("btnSave");
        top->addWidget(lbl);
        top->addWidget(combo_, 1);
        top->addSpacing(12);
        top->addWidget(btnLoad_);
        top->addWidget(btnSave_);
        outer->addWidget(panTop);

        // Editor with its status line, and the function tree to the right.
        splitter_ = new QSplitter(Qt::Horizontal, this);
        splitter_->setObjectName("splR");
        splitter_->setChildrenCollapsible(false);
        auto* editorPane = new QWidget(splitter_);
        auto* ev = new QVBoxLayout(editorPane);
        ev->setContentsMargins(0, 0, 0, 0);
        ev->setSpacing(0);
        editor_ = new QsciScintilla(editorPane);
        editor_->setObjectName("edtExpr");
        editor_->setUtf8(true);
        editor_->setFont(EditorFont());
        editor_->setMarginType(0, QsciScintilla::NumberMargin);
        editor_->setMarginLineNumbers(0, true);
        editor_->setMarginsFont(EditorFont());
        // The line-number margin is as wide as five digits in the margin font; margin 1 is hidden.
        editor_->setMarginWidth(0, "00000");
        editor_->setMarginWidth(1, 0);
        editor_->setMarginsBackgroundColor(QColor(236, 236, 236));
        editor_->setCaretLineVisible(false);
        editor_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
        editor_->setAutoIndent(true);
        editor_->setTabWidth(2);
        editor_->setMinimumWidth(80);
        // A horizontal scroll bar only when a line is wider than the view; a little air
        // between the gutter and the text.
        editor_->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
        editor_->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
        editor_->SendScintilla(QsciScintillaBase::SCI_SETMARGINLEFT, 0UL, 4L);
        status_ = new QLabel(editorPane);
        status_->setObjectName("stsEditor");
        status_->setFrameShape(QFrame::StyledPanel);
        status_->setFrameShadow(QFrame::Sunken);
        status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        status_->setContentsMargins(4, 1, 4, 1);
        // Keeps a long status text from holding the editor pane wide when the splitter narrows it.
        status_->setMinimumWidth(1);
        ev->addWidget(editor_, 1);
        ev->addWidget(status_);
        tree_ = new QTreeWidget(splitter_);
        tree_->setObjectName("fsTree1");
        tree_->setHeaderHidden(true);
        tree_->setMinimumWidth(80);
        tree_->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tree is read-only; it is used only through double clicks and its context menu.
        tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        splitter_->addWidget(editorPane);
        splitter_->addWidget(tree_);
        // On resize only the editor pane grows or shrinks; the tree keeps its width.
        splitter_->setStretchFactor(0, 1);
        splitter_->setStretchFactor(1, 0);
        outer->addWidget(splitter_, 1);

        // Bottom panel: Check, OK, Cancel around the middle.
        pBot_ = new QWidget(this);
        pBot_->setObjectName("pBot");
        pBot_->setFixedHeight(45);
        btnCheck_ = new QPushButton(Q(t.Check), pBot_);
        btnCheck_->setObjectName("btnCheck");
        btnOK_ = new QPushButton(Q(t.OK), pBot_);
        btnOK_->setObjectName("btnOK");
        btnCancel_ = new QPushButton(Q(t.Cancel), pBot_);
        btnCancel_->setObjectName("btnCancel");
        // With autoDefault off, focus never makes a button the default, so Enter always goes to
        // Cancel, the only default button.
        for (QPushButton* b : {btnCheck_, btnOK_, btnCancel_, btnLoad_, btnSave_}) {
            b->setAutoDefault(false);
            b->setMinimumWidth(75);
        }
        btnCancel_->setDefault(true);
        // pBot_ has no layout: the event filter places the three buttons by hand on each resize of
        // the panel.
        pBot_->installEventFilter(this);
        outer->addWidget(pBot_);

        menu_ = new QMenu(tree_);
        menu_->setObjectName("popupTree");
        QAction* paste = menu_->addAction(Q(t.PasteToEditor));
        QAction* copy = menu_->addAction(Q(t.Copy));
        menu_->addSeparator();
        QAction* copyAll = menu_->addAction(Q(t.CopyWithChildren));
        paste->setObjectName("miPaste");
        copy->setObjectName("miCopy");
        copyAll->setObjectName("miCopyWithChildren");

        // The tree from the catalogue.
        AddNodes(tree_->invisibleRootItem(), p.Tree(), 0, p.ExpandLevel());
        // Selects the first section, so the menu actions have a current item before the user
        // clicks.
        if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));

        // Geometry: the presenter's bounds, kept on a screen.
        const TDialogRect b = p.Bounds();
        resize(b.Width, b.Height);
        move(b.Left, b.Top);
        // The tree is at least its minimum width of 80, and the editor gets the rest. Example:
        // Width 463 and tree 157 give editor 463 - 157 - 12 = 294.
        const int treeWidth = std::max(p.TreeWidth(), 80);
        splitter_->setSizes({std::max(b.Width - treeWidth - 12, 80), treeWidth});
        // Centred when the presenter already placed the dialog over its owner, or when the
        // recorded rectangle touches no screen's available area.
        if (p.HasOwnerPlacement() || !OnSomeScreen(QRect(b.Left, b.Top, b.Width, b.Height)))
            CentreOnScreen();

        // Set before the signals are connected, so the opening index is not reported back as a
        // language change.
        combo_->setCurrentIndex(p.LanguageIndex());
        // Attach pushes the opened text, highlighting and enabling. It runs before textChanged is
        // connected, so that text does not come back as an EditorChanged.
        p.Attach(this);

        connect(combo_, &QComboBox::currentIndexChanged, this,
                [this](int i) { p_.LanguageChanged(i); });
        connect(editor_, &QsciScintilla::textChanged, this,
                [this] { p_.EditorChanged(S(editor_->text())); });
        connect(btnCheck_, &QPushButton::clicked, this, [this] { p_.CheckClicked(S(editor_->text())); });
        // The dialog closes only when the presenter answers true; otherwise it stays open, with
        // whatever the presenter showed.
        connect(btnOK_, &QPushButton::clicked, this, [this] {
            if (p_.OkClicked(S(editor_->text()))) accept();
        });
        // Cancel closes at once; the presenter hears of it only through Finish.
        connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
        connect(btnLoad_, &QPushButton::clicked, this, [this] { p_.LoadClicked(); });
        connect(btnSave_, &QPushButton::clicked, this, [this] { p_.SaveClicked(S(editor_->text())); });
        connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            // A right click selects the item under the pointer, so the menu acts on that item. On
            // empty space the previous current item stays.
            if (QTreeWidgetItem* it = tree_->itemAt(at)) tree_->setCurrentItem(it);
            menu_->popup(tree_->viewport()->mapToGlobal(at));
        });
        connect(tree_, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* it) { p_.TreeAction(TTreeAction::DoubleClick, PathOf(it)); });
        // Each action reads the current item when it fires, not when the menu opened. With no
        // current item, nothing is reported.
        auto onSelected = [this](TTreeAction a) {
            return [this, a] {
                if (QTreeWidgetItem* it = tree_->currentItem()) p_.TreeAction(a, PathOf(it));
            };
        };
        connect(paste, &QAction::triggered, this, onSelected(TTreeAction::PasteToEditor));
        connect(copy, &QAction::triggered, this, onSelected(TTreeAction::Copy));
        connect(copyAll, &QAction::triggered, this, onSelected(TTreeAction::CopyWithChildren));
    }

    void Finish(bool accepted) {
        // Qt's move() places the frame and resize() sets the client size. Reporting the frame's
        // position with the client's width and height lets the next opening restore the same
        // window.
        const QRect frame = frameGeometry();
        p_.Closing(accepted, TDialogRect{frame.x(), frame.y(), width(), height()},
                   tree_->width(), S(editor_->text()));
    }

    // ---- IOptionsDialogView
    void SetScriptText(const std::string& text) override {
        // Only when the text differs: setText fires textChanged, which would report the same text
        // to the presenter again.
        if (S(editor_->text()) != text) editor_->setText(Q(text));
    }
    void SetHighlighting(int index) override {
        QsciLexer* lexer = nullptr;
        // 1 is C++, 2 JavaScript, 3 BasicScript. Any other index, 0 included, gets Pascal.
        switch (index) {
        case 1: {
            auto* l = new QsciLexerCPP(editor_);
            StyleCpp(*l);
            lexer = l;
            break;
        }
        case 2: {
            auto* l = new QsciLexerJavaScript(editor_);
            StyleCpp(*l);
            lexer = l;
            break;
        }
        case 3: {
            auto* l = new TBasicLexer(editor_);
            StyleLexer(*l, {TBasicLexer::Comment}, {TBasicLexer::Keyword}, {TBasicLexer::String});
            lexer = l;
            break;
        }
        default: {
            auto* l = new QsciLexerPascal(editor_);
            StyleLexer(*l,
                       {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis,
                        QsciLexerPascal::CommentLine},
                       {QsciLexerPascal::Keyword},
                       {QsciLexerPascal::SingleQuotedString, QsciLexerPascal::Character,
                        QsciLexerPascal::UnclosedString});
            lexer = l;
            break;
        }
        }
        // The old lexer is deleted only after the editor has switched away from it, so the editor
        // never holds a deleted lexer.
        QsciLexer* old = editor_->lexer();
        editor_->setLexer(lexer);
        delete old;
        // The margins font is set again after the lexer change, so the line numbers keep the
        // editor font.
        editor_->setMarginsFont(EditorFont());
    }
    void SetLanguageHint(const std::string& hint) override { combo_->setToolTip(Q(hint)); }
    void SetSaveCheckEnabled(bool enabled) override {
        btnSave_->setEnabled(enabled);
        btnCheck_->setEnabled(enabled);
    }
    void SetStatusText(const std::string& text) override { status_->setText(Q(text)); }
    void SetCaret(int line, int column) override {
        // The presenter counts from 1 and QScintilla from 0. Values below 1 clamp to the first
        // line or column.
        editor_->setCursorPosition(std::max(line - 1, 0), std::max(column - 1, 0));
        editor_->ensureCursorVisible();
    }
    void FocusEditor() override { editor_->setFocus(); }
    void InsertAtCaret(const std::string& text) override {
        // The inserted text replaces any selection; the caret is then at the selection's start.
        editor_->removeSelectedText();
        int line = 0, index = 0;
        editor_->getCursorPosition(&line, &index);
        editor_->insertAt(Q(text), line, index);
        editor_->setCursorPosition(line, index + static_cast<int>(Q(text).size()));
        editor_->setFocus();
    }
    void SetClipboardText(const std::string& text) override {
        QGuiApplication::clipboard()->setText(Q(text));
    }
    void ShowWarning(const std::string& title, const std::string& text) override {
        // It has no parent, so the box has no owner, as the interface promises; exec blocks until
        // it is dismissed.
        QMessageBox box(QMessageBox::Warning, Q(title), Q(text), QMessageBox::Ok);
        box.setObjectName("msgWarning");
        box.exec();
    }
    bool PickFile(bool save, TFileDialogRequest& request, std::string& path) override {
        QFileDialog dlg(this);
        dlg.setObjectName(save ? "SaveDialog1" : "OpenDialog1");
        // Qt's own dialog, so the object names set here and the filters behave the same on every
        // desktop.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        const QStringList filters = NameFilters(request.Filter);
        dlg.setNameFilters(filters);
        // FilterIndex is 1-based. Outside 1..count it is ignored, and Qt keeps its first filter.
        if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
            dlg.selectNameFilter(filters[request.FilterIndex - 1]);
        dlg.setDefaultSuffix(Q(request.DefaultExt));
        if (!request.InitialDir.empty()) dlg.setDirectory(Q(request.InitialDir));
        if (save) {
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
        } else {
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(QFileDialog::ExistingFile);
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        path = S(dlg.selectedFiles().first());
        // Written back only on success, so a cancelled dialog leaves the folder the presenter
        // asked for.
        request.InitialDir = S(dlg.directory().absolutePath());
        return true;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == pBot_ && e->type() == QEvent::Resize) PlaceButtons();
        // Passed on to the base filter, so the resize still reaches the panel.
        return QDialog::eventFilter(o, e);
    }

private:
    // OK in the middle of the panel, Check 4 pixels to its left, Cancel 4 to its right.
    void PlaceButtons() {
        const int w = pBot_->width();
        // All three buttons share one width: the widest size hint, at least 75.
        const int bw = std::max({btnCheck_->sizeHint().width(), btnOK_->sizeHint().width(),
                                 btnCancel_->sizeHint().width(), 75});
        const int bh = std::max(btnOK_->sizeHint().height(), 25);
        const int y = (pBot_->height() - bh) / 2;
        // This centres OK on the panel. Example: w 400 and bw 75 give lround(87.5) - 4 = 84, so OK
        // starts at 163 and Cancel at 242.
        const int checkLeft = static_cast<int>(std::lround(w / 2.0 - bw / 2.0 - bw)) - 4;
        btnCheck_->setGeometry(checkLeft, y, bw, bh);
        btnOK_->setGeometry(checkLeft + bw + 4, y, bw, bh);
        btnCancel_->setGeometry(checkLeft + 2 * (bw + 4), y, bw, bh);
    }

    static bool OnSomeScreen(const QRect& r) {
        // An empty rectangle counts as off-screen, so bounds never recorded lead to centring.
        if (r.width() <= 0 || r.height() <= 0) return false;
        for (QScreen* s : QGuiApplication::screens())
            if (s->availableGeometry().intersects(r)) return true;
        return false;
    }

    void CentreOnScreen() {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return;
        const QRect a = s->availableGeometry();
        // Centred on the primary screen's available area, without taskbars or panels. With no
        // screen the position stays as it is.
        move(a.x() + (a.width() - width()) / 2, a.y() + (a.height() - height()) / 2);
    }

    IOptionsDialogPresenter& p_;
    QComboBox* combo_;
    QPushButton *btnLoad_, *btnSave_, *btnCheck_, *btnOK_, *btnCancel_;
    QSplitter* splitter_;
    QsciScintilla* editor_;
    QLabel* status_;
    QTreeWidget* tree_;
    QWidget* pBot_;
    QMenu* menu_;
};

// The platform Qt will pick, as far as it can be known before starting it.
bool WouldUseXcb() {
    // An explicit QT_QPA_PLATFORM decides. Without it, xcb is assumed unless WAYLAND_DISPLAY is
    // set.
    const char* p = std::getenv("QT_QPA_PLATFORM");
    if (p && *p) return QByteArray(p).startsWith("xcb");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return !(w && *w);
}

// Starts the toolkit when the host has not: Qt ends the process when it cannot reach the
// display, so the X server is tried first.
bool EnsureApplication(std::string& error) {
    // A host that already runs Qt must run the widget flavour, and the dialog must be asked for on
    // that application's thread.
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            error = "the host runs Qt without widgets";
            return false;
        }
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            error = "it was asked for on a thread other than the one the toolkit runs on";
            return false;
        }
        return true;
    }
    if (WouldUseXcb()) {
        int screen = 0;
        // A null display name makes xcb use DISPLAY. This probe fails cleanly where Qt would end
        // the process.
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        const bool bad = !c || xcb_connection_has_error(c);
        // The connection object is freed on both paths, even when it only carries an error.
        if (c) xcb_disconnect(c);
        if (bad) {
            const char* d = std::getenv("DISPLAY");
            error = std::string("the display ") + (d ? d : "") + " cannot be reached";
            return false;
        }
    }
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "pipetask";
    static char* argv[] = {name, nullptr};
    // Kept for the life of the process: Qt cannot be started twice.
    new QApplication(argc, argv);
    // Closing the dialog, the application's only window, must not make the toolkit quit.
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

} // namespace

} // namespace pt::ui

PT_UI_EXPORT int pt_ui_RunOptionsDialog(pt::ui::IOptionsDialogPresenter* presenter,
                                        std::string* error) {
    using namespace pt::ui;
    std::string why;
    try {
        // The ABI is checked before any other call on the presenter, so a mismatched pair of
        // builds fails with a message.
        if (!presenter || presenter->Abi() != kOptionsDialogAbi) {
            why = "the dialog library does not match the plug-in";
        } else if (EnsureApplication(why)) {
            TOptionsDialog dlg(*presenter);
            // Posted with a zero delay, so it runs from within exec's loop, while the dialog is
            // showing.
            if (testHook) QTimer::singleShot(0, &dlg, [&dlg] { testHook(&dlg); });
            const bool accepted = dlg.exec() == QDialog::Accepted;
            // Called after exec returns and before dlg is destroyed, so the presenter reads live
            // widgets.
            dlg.Finish(accepted);
            return accepted ? 1 : 0;
        }
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "an unknown error in the dialog";
    }
    // error may be null; the reason is then dropped, but the call still answers -1.
    if (error) *error = why;
    return -1;
}

// For tests: called on the dialog's thread once the dialog runs its modal loop.
PT_UI_EXPORT void pt_ui_SetTestHook(void (*hook)(QDialog*)) { pt::ui::testHook = hook; }
