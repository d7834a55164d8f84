#include "script/front/fs_ibuilder.h"

#include "script/front/fs_iilparser.h"
#include "script/front/fs_iparser.h"
#include "script/front/fs_xml.h"
#include "value/TextUtil.h"
#include "value/fs_errors.h"
#include "value/fs_objects.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

namespace pt {

namespace {

using namespace std::string_view_literals;

bool Is(const TfsILNode* item, TfsILTag tag) {
    return item && item->Is(tag);
}

// Index of the first child with the tag; -1 if none.
int FindTag(const TfsILNode* e, TfsILTag tag) {
    for (int i = 0; i < e->Count(); ++i)
        if (e->Child(i)->Is(tag)) return i;
    return -1;
}

std::string TextOf(const TfsILNode* item) {
    return item->Text();
}

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

[[noreturn]] void Fail(std::string message) {
    RaiseError(std::move(message));
}

// The element's "pos" attribute.
std::string PosOf(const TfsILNode* e) {
    std::string pos;
    e->PosText(pos);
    return pos;
}

const TfsILNode* Child(const TfsILNode* e, int i) {
    return e->Child(i);
}

// ParseSourcePos, read directly for the usual "line:column" of the parser's output.
TPoint PositionOf(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon >= 1 && colon <= 9 && colon + 1 < text.size() && text.size() - colon - 1 <= 9) {
        TPoint p;
        bool digits = true;
        for (size_t i = 0; i < text.size() && digits; ++i) {
            if (i == colon) continue;
            const char c = text[i];
            digits = c >= '0' && c <= '9';
            int32_t& n = i < colon ? p.y : p.x;
            n = n * 10 + (c - '0');
        }
        if (digits) return p;
    }
    return ParseSourcePos(text);
}

bool IsExitOrReturn(const TfsItem& s) {
    return IsExactly<TfsReturnStmt>(s) || IsExactly<TfsExitStmt>(s);
}

// Statements after a return or exit of the same list never run (the exit request stops the
// list; BasicScript's End Function adds such an exit after a final Return).
void DropUnreachable(TfsStatement* list) {
    for (int i = 0; i + 1 < list->Count(); ++i) {
        if (!IsExitOrReturn(*list->At(i))) continue;
        while (list->Count() > i + 1) {
            TfsItem* dead = list->At(list->Count() - 1);
            list->Remove(dead);
            delete dead;
        }
        return;
    }
}

// `if c then <return or exit>` followed by a few statements at the end of a routine's body
// takes those statements as its else branch: when c holds, the exit request stops the list
// before them anyway, and when it does not they run in order with the same flag checks. The
// body of `if (n < 2) return n; return f(n);` is then one statement, as in Pascal's
// if..then..else. Bounded (a few statements, a few folds), so nesting stays shallow and the
// build linear.
void FoldEarlyReturns(TfsStatement* list) {
    constexpr int kMaxTail = 4;
    constexpr int kMaxFolds = 4;
    int folds = 0;
    DropUnreachable(list);
    for (int i = list->Count() - 2; i >= 0 && folds < kMaxFolds; --i) {
        if (list->Count() - 1 - i > kMaxTail) break;
        auto* s = static_cast<TfsStatement*>(list->At(i));
        if (!IsExactly<TfsIfStmt>(*s)) continue;
        auto* branch = static_cast<TfsIfStmt*>(s);
        if (branch->Count() != 1 || branch->ElseBranch->Count() != 0) continue;
        if (!IsExitOrReturn(*branch->At(0))) continue;
        while (list->Count() > i + 1) {
            TfsItem* moved = list->At(i + 1);
            list->Remove(moved);
            branch->ElseBranch->Add(moved);
        }
        ++folds;
    }
}

// The assignment statement of a compound operator's first character ("*", "+", "-", "/", "&";
// anything else a plain assignment), holding target and source.
TfsAssignmentStmt* NewAssignment(char op, TfsScript* script, const TfsSourcePos& pos,
                                 const std::string& unit, TfsDesignator* target,
                                 TfsExpression* source) {
    TfsAssignmentStmt* s;
    switch (op) {
    case '*':
        s = new TfsAssignMulStmt(script, pos, unit);
        break;
    case '+':
        s = new TfsAssignPlusStmt(script, pos, unit);
        break;
    case '-':
        s = new TfsAssignMinusStmt(script, pos, unit);
        break;
    case '/':
        s = new TfsAssignDivStmt(script, pos, unit);
        break;
    case '&':
        s = new TfsAssignStrCatStmt(script, pos, unit);
        break;
    default:
        s = new TfsAssignmentStmt(script, pos, unit);
        break;
    }
    s->Target = target;
    s->Source = source;
    return s;
}

} // namespace

TfsILBuilder::TfsILBuilder(TfsScript& owner, bool needDeclareVars, const TfsParser* scanner,
                           const TfsXMLItem* grammarTypes)
    : owner_(owner), needDeclareVars_(needDeclareVars), scanner_(scanner),
      grammarTypes_(grammarTypes) {}

TfsILBuilder::~TfsILBuilder() {
    delete spareRoot_;
}

void TfsILBuilder::Note(const TfsILNode* element) {
    errorNode_ = element;
}

void TfsILBuilder::NotePos(TfsSourcePos pos) {
    errorNode_ = nullptr;
    errorPos_ = pos;
}

TfsSourcePos TfsILBuilder::NotedPos() const {
    if (errorNode_) {
        errorPos_ = errorNode_->SourcePos();
        errorNode_ = nullptr;
    }
    return errorPos_;
}

const std::string& TfsILBuilder::ErrorPosition() const {
    NotedPos().WriteTo(errorText_);
    return errorText_;
}

// ---- program and statements --------------------------------------------------------------------

void TfsILBuilder::BuildProgram(const TfsILNode* root) {
    withList_.clear();
    owner_.ErrorUnitName.clear();
    unitName_.clear();
    try {
        BuildElement(root, &owner_);
        FlushCodeLines();
        owner_.ErrorLocation.clear();
    } catch (const EScriptError& e) {
        FlushCodeLines();
        owner_.ErrorText = e.message();
        owner_.ErrorLocation = ErrorPosition();
        owner_.ErrorUnitName = unitName_;
        withList_.clear();
    }
}

void TfsILBuilder::DeclareRoutinesIn(const TfsILNode* element, TfsScript* script) {
    for (int i = 0; i < element->Count(); ++i) {
        const TfsILNode* c = element->Items(i);
        if (Is(c, TfsILTag::Procedure) || Is(c, TfsILTag::Function))
            DeclareRoutine(c, script);
        else if (Is(c, TfsILTag::Compoundstmt))
            DeclareRoutinesIn(c, script);
    }
}

void TfsILBuilder::BuildElement(const TfsILNode* element, TfsScript* script) {
    const TfsILNode* saved = programElement_;
    const TfsILNode* savedTypes = programTypes_;
    programElement_ = element;
    // Looked up once per element: a program's children are as many as its declarations.
    const int types = FindTag(element, TfsILTag::Types);
    programTypes_ = types >= 0 ? element->Items(types) : nullptr;
    DeclareRoutinesIn(element, script);
    for (int i = 0; i < element->Count(); ++i)
        BuildStatement(element->Items(i), script, script->Statements.get());
    programElement_ = saved;
    programTypes_ = savedTypes;
}

void TfsILBuilder::BuildChildren(const TfsILNode* element, TfsScript* script, TfsStatement* list) {
    for (int i = 0; i < element->Count(); ++i) BuildStatement(element->Items(i), script, list);
}

TfsStatement* TfsILBuilder::Record(TfsStatement* stmt, TfsStatement* list) {
    list->Add(stmt);
    return stmt;
}

void TfsILBuilder::BuildStatement(const TfsILNode* element, TfsScript* script, TfsStatement* list) {
    const TfsILTag tag = element->Tag();
    const TfsSourcePos pos = element->SourcePos();
    Note(element);
    bool isStatement = true;

    switch (tag) {
    case TfsILTag::Assignstmt: {
        BuildAssignment(element, script, list);
        break;
    }
    case TfsILTag::Callstmt: {
        auto* s = new TfsCallStmt(script, pos, unitName_);
        Record(s, list);
        s->Target = BuildDesignator(Child(element, 0), script);
        if (const TfsILNode* m = Child(element, 1)) {
            s->Modifier = TextOf(m);
            if (s->Target->ReadOnly) Fail("Left side cannot be assigned to");
        }
        s->Prepare();
        break;
    }
    case TfsILTag::Ifstmt: {
        auto* s = new TfsIfStmt(script, pos, unitName_);
        Record(s, list);
        s->Condition = BuildExpression(Child(element, 0), script);
        for (int i = 1; i < element->Count(); ++i) {
            const TfsILNode* c = element->Items(i);
            if (Is(c, TfsILTag::Thenstmt))
                BuildChildren(c, script, s);
            else if (Is(c, TfsILTag::Elsestmt))
                BuildChildren(c, script, s->ElseBranch.get());
        }
        break;
    }
    case TfsILTag::Casestmt: {
        auto* s = new TfsCaseStmt(script, pos, unitName_);
        Record(s, list);
        s->Condition = BuildExpression(Child(element, 0), script);
        const int n = element->Count();
        for (int i = 1; i < n; ++i) {
            const TfsILNode* c = element->Items(i);
            if (Is(c, TfsILTag::Caseselector)) {
                // An empty branch ("1: ;") leaves the selector without a statement child; it
                // still matches, so that its value does not fall through to the else part.
                if (c->Count() < 1 || c->Count() > 2 || !Is(c->Items(0), TfsILTag::Set)) continue;
                auto* sel = new TfsCaseSelector(script, c->SourcePos(), unitName_);
                s->Add(sel);
                sel->Values = BuildSet(c->Items(0), script);
                if (c->Count() == 2) BuildStatement(c->Items(1), script, sel);
            } else if (i == n - 1) {
                BuildStatement(c, script, s->ElseBranch.get());
            }
        }
        break;
    }
    case TfsILTag::Forstmt:
    case TfsILTag::Vbforstmt: {
        BuildFor(element, script, list, tag == TfsILTag::Vbforstmt);
        break;
    }
    case TfsILTag::Cppforstmt: {
        auto* s = new TfsCppForStmt(script, pos, unitName_);
        Record(s, list);
        // The init and step parts as BuildStatement builds them, the compound statement
        // around their parts taken without the walk through the statement kinds.
        const auto clause = [&](const TfsILNode* c, TfsStatement* into) {
            if (!c) return;
            if (c->Tag() != TfsILTag::Compoundstmt) return BuildStatement(c, script, into);
            Note(c);
            BuildChildren(c, script, into);
        };
        clause(Child(element, 0), &s->InitList);
        s->Condition = BuildExpression(Child(element, 1), script);
        clause(Child(element, 2), &s->StepList);
        if (const TfsILNode* c = Child(element, 3)) BuildStatement(c, script, s);
        break;
    }
    case TfsILTag::Whilestmt: {
        auto* s = new TfsWhileStmt(script, pos, unitName_);
        Record(s, list);
        s->Condition = BuildExpression(Child(element, 0), script);
        if (const TfsILNode* c = Child(element, 1)) BuildStatement(c, script, s);
        break;
    }
    case TfsILTag::Repeatstmt: {
        auto* s = new TfsRepeatStmt(script, pos, unitName_);
        Record(s, list);
        int last = element->Count() - 1;
        if (last >= 0 && Is(element->Items(last), TfsILTag::Inverse)) {
            s->Inverse = true;
            --last;
        }
        for (int i = 0; i < last; ++i) BuildStatement(element->Items(i), script, s);
        s->Condition = BuildExpression(Child(element, last), script);
        break;
    }
    case TfsILTag::Trystmt: {
        auto* s = new TfsTryStmt(script, pos, unitName_);
        Record(s, list);
        for (int i = 0; i < element->Count(); ++i) {
            const TfsILNode* c = element->Items(i);
            if (Is(c, TfsILTag::Exceptstmt)) {
                s->IsExcept = true;
                BuildChildren(c, script, s->Handler.get());
            } else if (Is(c, TfsILTag::Finallystmt)) {
                BuildChildren(c, script, s->Handler.get());
            } else {
                BuildStatement(c, script, s);
            }
        }
        break;
    }
    case TfsILTag::Break: {
        Record(new TfsBreakStmt(script, pos, unitName_), list);
        break;
    }
    case TfsILTag::Continue: {
        Record(new TfsContinueStmt(script, pos, unitName_), list);
        break;
    }
    case TfsILTag::Exit: {
        Record(new TfsExitStmt(script, pos, unitName_), list);
        break;
    }
    case TfsILTag::Return: {
        int line = 0, column = 0;
        if (element->Count() > 0 && withList_.empty() &&
            element->Items(0)->Position(false, line, column)) {
            // What <dsgn pos=P><node text="Result" pos=P/></dsgn> builds (P the expression's
            // position), without making the elements.
            NotePos(TfsSourcePos::At(line, column));
            AssignTo(std::unique_ptr<TfsDesignator>(LoneName("Result", script)), "Result", element,
                     element->Items(0), ' ', script, list);
        } else if (element->Count() > 0 && element->Items(0)->Position(false, line, column)) {
            // <dsgn pos=P><node text="Result" pos=P/></dsgn>, P the expression's position.
            static constexpr std::string_view kResult = "Result";
            const TfsILNode* result = made_.MakeNode("node", line, column, &kResult, nullptr);
            const TfsILNode* target = made_.MakeNode("dsgn", line, column, nullptr, result);
            BuildAssignment(made_.WithFirstChild(element, target), script, list);
        } else if (element->Count() > 0) {
            const TfsILNode* first = element->Items(0);
            const std::string exprPos = PosOf(first);
            auto dsgn = std::make_unique<TfsXMLItem>();
            dsgn->Name = "dsgn";
            dsgn->SetProp("pos", exprPos);
            TfsXMLItem* node = dsgn->Add();
            node->Name = "node";
            node->SetProp("text", "Result");
            node->SetProp("pos", exprPos);
            const TfsILNode* target = made_.Adopt(dsgn.get());
            madeItems_.push_back(std::move(dsgn));
            BuildAssignment(made_.WithFirstChild(element, target), script, list);
        }
        Note(element);
        if (element->Count() > 0 && FastPathsEnabled()) {
            // The assignment just added and the exit become one statement.
            auto* assign = static_cast<TfsStatement*>(list->At(list->Count() - 1));
            list->Remove(assign);
            auto* r = new TfsReturnStmt(script, pos, unitName_);
            r->Take(assign);
            Record(r, list);
        } else {
            Record(new TfsExitStmt(script, pos, unitName_), list);
        }
        break;
    }
    case TfsILTag::With: {
        BuildWith(element, script, list);
        break;
    }
    case TfsILTag::Delete: {
        auto* s = new TfsCallStmt(script, pos, unitName_);
        Record(s, list);
        s->Target = BuildDesignator(Child(element, 0), script, TDesignatorMode::Deletion);
        break;
    }
    case TfsILTag::Compoundstmt: {
        isStatement = false;
        BuildChildren(element, script, list);
        break;
    }
    case TfsILTag::Uses: {
        isStatement = false;
        BuildUses(element, script);
        break;
    }
    case TfsILTag::Var: {
        isStatement = false;
        DeclareVariables(element, script, list);
        break;
    }
    case TfsILTag::Const: {
        isStatement = false;
        DeclareConstant(element, script);
        break;
    }
    case TfsILTag::Procedure:
    case TfsILTag::Function: {
        isStatement = false;
        int at = FindTag(element, TfsILTag::Name);
        if (at < 0) Fail("Identifier expected");
        Note(element->Items(at));
        auto* routine =
            dynamic_cast<TfsProcVariable*>(FindVariable(script, TextOf(element->Items(at))));
        if (!routine) Fail("Undeclared identifier: " + Quoted(TextOf(element->Items(at))));
        BuildElement(element, routine->Body());
        if (FastPathsEnabled()) FoldEarlyReturns(routine->Body()->Statements.get());
        break;
    }
    default: {
        isStatement = false;
        break;
    }
    }
    if (isStatement) NoteCodeLine(pos);
}

void TfsILBuilder::NoteCodeLine(TfsSourcePos pos) {
    // Only the line counts.
    int32_t line = 0, column = 0;
    if (!pos.Numbers(line, column) || line < 0) {
        FlushCodeLines(); // the lines noted before come first, as they were built
        owner_.RecordCodeLine(unitName_, pos.Text());
        return;
    }
    if (codeLines_.empty() || codeLines_.back().unit != unitName_) {
        codeLines_.push_back(CodeLines{unitName_, {}});
        codeLines_.back().lines.reserve(256);
    }
    std::vector<int32_t>& lines = codeLines_.back().lines;
    if (lines.empty() || lines.back() != line) lines.push_back(line);
}

void TfsILBuilder::FlushCodeLines() {
    for (CodeLines& c : codeLines_) {
        std::vector<int32_t>& lines = c.lines;
        // Noted in the order built, which is mostly the order of the text (a statement notes
        // its line after those of the statements it holds). Lines of a unit's text (none
        // negative) are set as bits and read back in order, when there are not far fewer lines
        // noted than numbers they span; read back from the bits they come once each, otherwise
        // repeats are dropped after the sort.
        bool once = false;
        if (!std::is_sorted(lines.begin(), lines.end())) {
            const auto top = static_cast<size_t>(*std::max_element(lines.begin(), lines.end()));
            if (top / 64 <= lines.size() + 64) {
                std::vector<uint64_t> bits(top / 64 + 1);
                for (const int32_t line : lines)
                    bits[static_cast<size_t>(line) / 64] |= uint64_t{1} << (line % 64);
                lines.clear();
                for (size_t w = 0; w < bits.size(); ++w)
                    for (uint64_t b = bits[w]; b; b &= b - 1)
                        lines.push_back(static_cast<int32_t>(w * 64 + std::countr_zero(b)));
                once = true;
            } else {
                std::sort(lines.begin(), lines.end());
            }
        }
        if (!once) lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        owner_.RecordCodeLines(c.unit, c.lines);
    }
    codeLines_.clear();
}

void TfsILBuilder::BuildAssignment(const TfsILNode* element, TfsScript* script,
                                   TfsStatement* list) {
    if (element->Count() > 0 && Is(element->Items(0), TfsILTag::Assignstmt)) {
        BuildAssignment(element->Items(0), script, list);
        return;
    }
    // The compound operator (its first character: "+", "-", "*", "/", "&"), ' ' for none.
    char modifier = ' ';
    const TfsILNode* targetElement = Child(element, 0);
    std::unique_ptr<TfsDesignator> target(BuildDesignator(targetElement, script));
    int src = 1;
    if (const TfsILNode* m = Child(element, 1); Is(m, TfsILTag::Modificator)) {
        std::string buffer;
        const std::string_view text = m->TextView(buffer);
        if (!text.empty()) modifier = text[0];
        src = 2;
    }
    // The target's text when it is a lone name (what x op e's x is compared with).
    std::string nameBuffer;
    std::string_view name;
    if (targetElement && targetElement->Is(TfsILTag::Dsgn) && targetElement->Count() == 1 &&
        targetElement->Child(0)->Is(TfsILTag::Node))
        name = targetElement->Child(0)->TextView(nameBuffer);
    AssignTo(std::move(target), name, element, Child(element, src), modifier, script, list);
}

void TfsILBuilder::AssignTo(std::unique_ptr<TfsDesignator> target, std::string_view targetName,
                            const TfsILNode* element, const TfsILNode* srcElement, char modifier,
                            TfsScript* script, TfsStatement* list) {
    if (!srcElement) Fail("Expression expected");
    TfsOperatorCode shortCode = opcNone;
    const TfsILNode* shortOp = nullptr;
    const TfsILNode* tail =
        modifier == ' ' ? CompoundTail(targetName, srcElement, *target, shortCode, shortOp)
                        : nullptr;
    if (tail) {
        // What building x op e and cutting it gives, in the same order: e and its errors,
        // op's type check, the target's checks against the type x op e has.
        std::unique_ptr<TfsExpression> source(BuildExpression(tail, script, false));
        TfsVarType type;
        std::string typeName;
        const std::string error = source->CheckAsRightOf(shortCode, shortOp->SourcePos(),
                                                         *target->LinkedRef, type, typeName);
        if (!error.empty()) {
            NotePos(TfsSourcePos::FromText(error));
            Fail("Incompatible types");
        }
        if (target->ReadOnly) Fail("Left side cannot be assigned to");
        if (!AcceptsAssignment(target->TypeCode, target->TypeName, type, typeName, script))
            Fail("Incompatible types: " + Quoted(TypeNameText(target->TypeCode, target->TypeName)) +
                 ", " + Quoted(TypeNameText(type, typeName)));
        source->Compile();
        const char op = shortCode == opcMul     ? '*'
                        : shortCode == opcPlus  ? '+'
                        : shortCode == opcMinus ? '-'
                                                : '/';
        TfsAssignmentStmt* s = NewAssignment(op, script, element->SourcePos(), unitName_,
                                             target.release(), source.release());
        list->Add(s);
        s->Prepare();
        return;
    }
    // Compiled once the compound form has cut the tree (x := x + e keeps e).
    std::unique_ptr<TfsExpression> source(BuildExpression(srcElement, script, false));
    if (target->ReadOnly) Fail("Left side cannot be assigned to");
    CheckAssignable(target.get(), source.get(), script);
    if (modifier == ' ')
        modifier = source->TryCompound(target.get());
    else
        source->Compile();

    TfsAssignmentStmt* s = NewAssignment(modifier, script, element->SourcePos(), unitName_,
                                         target.release(), source.release());
    list->Add(s);
    s->Prepare();
}

const TfsILNode* TfsILBuilder::CompoundTail(std::string_view targetName, const TfsILNode* source,
                                            const TfsDesignator& target,
                                            TfsOperatorCode& code, const TfsILNode*& opElement) {
    // Long tails build as they always did (their depth is checked as part of the whole).
    constexpr int kMaxTail = 63;
    const int n = source->Count();
    if (n < 3 || n - 2 > kMaxTail || !source->Is(TfsILTag::Expr) || !withList_.empty() ||
        target.Kind != dkVariable || target.LateBindingSource || !target.LinkedRef)
        return nullptr;
    auto loneName = [](const TfsILNode* d) {
        return d && d->Is(TfsILTag::Dsgn) && d->Count() == 1 && d->Child(0)->Is(TfsILTag::Node)
                   ? d->Child(0)
                   : nullptr;
    };
    const TfsILNode* x = loneName(source->Child(0));
    if (targetName.empty() || !x) return nullptr;
    // x names what the target's lone name found (the same text, looked up from the same
    // scope outside any with): no second lookup.
    std::string xb;
    if (!IsSameText(targetName, x->TextView(xb))) return nullptr;
    const TfsILNode* op = source->Child(1);
    std::string ob;
    int priority = 0;
    if (!op->Is(TfsILTag::Op) || !BinaryOperatorOf(op->TextView(ob), code, priority) ||
        !(code == opcPlus || code == opcMinus || code == opcMul || code == opcDivFloat))
        return nullptr;
    // e: operands and binary operators in turn, each binding tighter than op, so that op
    // stays the root; anything else (brackets, unary operators, nested parts) builds whole.
    for (int i = 2; i < n; ++i) {
        const TfsILNode* c = source->Child(i);
        if ((i - 2) % 2 == 0) {
            if (!c->Is(TfsILTag::Dsgn) && !c->Is(TfsILTag::Number) && !c->Is(TfsILTag::String))
                return nullptr;
        } else {
            TfsOperatorCode inner;
            int innerPriority = 0;
            if (!c->Is(TfsILTag::Op) || i == n - 1 ||
                !BinaryOperatorOf(c->TextView(ob), inner, innerPriority) ||
                innerPriority >= priority)
                return nullptr;
        }
    }
    opElement = op;
    return made_.WithoutFirstChildren(source, 2);
}

void TfsILBuilder::BuildFor(const TfsILNode* element, TfsScript* script, TfsStatement* list,
                            bool vb) {
    const TfsSourcePos pos = element->SourcePos();
    TfsStatement* stmt;
    if (vb)
        stmt = new TfsVbForStmt(script, pos, unitName_);
    else
        stmt = new TfsForStmt(script, pos, unitName_);
    list->Add(stmt);

    const TfsILNode* counterElement = Child(element, 0);
    if (!counterElement) Fail("Identifier expected");
    Note(counterElement);
    TfsCustomVariable* item = FindVariable(script, TextOf(counterElement));
    TfsVariable* counter = AsScriptVariable(item);
    if (!counter || !(counter->TypeCode == fvtInt || counter->TypeCode == fvtFloat ||
                      counter->TypeCode == fvtVariant || counter->TypeCode == fvtInt64))
        Fail("For loop variable must be numeric variable");

    std::unique_ptr<TfsExpression> start(BuildExpression(Child(element, 1), script));
    CheckAssignable(counter, start.get(), script);
    int next = 2;
    bool down = false;
    if (!vb && Is(Child(element, 2), TfsILTag::Downto)) {
        down = true;
        next = 3;
    }
    std::unique_ptr<TfsExpression> end(BuildExpression(Child(element, next), script));
    CheckAssignable(counter, end.get(), script);
    ++next;
    std::unique_ptr<TfsExpression> step;
    if (vb && Is(Child(element, next), TfsILTag::Expr)) {
        step.reset(BuildExpression(Child(element, next), script));
        CheckAssignable(counter, step.get(), script);
        ++next;
    }
    if (vb) {
        auto* s = static_cast<TfsVbForStmt*>(stmt);
        s->Counter = counter;
        s->StartValue = start.release();
        s->EndValue = end.release();
        s->Step = step.release();
    } else {
        auto* s = static_cast<TfsForStmt*>(stmt);
        s->Counter = counter;
        s->StartValue = start.release();
        s->EndValue = end.release();
        s->Down = down;
    }
    if (const TfsILNode* body = Child(element, next)) BuildStatement(body, script, stmt);
}

void TfsILBuilder::BuildWith(const TfsILNode* element, TfsScript* script, TfsStatement* list) {
    const int n = element->Count();
    const size_t mark = withList_.size();
    // An empty body ("with a do ;") leaves no statement element: then every child is a
    // designator, and each is still checked and evaluated.
    const int body = n > 0 && !Is(element->Items(n - 1), TfsILTag::Dsgn) ? n - 1 : n;
    for (int i = 0; i < body; ++i) {
        const TfsILNode* c = element->Items(i);
        std::unique_ptr<TfsDesignator> d(BuildDesignator(c, script));
        // Reported where the designator's last step stands (a.b: at b), the position its
        // building noted last.
        if (d->TypeCode != fvtClass && d->TypeCode != fvtVariant) Fail("Class type required");
        std::string name;
        for (int k = 0;; ++k) {
            name = "_WithList_" + std::to_string(k);
            bool used = script->LookupLocal(name) != nullptr;
            for (const auto& w : withList_)
                if (IsSameText(w.first, name)) used = true;
            if (!used) break;
        }
        auto* var = new TfsVariable(name, d->TypeCode, d->TypeName);
        script->AddItem(name, var);
        auto* s = new TfsWithStmt(script, element->SourcePos(), unitName_);
        list->Add(s);
        s->Variable = var;
        s->Target = d.release();
        withList_.emplace_back(name, s);
    }
    if (body < n) BuildStatement(element->Items(body), script, list);
    withList_.resize(mark);
}

void TfsILBuilder::BuildUses(const TfsILNode* element, TfsScript* script) {
    const std::string saved = unitName_;
    unitName_ = element->Prop("unit");
    if (owner_.OnGetILUnit) {
        std::string text;
        owner_.OnGetILUnit(script, unitName_, text);
        if (!text.empty()) {
            TfsXMLDocument doc;
            doc.LoadFromString(text);
            TfsILTree tree;
            try {
                BuildElement(tree.Adopt(doc.Root()), script);
            } catch (...) {
                NotedPos(); // the position outlives this unit's tree
                typeAliases_.clear();
                throw;
            }
            typeAliases_.clear(); // they may name this tree's types elements
        }
    } else {
        for (int i = 0; i < element->Count(); ++i) BuildElement(element->Items(i), script);
    }
    unitName_ = saved;
}

// ---- declarations ------------------------------------------------------------------------------

void TfsILBuilder::CheckRedeclared(TfsScript* script, const std::string& name) {
    if (script->LookupLocal(name)) Fail("Identifier redeclared: " + Quoted(name));
}

void TfsILBuilder::DeclareVariables(const TfsILNode* element, TfsScript* script,
                                    TfsStatement* list) {
    const DeclarationShape shape = ShapeOf(element);
    for (int i = 0; i < element->Count(); ++i) {
        const TfsILNode* c = element->Items(i);
        Note(c);
        if (!Is(c, TfsILTag::Ident)) continue;
        const std::string name = TextOf(c);
        CheckRedeclared(script, name);
        TfsCustomVariable* v = CreateVariable(element, shape, script, false, false, list, name, i);
        script->AddItem(name, v);
    }
}

void TfsILBuilder::DeclareConstant(const TfsILNode* element, TfsScript* script) {
    const TfsILNode* nameElement = Child(element, 0);
    if (!nameElement) Fail("Identifier expected");
    Note(nameElement);
    const std::string name = TextOf(nameElement);
    CheckRedeclared(script, name);
    const TfsILNode* exprElement = Child(element, 1);
    if (!exprElement) Fail("Expression expected");
    std::unique_ptr<TfsExpression> e(BuildExpression(exprElement, script));
    Variant value = e->ReadValue();
    auto v = std::make_unique<TfsVariable>(name, e->TypeCode, e->TypeName);
    v->WriteValue(value);
    v->ReadOnly = true;
    v->SourcePos = nameElement->SourcePos();
    v->SourceUnit = unitName_;
    script->AddItem(name, v.release());
}

void TfsILBuilder::DeclareRoutine(const TfsILNode* element, TfsScript* script) {
    std::string name, typeName;
    TfsVarType code = fvtVariant;
    bool isFunction;
    if (Is(element, TfsILTag::Procedure)) {
        const TfsILNode* n = Child(element, 0);
        if (!n) Fail("Identifier expected");
        Note(n);
        name = TextOf(n);
        CheckRedeclared(script, name);
        code = fvtInt;
        isFunction = false;
    } else {
        bool named = false;
        bool isVoid = false;
        for (int i = 0; i < element->Count(); ++i) {
            const TfsILNode* c = element->Items(i);
            if (Is(c, TfsILTag::Type)) {
                Note(c);
                typeName = TextOf(c);
                // As written: the grammar's alias turns "void" into "integer".
                isVoid = IsSameText(typeName, "void");
                code = ResolveType(typeName, script);
            } else if (Is(c, TfsILTag::Name) && !named) {
                Note(c);
                name = TextOf(c);
                named = true;
                CheckRedeclared(script, name);
            }
        }
        isFunction = !isVoid;
    }
    auto* routine = new TfsProcVariable(name, code, typeName, script, isFunction);
    routine->SourcePos = element->SourcePos();
    routine->SourceUnit = unitName_;
    routine->Body()->LateBinding = owner_.LateBinding;
    script->AddItem(name, routine);
    for (int i = 0; i < element->Count(); ++i)
        if (Is(element->Items(i), TfsILTag::Parameters))
            DeclareParameters(element->Items(i), routine);
}

void TfsILBuilder::DeclareParameters(const TfsILNode* element, TfsProcVariable* routine) {
    bool groupByRef = false;
    for (int i = 0; i < element->Count(); ++i) {
        const TfsILNode* group = element->Items(i);
        if (Is(group, TfsILTag::Varparams)) {
            groupByRef = true;
            continue;
        }
        if (!Is(group, TfsILTag::Var)) continue;
        const DeclarationShape shape = ShapeOf(group);
        bool nextByRef = false;
        for (int k = 0; k < group->Count(); ++k) {
            const TfsILNode* c = group->Items(k);
            if (Is(c, TfsILTag::Varparam)) {
                nextByRef = true;
            } else if (Is(c, TfsILTag::Ident)) {
                Note(c);
                const std::string name = TextOf(c);
                CheckRedeclared(routine->Body(), name);
                auto* p = static_cast<TfsParamItem*>(CreateVariable(group, shape, routine->Body(),
                                                                    groupByRef || nextByRef, true,
                                                                    nullptr, name, k));
                p->DefaultValue = p->Value;
                routine->AddParam(p);
                nextByRef = false;
            }
        }
        groupByRef = false;
    }
}

TfsILBuilder::DeclarationShape TfsILBuilder::ShapeOf(const TfsILNode* element) {
    DeclarationShape shape;
    shape.typeAt = FindTag(element, TfsILTag::Type);
    for (int i = 0; i < element->Count(); ++i)
        if (Is(element->Items(i), TfsILTag::Array) || Is(element->Items(i), TfsILTag::Init))
            shape.parts.push_back(i);
    return shape;
}

TfsCustomVariable* TfsILBuilder::CreateVariable(const TfsILNode* element,
                                                const DeclarationShape& shape, TfsScript* script,
                                                bool byReference, bool isParameter,
                                                TfsStatement* list, const std::string& name,
                                                int at) {
    const TfsSourcePos declaredAt = NotedPos();
    std::string typeName = "Variant";
    bool cLike = false;
    const int typeAt = shape.typeAt;
    if (typeAt >= 0) {
        typeName = TextOf(element->Items(typeAt));
        Note(element->Items(typeAt));
        cLike = typeAt == 0;
    }
    TfsVarType code = ResolveType(typeName, script);
    Variant initial;
    switch (code) {
    case fvtBool:
        initial = Variant(false);
        break;
    case fvtChar:
    case fvtString:
        initial = Variant(std::string_view());
        break;
    case fvtInt:
    case fvtFloat:
    case fvtClass:
        initial = Variant(int32_t{0});
        break;
    case fvtInt64:
        initial = Variant(int64_t{0});
        break;
    default:
        initial = Variant::Null();
        break;
    }

    TfsArrayHelper* helper = nullptr;
    const TfsILNode* init = nullptr;
    auto takePart = [&](const TfsILNode* c) {
        if (Is(c, TfsILTag::Array)) {
            helper = DeclareArray(c, script, typeName, code, initial);
            code = fvtArray;
        } else if (Is(c, TfsILTag::Init)) {
            init = c;
        }
    };
    if (cLike) {
        // Each name has its own parts, up to the next name.
        for (int i = at + 1; i < element->Count() && !Is(element->Items(i), TfsILTag::Ident); ++i)
            takePart(element->Items(i));
    } else {
        for (auto p = std::upper_bound(shape.parts.begin(), shape.parts.end(), at);
             p != shape.parts.end(); ++p)
            takePart(element->Items(*p));
    }
    if (init && !list) {
        const TfsILNode* exprElement = Child(init, 0);
        if (!exprElement) Fail("Expression expected");
        std::unique_ptr<TfsExpression> e(BuildExpression(exprElement, script));
        if (!AcceptsAssignment(code, typeName, e->TypeCode, e->TypeName, script))
            Fail("Incompatible types: " + Quoted(TypeNameText(code, typeName)) + ", " +
                 Quoted(TypeNameText(e->TypeCode, e->TypeName)));
        initial = ConvertForStore(code, e->ReadValue());
    }

    std::unique_ptr<TfsCustomVariable> item;
    if (isParameter)
        item = std::make_unique<TfsParamItem>(name, code, typeName, init != nullptr, byReference);
    else if (code == fvtChar || code == fvtString)
        item = std::make_unique<TfsStringVariable>(name, code, typeName);
    else
        item = std::make_unique<TfsVariable>(name, code, typeName);
    item->Value = initial;
    item->LinkedItem = helper;
    item->SourcePos = declaredAt;
    item->SourceUnit = unitName_;
    item->OnGetVarValue = owner_.OnGetVarValue;

    if (init && list) {
        const TfsILNode* exprElement = Child(init, 0);
        if (!exprElement) Fail("Expression expected");
        const TfsSourcePos pos = element->SourcePos();
        auto* s = new TfsAssignmentStmt(script, pos, unitName_);
        list->Add(s);
        auto* d = new TfsVariableDesignator(script, &owner_);
        s->Target = d;
        d->AddItem(item.get(), pos);
        d->Finish();
        s->Source = BuildExpression(exprElement, script);
        CheckAssignable(item.get(), s->Source, script);
        s->Prepare();
    }
    return item.release();
}

TfsArrayHelper* TfsILBuilder::DeclareArray(const TfsILNode* element, TfsScript* script,
                                           const std::string& typeName, TfsVarType typeCode,
                                           Variant& initial) {
    std::vector<std::pair<int32_t, int32_t>> bounds;
    for (int i = 0; i < element->Count(); ++i) {
        const TfsILNode* dim = element->Items(i);
        if (!Is(dim, TfsILTag::Dim)) continue;
        std::vector<int32_t> values;
        for (int k = 0; k < dim->Count() && values.size() < 2; ++k) {
            if (!Is(dim->Items(k), TfsILTag::Expr)) continue;
            std::unique_ptr<TfsExpression> e(BuildExpression(dim->Items(k), script));
            values.push_back(e->ReadValue().ToInt());
        }
        if (values.empty()) continue;
        if (values.size() == 2)
            bounds.emplace_back(values[0], values[1]);
        else if (values[0] < 0)
            Fail("Invalid array bounds");
        else
            bounds.emplace_back(0, values[0] - 1);
    }
    if (bounds.empty()) bounds.emplace_back(0, 0);
    if (bounds.size() > 3) Fail("Too many array dimensions");
    for (const auto& b : bounds)
        if (int64_t(b.second) < int64_t(b.first) - 1 ||
            int64_t(b.second) - b.first >= (int64_t(1) << 24))
            Fail("Invalid array bounds");
    initial = Variant::CreateArray(varVariant, bounds);
    auto* helper = new TfsArrayHelper("", typeName, typeCode, static_cast<int>(bounds.size()),
                                      static_cast<int>(bounds.size()));
    script->AddItem("", helper);
    return helper;
}

TfsVarType TfsILBuilder::ResolveType(std::string& typeName, TfsScript* script) {
    const TfsILNode* types = programElement_ ? programTypes_ : nullptr;
    // The aliases of the program's types and the grammar's are fixed while building: the
    // name each written type name stands for is worked out once per types element.
    auto known = std::find_if(typeAliases_.begin(), typeAliases_.end(), [&](const TypeAlias& a) {
        return a.types == types && a.written == typeName;
    });
    TypeAlias fresh;
    TypeAlias* alias;
    if (known != typeAliases_.end()) {
        alias = &*known;
    } else {
        TypeAlias a;
        a.types = types;
        a.written = typeName;
        a.aliased = false;
        if (types)
            for (int i = 0; i < types->Count() && !a.aliased; ++i)
                if (IsSameText(types->Items(i)->Name(), typeName)) {
                    a.type = types->Items(i)->Prop("type");
                    a.aliased = true;
                }
        if (!a.aliased && grammarTypes_)
            for (int i = 0; i < grammarTypes_->Count() && !a.aliased; ++i)
                if (IsSameText(grammarTypes_->Items(i)->Name, typeName)) {
                    a.type = grammarTypes_->Items(i)->Prop("type");
                    a.aliased = true;
                }
        a.upper = UpperCaseAscii(a.aliased ? a.type : typeName);
        a.hash = ScopeNameHash(a.upper);
        // A few names are written again and again; a program naming many types (its own
        // classes) keeps the first ones.
        if (typeAliases_.size() < kTypeAliases) {
            typeAliases_.push_back(std::move(a));
            alias = &typeAliases_.back();
        } else {
            fresh = std::move(a);
            alias = &fresh;
        }
    }
    if (alias->aliased) typeName = alias->type;
    // TypeCodeOf through the kept resolution: the code of the item the name finds, a name that
    // no scope has is a class.
    const TfsCustomVariable* typeItem = typeName.empty() ? nullptr : LookupType(*alias, script);
    const TfsVarType code = typeItem ? typeItem->TypeCode : fvtClass;
    if (code == fvtClass && !script->LookupClass(typeName))
        Fail("Unknown type: " + Quoted(typeName));
    return code;
}

namespace {
// The sum of the item versions of the scopes of script's chain from `from` outwards; ~0 when
// `from` is not on the chain (no sum of versions reaches it).
uint64_t VersionsFrom(const TfsScript* script, const TfsScript* from) {
    while (script && script != from) script = script->Parent;
    if (!script) return ~uint64_t{0};
    uint64_t sum = 0;
    for (; script; script = script->Parent) sum += script->ItemsVersion();
    return sum;
}
} // namespace

TfsCustomVariable* TfsILBuilder::LookupType(TypeAlias& alias, TfsScript* script) {
    const std::string_view key = alias.upper;
    if (alias.clear && VersionsFrom(script, alias.clear) == alias.clearStamp) {
        // The scopes from `clear` outwards are as they were: only the nearer ones can hide
        // the item found then.
        const TfsScript* near = nullptr;
        TfsCustomVariable* item = script->LookupUpper(key, alias.hash, alias.clear, &near);
        return near ? item : alias.item;
    }
    TfsCustomVariable* item;
    const TfsScript* found = nullptr;
    if (alias.found && VersionsFrom(script, alias.found) == alias.foundStamp) {
        // The scope that had the name still has it (a scope in between gained entries: the
        // next routine declared while the parameters are): the search stops there.
        const TfsScript* near = nullptr;
        item = script->LookupUpper(key, alias.hash, alias.found, &near);
        found = near ? near : alias.found;
        if (!near) item = alias.item;
    } else {
        item = script->LookupUpper(key, alias.hash, nullptr, &found);
    }
    alias.item = item;
    alias.found = found;
    if (!found) {
        // No scope has it (a class name): nothing to keep.
        alias.clear = nullptr;
        return item;
    }
    alias.foundStamp = VersionsFrom(script, found);
    // Kept from the asking scope's parent when that lies on the way to the scope that had the
    // name, so that the next routine (another scope under the same parent) shares it.
    alias.clear = found != script && script->Parent ? script->Parent : script;
    alias.clearStamp = VersionsFrom(script, alias.clear);
    return item;
}

namespace {
// Two zero-padded keys of a lookup entry.
bool SameKey(const char* a, const char* b) noexcept {
    uint64_t x[3], y[3];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2])) == 0;
}
} // namespace

TfsCustomVariable* TfsILBuilder::Lookup(TfsScript* script, std::string_view name) {
    if (name.empty() || name.size() > sizeof(LookupEntry::upper)) return script->Lookup(name);
    // Zero after the name, as the entries keep theirs: two names compare as three words.
    alignas(8) char upper[sizeof(LookupEntry::upper)] = {};
    // The scopes' own hash of the upper-case name (reused for every scope the lookup searches);
    // the scope is not part of the slot, so that routines looking up the same type name or
    // global share the entry another routine made.
    uint64_t h = kScopeNameHashBasis;
    for (size_t i = 0; i < name.size(); ++i) {
        upper[i] = UpperAscii(name[i]);
        h = ScopeNameHashStep(h, upper[i]);
    }
    uint64_t stamp = 0;
    for (const TfsScript* s = script; s; s = s->Parent) stamp += s->ItemsVersion();
    // Not zeroed as a whole: an entry's name is read only once its length matches, which an
    // entry's starting length 0 never does.
    if (!lookups_) lookups_.reset(new LookupEntry[kLookupEntries]);
    LookupEntry& e = lookups_[(h ^ (h >> 32)) & (kLookupEntries - 1)];
    const std::string_view key(upper, name.size());
    if (e.length == name.size() && SameKey(e.upper, upper)) {
        if (e.scope == script && e.stamp == stamp) return e.item;
        // What the name finds is decided by the first scope of the chain that has it: the
        // entry's scope, if it is on this chain, unchanged since and no nearer scope having it.
        if (e.found && VersionsFrom(script, e.found) == e.farStamp &&
            !script->LookupUpper(key, h, e.found, nullptr)) {
            e.scope = script;
            e.stamp = stamp;
            return e.item;
        }
    }
    const TfsScript* found = nullptr;
    TfsCustomVariable* item = script->LookupUpper(key, h, nullptr, &found);
    e.scope = script;
    e.found = found;
    e.stamp = stamp;
    e.farStamp = found ? VersionsFrom(script, found) : 0;
    e.item = item;
    e.length = static_cast<uint8_t>(name.size());
    std::memcpy(e.upper, upper, sizeof upper);
    return item;
}

TfsCustomVariable* TfsILBuilder::FindVariable(TfsScript* script, std::string_view name) {
    if (TfsCustomVariable* v = Lookup(script, name)) return v;
    if (needDeclareVars_) Fail("Undeclared identifier: " + Quoted(name));
    auto* v = new TfsVariable(name, fvtVariant, "");
    owner_.AddItem(name, v);
    return v;
}

// ---- expressions -------------------------------------------------------------------------------

TfsExpression* TfsILBuilder::BuildExpression(const TfsILNode* element, TfsScript* script,
                                             bool compile) {
    if (!element) Fail("Expression expected");
    auto e = std::make_unique<TfsExpression>(script);
    e->ShareRoot(&spareRoot_);
    e->SourcePos = element->SourcePos();
    if (scanner_) sourceRanges_.push_back({e.get(), element});
    AddExpressionContent(e.get(), element, script);
    const std::string error = e->Finish(compile);
    if (!error.empty()) {
        NotePos(TfsSourcePos::FromText(error));
        Fail("Incompatible types");
    }
    return e.release();
}

void TfsILBuilder::AddExpressionContent(TfsExpression* e, const TfsILNode* element,
                                        TfsScript* script) {
    const int n = element->Count();
    for (int i = 0; i < n; ++i) {
        const TfsILNode* c = element->Items(i);
        Note(c);
        e->SourcePos = c->SourcePos();
        switch (c->Tag()) {
        case TfsILTag::Op: {
            std::string buffer;
            const std::string_view op = c->TextView(buffer);
            char lower[16];
            std::string_view text;
            if (op.size() <= sizeof lower) {
                for (size_t k = 0; k < op.size(); ++k) lower[k] = LowerAscii(op[k]);
                text = std::string_view(lower, op.size());
            } else {
                buffer = LowerCaseAscii(op);
                text = buffer;
            }
            if (text != ")" && i == n - 1) continue;
            e->AddOperator(text);
            break;
        }
        case TfsILTag::Number:
        case TfsILTag::String: {
            std::string buffer;
            e->AddConstant(ConstantFromText(c->TextView(buffer)));
            break;
        }
        case TfsILTag::Dsgn:
            e->AddDesignator(BuildDesignator(c, script));
            break;
        case TfsILTag::Set:
            e->AddSet(BuildSet(c, script));
            break;
        case TfsILTag::New:
            e->AddDesignator(BuildDesignator(Child(c, 0), script, TDesignatorMode::Creation));
            break;
        case TfsILTag::Expr:
            AddExpressionContent(e, c, script);
            break;
        default:
            break;
        }
    }
}

TfsSetExpression* TfsILBuilder::BuildSet(const TfsILNode* element, TfsScript* script) {
    auto set = std::make_unique<TfsSetExpression>();
    for (int i = 0; i < element->Count(); ++i) {
        const TfsILNode* c = element->Items(i);
        if (Is(c, TfsILTag::Expr))
            set->Add(BuildExpression(c, script));
        else if (Is(c, TfsILTag::Range))
            set->Add(nullptr);
    }
    return set.release();
}

void TfsILBuilder::CheckAssignable(const TfsCustomVariable* target, const TfsExpression* e,
                                   const TfsScript* script) {
    if (!AcceptsAssignment(target->TypeCode, target->TypeName, e->TypeCode, e->TypeName, script))
        Fail("Incompatible types: " + Quoted(TypeNameText(target->TypeCode, target->TypeName)) +
             ", " + Quoted(TypeNameText(e->TypeCode, e->TypeName)));
}

// ---- designators -------------------------------------------------------------------------------

namespace {

std::unique_ptr<TfsXMLItem> CopyOf(const TfsILNode* element) {
    return element->ToXml();
}

std::string ClassNameOfValue(const Variant& v) {
    const int32_t handle = v.ToInt();
    TObject* object = TfsObjectTable::Instance().Resolve(static_cast<uint32_t>(handle));
    return object ? std::string(object->ClassName()) : std::string();
}

} // namespace

bool TfsILBuilder::ResolveFromWith(const std::string& name, TfsDesignator* d,
                                   const TfsILNode* element, TfsScript* script, bool& lateBound) {
    lateBound = false;
    for (auto it = withList_.rbegin(); it != withList_.rend(); ++it) {
        TfsCustomVariable* wv = script->LookupLocal(it->first);
        if (!wv) continue;
        if (wv->TypeCode == fvtVariant) {
            if (script->Lookup(name)) return false;
            d->LastItem()->Member = wv;
            d->Finish();
            auto source = CopyOf(element);
            auto* node = new TfsXMLItem;
            node->Name = "node";
            node->SetProp("text", wv->Name());
            node->SetProp("pos", d->LastItem()->SourcePos.Text());
            source->InsertItem(0, node);
            d->LateBindingSource = std::move(source);
            lateBound = true;
            return true;
        }
        TfsClassVariable* cls = script->LookupClass(wv->TypeName);
        if (!cls) Fail("Unknown type: " + Quoted(wv->TypeName));
        TfsCustomVariable* member = cls->FindMember(name);
        if (!member) continue;
        TfsDesignatorItem* item = d->LastItem();
        auto* withItem = new TfsDesignatorItem;
        withItem->Member = wv;
        withItem->SourcePos = item->SourcePos;
        d->Items.insert(d->Items.end() - 1, withItem);
        item->Member = member;
        return true;
    }
    return false;
}

TfsDesignator* TfsILBuilder::LoneName(std::string_view name, TfsScript* script) {
    TfsCustomVariable* member = FindVariable(script, name);
    const bool variable = AsScriptVariable(member) || IsExactly<TfsParamItem>(*member);
    std::unique_ptr<TfsDesignator> d =
        variable ? std::make_unique<TfsVariableDesignator>(script, &owner_)
                 : std::make_unique<TfsDesignator>(script, &owner_);
    d->LateBindingNeedsDeclarations = needDeclareVars_;
    TfsDesignatorItem* item = d->AddItem(member, NotedPos());
    d->Finish();
    if (member->ParamCount() == 0)
        NotePos(item->SourcePos); // all CheckArguments would do: nothing to pass or fill in
    else if (CheckArguments(d.get(), script))
        d->Finish();
    return d.release();
}

TfsDesignator* TfsILBuilder::BuildDesignator(const TfsILNode* element, TfsScript* script,
                                             TDesignatorMode mode) {
    if (!element) Fail("Identifier expected");
    const int n = element->Count();
    if (n == 1 && mode == TDesignatorMode::Plain && withList_.empty() &&
        Is(element->Items(0), TfsILTag::Node)) {
        // A lone name outside any with (most designators): the steps below give one item and,
        // for a variable, the variable designator; it is made as that class at once.
        const TfsILNode* c = element->Items(0);
        Note(c);
        std::string buffer;
        return LoneName(c->TextView(buffer), script);
    }
    auto d = std::make_unique<TfsDesignator>(script, &owner_);
    d->LateBindingNeedsDeclarations = needDeclareVars_;
    for (int i = 0; i < n; ++i) {
        const TfsILNode* c = element->Items(i);
        Note(c);
        if (Is(c, TfsILTag::Node)) {
            const std::string t = TextOf(c);
            const bool lateBound = d->Items.empty()
                                       ? AddFirstItem(d.get(), t, element, script, mode)
                                       : AddMemberItem(d.get(), t, element, script);
            if (lateBound) return d.release();
        } else if (Is(c, TfsILTag::Expr)) {
            if (d->Items.empty()) Fail("Identifier expected");
            TfsDesignatorItem* last = d->LastItem();
            if (last->Args.capacity() == 0) last->Args.reserve(3); // one kept block
            last->Args.push_back(nullptr);
            last->Args.back() = BuildExpression(c, script);
        } else if (Is(c, TfsILTag::Addr)) {
            if (n != 2) Fail("Variable required");
            AddAddressItem(d.get(), element->Items(1), script);
            break;
        }
    }

    if (mode == TDesignatorMode::Deletion) AppendFree(d.get(), script);
    d->Finish();
    d = Specialised(std::move(d), script);
    // When default arguments were filled in, the kind references and call flags are worked out
    // again (Finish depends on nothing else).
    if (CheckArguments(d.get(), script)) d->Finish();
    return d.release();
}

bool TfsILBuilder::AddFirstItem(TfsDesignator* d, const std::string& name, const TfsILNode* element,
                                TfsScript* script, TDesignatorMode mode) {
    TfsDesignatorItem* item = d->AddItem(nullptr, NotedPos());
    bool lateBound = false;
    if (!ResolveFromWith(name, d, element, script, lateBound))
        item->Member = FindVariable(script, name);
    if (lateBound) return true;
    if (mode == TDesignatorMode::Creation) {
        auto* cls = dynamic_cast<TfsClassVariable*>(item->Member);
        if (!cls) Fail("Class type required");
        TfsCustomVariable* create = cls->FindMember("Create");
        if (!create) Fail("Undeclared identifier: 'Create'");
        d->AddItem(create, NotedPos());
    }
    return false;
}

bool TfsILBuilder::AddMemberItem(TfsDesignator* d, const std::string& t, const TfsILNode* element,
                                 TfsScript* script) {
    TfsDesignatorItem* prev = d->LastItem();
    TfsCustomVariable* p = prev->Member;
    auto* method = dynamic_cast<TfsMethodHelper*>(p);
    const bool indexedMethod = method && method->IsIndexProperty() && !prev->IsIndexed;
    TfsVarType k = p->TypeCode;
    TfsDesignatorItem* item = d->AddItem(nullptr, NotedPos());
    if (k == fvtVariant && !indexedMethod) {
        switch (KindOfVariantParent(d, p, t, element, script)) {
        case TVariantParent::LateBound:
            return true;
        case TVariantParent::Array:
            return false;
        case TVariantParent::String:
            k = fvtString;
            break;
        case TVariantParent::Object:
            k = fvtClass;
            break;
        }
    }
    if (indexedMethod) {
        // The index of an indexed property becomes the arguments of the property's own step.
        prev->IsIndexed = true;
        d->RemoveLastItem();
        NotePos(prev->SourcePos);
        if (t != "[") Fail("Index required");
    } else if (k == fvtString) {
        if (t != "[") Fail("Strings doesn't have properties or methods");
        item->Member = FindVariable(script, "__StringHelper");
    } else if (k == fvtClass) {
        return AddClassMember(d, p, t, element, script);
    } else if (k == fvtConstructor && d->Items.size() >= 3) {
        // TFoo.Create.Bar: a member of the object the constructor makes, whose class is the
        // type of the step before the constructor.
        return AddClassMember(d, d->Items[d->Items.size() - 3]->Member, t, element, script);
    } else {
        if (k != fvtArray || !p->LinkedItem) Fail("Array type required");
        item->Member = p->LinkedItem;
    }
    return false;
}

TfsILBuilder::TVariantParent
TfsILBuilder::KindOfVariantParent(TfsDesignator* d, TfsCustomVariable* p, const std::string& t,
                                  const TfsILNode* element, TfsScript* script) {
    // A Variant is looked at as it is while compiling.
    const Variant& value = p->Value;
    // A routine holds no value before it is called, neither while compiling nor when a late
    // designator is rebuilt before its first run: waiting for one would drop the index for
    // good. Its result is indexed as it comes (a string by character, an array by element).
    const bool routine = dynamic_cast<TfsProcVariable*>(p) != nullptr ||
                         dynamic_cast<TfsMethodHelper*>(p) != nullptr;
    if (value.IsNull() && routine && t == "[") {
        d->LastItem()->Member = FindVariable(script, "__ArrayHelper");
        return TVariantParent::Array;
    }
    if (value.IsNull()) {
        d->RemoveLastItem();
        d->Finish();
        d->LateBindingSource = CopyOf(element);
        return TVariantParent::LateBound;
    }
    if (value.IsString()) return TVariantParent::String;
    if (value.Kind() == varDispatch) Fail("Automation objects are not supported");
    if (value.IsArray()) {
        if (t != "[") Fail("Index required");
        d->LastItem()->Member = FindVariable(script, "__ArrayHelper");
        return TVariantParent::Array;
    }
    p->TypeName = ClassNameOfValue(value);
    return TVariantParent::Object;
}

bool TfsILBuilder::AddClassMember(TfsDesignator* d, TfsCustomVariable* p, const std::string& t,
                                  const TfsILNode* element, TfsScript* script) {
    TfsDesignatorItem* item = d->LastItem();
    TfsClassVariable* cls = script->LookupClass(p->TypeName);
    if (!cls) Fail("Unknown type: " + Quoted(p->TypeName));
    if (t == "[") {
        item->IsIndexed = true;
        if (!cls->DefaultProperty)
            Fail("Class " + p->TypeName + " does not have a default property");
        item->Member = cls->DefaultProperty;
        return false;
    }
    if (TfsCustomVariable* member = cls->FindMember(t)) {
        item->Member = member;
        return false;
    }
    // An object not created yet while compiling: its members are found when the designator
    // first runs.
    const Variant& pv = p->Value;
    const bool unset =
        pv.IsNull() || (!pv.IsArray() && !pv.IsString() && !pv.IsEmpty() && pv.ToInt64() == 0);
    if (unset && !owner_.IsRunning && owner_.LateBinding) {
        while (d->Items.size() > 1) d->RemoveLastItem();
        d->Finish();
        d->TypeCode = fvtVariant;
        d->LateBindingSource = CopyOf(element);
        return true;
    }
    Fail("Undeclared identifier: " + Quoted(t));
}

void TfsILBuilder::AddAddressItem(TfsDesignator* d, const TfsILNode* target, TfsScript* script) {
    // The address of a routine or variable is its name, as a string.
    auto* v = new TfsStringVariable("", fvtString, "String");
    v->Value = Variant(TextOf(target));
    script->AddItem("", v);
    d->AddItem(v, target->SourcePos());
}

void TfsILBuilder::AppendFree(TfsDesignator* d, TfsScript* script) {
    TfsDesignatorItem* last = d->LastItem();
    if (!last || !last->Member ||
        (last->Member->TypeCode != fvtClass && last->Member->TypeCode != fvtVariant))
        Fail("Class type required");
    TfsClassVariable* object = script->LookupClass("TObject");
    TfsCustomVariable* freeMember = object ? object->FindMember("Free") : nullptr;
    if (!freeMember) Fail("Undeclared identifier: 'Free'");
    d->AddItem(freeMember, last->SourcePos);
}

std::unique_ptr<TfsDesignator> TfsILBuilder::Specialised(std::unique_ptr<TfsDesignator> d,
                                                         TfsScript* script) {
    if (d->Kind == dkGeneric || d->LateBindingSource) return d;
    std::unique_ptr<TfsDesignator> typed;
    if (d->Kind == dkVariable)
        typed = std::make_unique<TfsVariableDesignator>(script, &owner_);
    else if (d->Kind == dkString)
        typed = std::make_unique<TfsStringDesignator>(script, &owner_);
    else
        typed = std::make_unique<TfsArrayDesignator>(script, &owner_);
    typed->CopyFrom(*d);
    typed->LateBindingNeedsDeclarations = needDeclareVars_;
    return typed;
}

void TfsILBuilder::SetSourceText(TfsExpression* e) const {
    // The newest entry of that address is the expression's own, and its element is still
    // there: the arguments of a call are checked right after they are built.
    for (auto r = sourceRanges_.rbegin(); r != sourceRanges_.rend(); ++r)
        if (r->expression == e) {
            const TfsILNode* element = r->element;
            // Positions the parser wrote are numbers already; others are read from their text.
            TPoint a, b;
            if (!element->Position(false, a.y, a.x)) a = PositionOf(element->Prop("pos"));
            if (!element->Position(true, b.y, b.x)) b = PositionOf(element->Prop("pos1"));
            const int p0 = scanner_->OffsetOf(a.x, a.y);
            const int p1 = scanner_->OffsetOf(b.x, b.y);
            if (p0 >= 1 && p1 >= p0 && p1 <= scanner_->Size() + 1)
                e->SourceText = std::string(scanner_->Text().substr(static_cast<size_t>(p0 - 1),
                                                                    static_cast<size_t>(p1 - p0)));
            return;
        }
}

bool TfsILBuilder::CheckArguments(TfsDesignator* d, TfsScript* script) {
    bool filled = false;
    // Errors are reported at the step, or at the argument being checked; afterwards the
    // position is the last one checked. Written only when needed.
    const TfsSourcePos* noted = nullptr;
    for (TfsDesignatorItem* item : d->Items) {
        TfsCustomVariable* m = item->Member;
        // Finish has marked the steps whose member is a designator.
        if (!m || item->IsDesignator) continue;
        noted = &item->SourcePos;
        const int na = static_cast<int>(item->Args.size());
        if (na < m->RequiredParamCount() || na > m->ParamCount()) {
            NotePos(item->SourcePos);
            Fail(na < m->RequiredParamCount() ? "Not enough actual parameters"
                                              : "Too many actual parameters");
        }
        if (na < m->ParamCount()) NotePos(item->SourcePos);
        for (int k = na; k < m->ParamCount(); ++k) {
            auto e = std::make_unique<TfsExpression>(script);
            e->SourcePos = item->SourcePos;
            e->AddConstant(m->Param(k)->DefaultValue);
            e->Finish();
            item->Args.push_back(e.release());
            filled = true;
        }
        for (int k = 0; k < na; ++k) {
            TfsExpression* arg = item->Args[static_cast<size_t>(k)];
            if (m->IsMacro) SetSourceText(arg);
            noted = &arg->SourcePos;
            try {
                CheckAssignable(m->Param(k), arg, script);
            } catch (...) {
                NotePos(arg->SourcePos);
                throw;
            }
        }
    }
    if (noted) NotePos(*noted);
    return filled;
}

// ---- compiling a script ------------------------------------------------------------------------

void BuildProgram(TfsILParser& parser, TfsScript& script) {
    const TfsXMLItem* types = nullptr;
    if (const TfsXMLItem* root = parser.Grammar().Root()) {
        int at = root->Find("types");
        if (at >= 0) types = root->Items(at);
    }
    TfsILBuilder builder(script, parser.NeedDeclareVars(), &parser.Scanner(), types);
    if (const TfsILNode* program = parser.ILRoot()) builder.BuildProgram(program);
}

namespace {

// The parser's view of a script object.
class TScriptOwner : public TfsILOwner {
public:
    explicit TScriptOwner(TfsScript& s) : s_(s) {}
    bool ExtendedCharset() const override { return s_.ExtendedCharset; }
    std::vector<std::string> IncludePath() const override { return s_.IncludePath; }
    bool GetUnit(const std::string& unitName, std::string& text) override {
        if (!s_.OnGetUnit) return false;
        s_.OnGetUnit(&s_, unitName, text);
        return true;
    }
    std::string ErrorText() const override { return s_.ErrorText; }
    std::string ErrorLocation() const override { return s_.ErrorLocation; }
    std::string ErrorUnitName() const override { return s_.ErrorUnitName; }
    void SetErrorText(const std::string& t) override { s_.ErrorText = t; }
    void SetErrorLocation(const std::string& l) override { s_.ErrorLocation = l; }
    void SetErrorUnitName(const std::string& u) override { s_.ErrorUnitName = u; }

private:
    TfsScript& s_;
};

void CompileScript(TfsScript& script) {
    TScriptOwner owner(script);
    TfsILParser parser(owner);
    parser.SelectLanguage(script.SyntaxType);
    // An empty or blank text (a configuration that was never saved) is a program that does
    // nothing, in every language, although no grammar accepts it.
    const bool blank =
        std::all_of(script.Lines.begin(), script.Lines.end(), [](const std::string& l) {
            return std::all_of(l.begin(), l.end(), [](char c) { return IsBlank(c); });
        });
    if (blank) {
        script.Statements->Clear();
        return;
    }
    if (parser.MakeIL(JoinLines(script.Lines))) BuildProgram(parser, script);
}

void LateBind(TfsDesignator& d) {
    std::unique_ptr<TfsXMLItem> source = std::move(d.LateBindingSource);
    TfsScript* main = d.MainProgram ? d.MainProgram : d.Program;
    TfsILBuilder builder(*main, d.LateBindingNeedsDeclarations);
    TfsILTree tree;
    std::unique_ptr<TfsDesignator> rebuilt;
    try {
        rebuilt.reset(builder.BuildDesignator(tree.Adopt(source.get()), d.Program));
    } catch (...) {
        // The designator keeps only the steps before the late one: without its source it
        // would read the parent's value from now on. Bound again next time, it fails again.
        d.LateBindingSource = std::move(source);
        throw;
    }
    const bool resultWanted = d.ResultWanted;
    d.CopyFrom(*rebuilt);
    d.ResultWanted = resultWanted;
}

} // namespace

void InstallBuilder() {
    TfsScript::SetCompiler(&CompileScript);
    TfsDesignator::SetLateBinder(&LateBind);
}

} // namespace pt
