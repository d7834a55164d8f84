#include "script/runtime/fs_istatements.h"

#include "value/fs_errors.h"

#include <new>
#include <typeinfo>
#include <utility>

namespace pt {

namespace {

// The end of every pass of every loop: reports whether the loop must end (break or exit),
// and ticks the time limit. Every loop kind calls it after each pass, so that no loop runs
// past the limit.
inline bool PassEnds(TfsScript* p) {
    p->Tick();
    if (p->BreakRequested || p->ExitRequested) return true;
    p->ContinueRequested = false;
    return false;
}

struct BreakClear {
    TfsScript* p;
    ~BreakClear() { p->BreakRequested = false; }
};

} // namespace

// ---- assignments -------------------------------------------------------------------------------

TfsAssignmentStmt::~TfsAssignmentStmt() {
    delete Target;
    delete Source;
}

void TfsAssignmentStmt::Prepare() {
    writeItem_ = Target;
    readItem_ = Source->SingleItem();
    plainVar_ = nullptr;
    readPlain_ = nullptr;
    readPlainKind_ = pkNone;
    storedKind_ = 0xFFFF;
    storesAny_ = false;
    compiled_ = nullptr;
    sum_ = nullptr;
    rightRaw_ = nullptr;
    if (Target->Kind == dkVariable && !Target->LateBindingSource) writeItem_ = Target->LinkedRef;
    if (!FastPathsEnabled()) return;
    readPlain_ = PlainItemOf(Source->Root, readPlainKind_);
    // A plain variable is written directly when it has no hook; its conversion by type code
    // is kept.
    if (writeItem_ != Target &&
        (IsExactly<TfsVariable>(*writeItem_) || IsExactly<TfsStringVariable>(*writeItem_)))
        plainVar_ = static_cast<TfsVariable*>(writeItem_);
    if (plainVar_) {
        switch (plainVar_->TypeCode) {
        case fvtChar:
        case fvtString:
            storedKind_ = varString;
            break;
        case fvtInt:
            if (!plainVar_->ReadOnly) storedKind_ = varInteger;
            break;
        case fvtFloat:
            if (!plainVar_->ReadOnly) storedKind_ = varDouble;
            break;
        case fvtBool:
            if (!plainVar_->ReadOnly) storedKind_ = varBoolean;
            break;
        case fvtVariant:
            storesAny_ = !plainVar_->ReadOnly;
            break;
        default:
            break;
        }
        compiled_ = TfsCompiledNode::Of(Source->Root);
        TfsExpressionNode* const root = Source->Root;
        if ((storedKind_ == varInteger || storesAny_) && IsSumNode(*root) && root->Left &&
            root->Right && (root->LeftPlainKind == pkNone || root->RightPlainKind == pkNone)) {
            sum_ = static_cast<TfsOperatorNode*>(root);
            if (root->RightPlainKind == pkNone) rightRaw_ = RawReaderOf(*root->Right);
        }
    }
}

namespace {

// Stores into a plain variable with its type's conversion, without a temporary when the
// value already has the stored kind.
inline void StoreInto(TfsVariable* var, Variant&& value) {
    const uint16_t k = value.Kind();
    if (var->TypeCode == fvtChar || var->TypeCode == fvtString) {
        var->Value = k == varString ? std::move(value) : Variant(value.ToStr());
        return;
    }
    if (var->ReadOnly) return;
    switch (var->TypeCode) {
    case fvtInt:
        if (k == varInteger) {
            var->Value = std::move(value);
            return;
        }
        break;
    case fvtFloat:
        if (k == varDouble || k == varDate) {
            var->Value = std::move(value);
            return;
        }
        break;
    case fvtBool:
        if (k == varBoolean) {
            var->Value = std::move(value);
            return;
        }
        break;
    default:
        var->Value = std::move(value);
        return;
    }
    var->Value = ConvertForStore(var->TypeCode, value);
}

} // namespace

[[gnu::always_inline]] inline void TfsReturnStmt::Leave() const {
    if (TfsRunLineHook::AnySet()) [[unlikely]] {
        LeaveReporting();
        return;
    }
    Program->ExitRequested = true;
}

void TfsReturnStmt::LeaveReporting() const {
    Program->ReportLine(UnitName, SourcePos);
    Program->ExitRequested = true;
}

// The operands as the node reads them: in order, the left one copied before the right one runs.
template <bool Exit> void TfsAssignmentStmt::AssignSum(const TfsReturnStmt* exit) {
    // An operand that is never read in place (a call: the usual case here) is tested first.
    const auto operand = [](TfsExpressionNode* node, const TfsCustomVariable* plain, uint8_t kind)
                             PT_INLINE_LAMBDA {
                                 if (kind == pkNone) return node->ReadValue();
                                 const Variant* in = InPlace(plain, kind);
                                 return in ? *in : node->ReadValue();
                             };
    Variant l = operand(sum_->Left, sum_->LeftPlain, sum_->LeftPlainKind);
    // The right value, which the sum needs at once: a direct call hands it over in registers
    // (not written to memory and read back on the way from the callee's Result).
    const TRawHalves b =
        rightRaw_ ? rightRaw_(sum_->Right)
                  : LoadRaw(operand(sum_->Right, sum_->RightPlain, sum_->RightPlainKind).Detach());
    static_assert(std::endian::native == std::endian::little); // the kind leads the record
    const PtValue& a = l.Raw();
    int32_t s;
    if (a.vt == varInteger && static_cast<uint16_t>(b.head) == varInteger &&
        !(sum_->Code == opcPlus
              ? __builtin_add_overflow(a.u.i32, static_cast<int32_t>(b.payload), &s)
              : __builtin_sub_overflow(a.u.i32, static_cast<int32_t>(b.payload), &s)) &&
        !plainVar_->OnGetVarValue) [[likely]] {
        PtValue& slot = plainVar_->Value.Raw();
        if (Variant::Owns(slot.vt)) {
            plainVar_->Value = Variant(s);
        } else {
            // The record Variant(s) makes, as two 8-byte halves.
            StoreRaw(slot, TRawHalves{varInteger, static_cast<uint32_t>(s)});
        }
        if constexpr (Exit) {
            exit->Leave();
            // Still an Integer, whose release is nothing: said for the compiler, which cannot
            // see that the call above leaves it alone.
            if (a.vt != varInteger) __builtin_unreachable();
        }
        return;
    }
    const Variant r = Variant::Adopt(b);
    Variant v = ApplySumNode(*sum_, l, r);
    if (!plainVar_->OnGetVarValue) {
        if (v.Kind() == storedKind_ || storesAny_)
            plainVar_->Value = std::move(v);
        else
            StoreInto(plainVar_, std::move(v));
    } else
        writeItem_->WriteValue(v);
    if constexpr (Exit) exit->Leave();
}

// The commonest assignments in line, in a form that needs no saved registers: a plain source
// whose value owns nothing and has the stored kind, copied over a value that owns nothing.
// The rest is out of line (AssignSum, AssignOther), which tests the plain case again.
template <bool Exit, bool Report>
[[gnu::always_inline]] inline void TfsAssignmentStmt::Assign(const TfsReturnStmt* exit) {
    if constexpr (Report) Program->ReportLine(UnitName, SourcePos);
    if (sum_) {
        AssignSum<Exit>(exit);
        return;
    }
    if (!compiled_ && plainVar_ && !plainVar_->OnGetVarValue) {
        if (const Variant* in = InPlace(readPlain_, readPlainKind_)) {
            const uint16_t k = in->Kind();
            PtValue& slot = plainVar_->Value.Raw();
            if (!Variant::Owns(k) && (k == storedKind_ || storesAny_) && !Variant::Owns(slot.vt)) {
                StoreRaw(slot, LoadRaw(in->Raw()));
                if constexpr (Exit) exit->Leave();
                return;
            }
        }
    }
    if constexpr (Exit)
        AssignOtherThenLeave(exit);
    else
        AssignOther();
}

void TfsAssignmentStmt::AssignOtherThenLeave(const TfsReturnStmt* exit) {
    AssignOther();
    exit->Leave();
}

void TfsAssignmentStmt::AssignOther() {
    if (compiled_ && !plainVar_->OnGetVarValue) {
        // A number or Boolean owns nothing: it is stored as a raw record, or converted as the
        // variable's type wants.
        if (const PtValue* r = compiled_->Evaluate()) [[likely]] {
            if (r->vt == storedKind_ || storesAny_)
                plainVar_->Value = Variant::Adopt(*r);
            else
                StoreInto(plainVar_, Variant::Adopt(*r));
            return;
        }
    }
    const Variant* in = InPlace(readPlain_, readPlainKind_);
    if (in && plainVar_ && !plainVar_->OnGetVarValue) {
        // A value that owns nothing (a number, a Boolean) of the kind the variable stores is
        // copied as a raw record.
        const uint16_t k = in->Kind();
        if (!Variant::Owns(k) && (k == storedKind_ || storesAny_)) {
            PtValue& slot = plainVar_->Value.Raw();
            if (Variant::Owns(slot.vt))
                plainVar_->Value = Variant::Adopt(in->Raw());
            else
                StoreRaw(slot, LoadRaw(in->Raw()));
            return;
        }
    }
    Variant v = in ? *in : readItem_->ReadValue();
    if (plainVar_ && !plainVar_->OnGetVarValue) {
        if (v.Kind() == storedKind_ || storesAny_)
            plainVar_->Value = std::move(v);
        else
            StoreInto(plainVar_, std::move(v));
    } else
        writeItem_->WriteValue(v);
}

bool TfsAssignmentStmt::AddToPlan(TfsStepPlan& plan) const {
    const PtValue* value = nullptr;
    return plainVar_ && plan.AddTree(Source->Root, value) && plan.AddStore(plainVar_, value) &&
           plan.EndSegment() >= 0;
}

bool TfsCompoundAssignStmt::AddToPlan(TfsStepPlan& plan) const {
    const PtValue* value = nullptr;
    return plainVar_ && plan.AddTree(Source->Root, value) &&
           plan.AddCompound(plainVar_, op_, value) && plan.EndSegment() >= 0;
}

namespace {

// x := x op y on numbers kept in place: Double (or Variant) op Double or Integer, Integer (or
// Variant) op Integer without overflow. False: the general path decides.
[[gnu::always_inline]] inline bool ArithInPlace(TfsOperation op, TfsVarType t, PtValue& x,
                                                const PtValue& y) {
    if (x.vt == varDouble && (t == fvtFloat || t == fvtVariant)) {
        double b;
        if (y.vt == varDouble)
            b = y.u.f64;
        else if (y.vt == varInteger)
            b = y.u.i32;
        else
            return false;
        switch (op) {
        case opAdd:
            x.u.f64 += b;
            return true;
        case opSub:
            x.u.f64 -= b;
            return true;
        case opMul:
            x.u.f64 *= b;
            return true;
        case opDiv: // by an Integer the general path decides (division by zero)
            if (y.vt != varDouble) return false;
            x.u.f64 /= b;
            return true;
        default:
            return false;
        }
    }
    if (x.vt == varInteger && y.vt == varInteger && (t == fvtInt || t == fvtVariant)) {
        int32_t r;
        switch (op) {
        case opAdd:
            if (__builtin_add_overflow(x.u.i32, y.u.i32, &r)) return false;
            break;
        case opSub:
            if (__builtin_sub_overflow(x.u.i32, y.u.i32, &r)) return false;
            break;
        case opMul:
            if (__builtin_mul_overflow(x.u.i32, y.u.i32, &r)) return false;
            break;
        default:
            return false;
        }
        x.u.i32 = r;
        return true;
    }
    if (t == fvtVariant) { // any kind the numeric fast operations give is kept as it is
        PtValue out{};
        if (!FastArith(op, x, y, out)) return false;
        x = out;
        return true;
    }
    return false;
}

} // namespace

void TfsCompoundAssignStmt::Perform() {
    switch (op_) {
    case opAdd:
        return PerformAs<opAdd>();
    case opSub:
        return PerformAs<opSub>();
    case opMul:
        return PerformAs<opMul>();
    default:
        return PerformAs<opDiv>();
    }
}

template <TfsOperation Op> void TfsCompoundAssignStmt::PerformAs() {
    Program->ReportLine(UnitName, SourcePos);
    if (plainVar_ && !plainVar_->OnGetVarValue && !plainVar_->ReadOnly) {
        const Variant* in = InPlace(readPlain_, readPlainKind_);
        if (in && ArithInPlace(Op, plainVar_->TypeCode, plainVar_->Value.Raw(), in->Raw())) return;
    }
    PerformGeneralAs<Op>();
}

// The rest of PerformAs (a number kept in place fails again here without an effect).
template <TfsOperation Op> void TfsCompoundAssignStmt::PerformGeneralAs() {
    if (plainVar_ && !plainVar_->OnGetVarValue &&
        (!plainVar_->ReadOnly || plainVar_->TypeCode == fvtString ||
         plainVar_->TypeCode == fvtChar)) {
        const Variant* in = InPlace(readPlain_, readPlainKind_);
        if (in && ArithInPlace(Op, plainVar_->TypeCode, plainVar_->Value.Raw(), in->Raw())) return;
        // In place: a string that only this variable holds grows without being copied.
        // The target is read before the source, as in x := x + f: code that the source runs
        // may assign the target, and the value read first is the left operand. Putting it back
        // leaves a string that nothing else holds unshared again.
        Variant r = in ? *in : [this] {
            Variant target = plainVar_->Value;
            Variant source = readItem_->ReadValue();
            plainVar_->Value = std::move(target);
            return source;
        }();
        if (!in && ArithInPlace(Op, plainVar_->TypeCode, plainVar_->Value.Raw(), r.Raw())) return;
        Variant& slot = plainVar_->Value;
        const TfsVarType t = plainVar_->TypeCode;
        const bool text = t == fvtString || t == fvtChar;
        // Only a string appended in place stays a string without a conversion; every other
        // result is computed aside and stored once converted, so that a failed conversion
        // (an overflow) leaves the variable's old value.
        if (slot.Kind() == varString && (text || t == fvtVariant) && Op == opAdd) {
            VarBinaryOpInPlace(Op, slot, r);
            if (slot.Kind() == varString) return;
        }
        PtValue out{};
        Variant result = FastArith(Op, slot.Raw(), r.Raw(), out)
                             ? Variant::Adopt(out)
                             : VarBinaryOp(Op, static_cast<const Variant&>(slot), r);
        if (text)
            slot = result.Kind() == varString ? std::move(result) : Variant(result.ToStr());
        else
            slot = ConvertForStore(t, result);
        return;
    }
    Variant l = writeItem_->ReadValue();
    Variant r = readItem_->ReadValue();
    VarBinaryOpInPlace(Op, l, r);
    writeItem_->WriteValue(l);
}

template void TfsCompoundAssignStmt::PerformAs<opAdd>();
template void TfsCompoundAssignStmt::PerformAs<opSub>();
template void TfsCompoundAssignStmt::PerformAs<opMul>();
template void TfsCompoundAssignStmt::PerformAs<opDiv>();

void TfsAssignStrCatStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    if (plainVar_ && !plainVar_->OnGetVarValue &&
        (!plainVar_->ReadOnly || plainVar_->TypeCode == fvtString ||
         plainVar_->TypeCode == fvtChar)) {
        const TfsVarType t = plainVar_->TypeCode;
        const bool text = t == fvtString || t == fvtChar;
        const Variant* in = InPlace(readPlain_, readPlainKind_);
        // As in the compound statements: the target is read before the source, and put back
        // so that a string nothing else holds stays unshared.
        Variant r = in ? *in : [this] {
            Variant target = plainVar_->Value;
            Variant source = readItem_->ReadValue();
            plainVar_->Value = std::move(target);
            return source;
        }();
        Variant& slot = plainVar_->Value;
        if (slot.Kind() == varString && (text || t == fvtVariant)) {
            StrCatInPlace(slot, r);
            return;
        }
        // Computed aside and stored once converted: a failed conversion keeps the old value.
        Variant result = slot;
        StrCatInPlace(result, r);
        if (text)
            slot = result.Kind() == varString ? std::move(result) : Variant(result.ToStr());
        else
            slot = ConvertForStore(t, result);
        return;
    }
    Variant l = writeItem_->ReadValue();
    Variant r = readItem_->ReadValue();
    StrCatInPlace(l, r);
    writeItem_->WriteValue(l);
}

TfsCallStmt::~TfsCallStmt() {
    delete Target;
}

void TfsCallStmt::Prepare() {
    prepared_ = true;
    step_ = Modifier.empty() ? 0 : Modifier == "+" ? 1 : -1;
    counter_ = nullptr;
    if (!step_ || !FastPathsEnabled() || Target->Kind != dkVariable || Target->LateBindingSource)
        return;
    TfsCustomVariable* v = Target->LinkedRef;
    if ((IsExactly<TfsVariable>(*v) || IsExactly<TfsParamItem>(*v)) && !v->ReadOnly) counter_ = v;
}

bool TfsCallStmt::AddToPlan(TfsStepPlan& plan) const {
    return prepared_ && step_ && counter_ && plan.AddStep(counter_, step_) &&
           plan.EndSegment() >= 0;
}

void TfsCallStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    if (!prepared_) [[unlikely]]
        Prepare();
    if (!step_) {
        Target->ResultWanted = false;
        Target->ReadValue();
        return;
    }
    if (counter_ && !counter_->OnGetVarValue) {
        // What adding the Byte 1 gives and the variable would store unchanged: an Integer
        // without overflow (Integer and Variant variables), a Double (Double and Variant).
        PtValue& x = counter_->Value.Raw();
        const TfsVarType t = counter_->TypeCode;
        int32_t r;
        if (x.vt == varInteger && (t == fvtInt || t == fvtVariant) &&
            !__builtin_add_overflow(x.u.i32, int32_t{step_}, &r)) {
            x.u.i32 = r;
            return;
        }
        if (x.vt == varDouble && (t == fvtFloat || t == fvtVariant)) {
            x.u.f64 += step_;
            return;
        }
    }
    Variant v = Target->ReadValue();
    v = VarBinaryOp(step_ > 0 ? opAdd : opSub, v, Variant::Byte(1));
    Target->WriteValue(v);
}

// ---- branches ----------------------------------------------------------------------------------

TfsIfStmt::TfsIfStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
    : TfsStatement(p, pos, unit), ElseBranch(std::make_unique<TfsStatement>(p, pos, unit)) {}

TfsIfStmt::~TfsIfStmt() {
    delete Condition;
}

void TfsIfStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    if (Condition->ReadTruth())
        PerformList();
    else
        ElseBranch->PerformList();
}

TfsCaseSelector::~TfsCaseSelector() {
    delete Values;
}

TfsCaseStmt::TfsCaseStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
    : TfsStatement(p, pos, unit), ElseBranch(std::make_unique<TfsStatement>(p, pos, unit)) {}

TfsCaseStmt::~TfsCaseStmt() {
    delete Condition;
}

void TfsCaseStmt::Perform() {
    Variant v = Condition->ReadValue();
    Program->ReportLine(UnitName, SourcePos);
    for (TfsItem* item : list_) {
        auto* selector = static_cast<TfsCaseSelector*>(item);
        if (selector->Values->Contains(v)) {
            selector->PerformList();
            return;
        }
    }
    ElseBranch->PerformList();
}

// ---- loops -------------------------------------------------------------------------------------

namespace {

bool AddStatementToPlan(TfsStepPlan& plan, const TfsItem* item) {
    const auto& st = *static_cast<const TfsStatement*>(item);
    if (IsExactly<TfsAssignmentStmt>(st))
        return static_cast<const TfsAssignmentStmt&>(st).AddToPlan(plan);
    if (IsExactly<TfsAssignPlusStmt>(st) || IsExactly<TfsAssignMinusStmt>(st) ||
        IsExactly<TfsAssignMulStmt>(st) || IsExactly<TfsAssignDivStmt>(st))
        return static_cast<const TfsCompoundAssignStmt&>(st).AddToPlan(plan);
    if (IsExactly<TfsCallStmt>(st)) return static_cast<const TfsCallStmt&>(st).AddToPlan(plan);
    return false;
}

} // namespace

std::unique_ptr<TfsLoopPlan> TfsLoopPlan::Make(const TfsExpression* condition,
                                               const TfsStatement& body,
                                               const TfsStatement* stepList) {
    if (!FastPathsEnabled()) return nullptr;
    auto plan = std::make_unique<TfsLoopPlan>();
    TfsStepPlan& steps = plan->Steps;
    if (condition) {
        if (!steps.AddTest(condition->Root)) return nullptr;
        plan->Test = steps.EndSegment();
        if (plan->Test < 0) return nullptr;
    }
    plan->BodyFirst = plan->Test + 1;
    for (int i = 0; i < body.Count(); ++i)
        if (!AddStatementToPlan(steps, body.At(i))) return nullptr;
    plan->BodyCount = body.Count();
    plan->StepFirst = plan->BodyFirst + plan->BodyCount;
    if (stepList) {
        for (int i = 0; i < stepList->Count(); ++i)
            if (!AddStatementToPlan(steps, stepList->At(i))) return nullptr;
        plan->StepCount = stepList->Count();
    }
    return plan;
}

TfsRepeatStmt::~TfsRepeatStmt() {
    delete Condition;
}

void TfsRepeatStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    BreakClear clear{Program};
    for (;;) {
        PerformPass();
        if (PassEnds(Program)) break;
        if (Condition->ReadTruth() != Inverse) break;
    }
}

TfsWhileStmt::~TfsWhileStmt() {
    delete Condition;
}

void TfsWhileStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    BreakClear clear{Program};
    if (!planned_) [[unlikely]] {
        plan_ = TfsLoopPlan::Make(Condition, *this, nullptr);
        planned_ = true;
    }
    if (plan_) return PerformPlanned();
    while (Condition->ReadTruth()) {
        PerformPass();
        if (PassEnds(Program)) break;
    }
}

namespace {

// The passes of a loop with a plan (its body is `loop`'s own list; `stepList` is a C-style
// for's, null for a while loop). A pass of steps sets no flag (no break, continue or exit can
// run) and reports no line (no hook is set): only the time limit's tick is left of PassEnds.
// A segment that gives up hands the rest of its pass to the statements themselves.
[[gnu::always_inline]] inline void PerformPlannedLoop(TfsStatement& loop, const TfsLoopPlan& plan,
                                                      TfsExpression* condition,
                                                      TfsStatement* stepList) {
    TfsScript* program = loop.Program;
    const int n = plan.BodyCount;
    for (;;) {
        if (plan.Usable()) [[likely]] {
            int k = n;
            do {
                int t = plan.RunTest();
                if (t < 0) t = condition->ReadTruth();
                if (!t) return;
                k = plan.RunSegments(plan.BodyFirst, n);
                if (k < n) break;
                program->Tick();
                if (stepList) {
                    const int j = plan.RunSegments(plan.StepFirst, plan.StepCount);
                    if (j < plan.StepCount) {
                        stepList->PerformPassFrom(j);
                        break;
                    }
                }
            } while (!TfsRunLineHook::AnySet());
            // The whole pass ran (a line hook was set, or a step gave up and the step list
            // finished): the next pass starts with the condition.
            if (k == n) continue;
            loop.PerformPassFrom(k);
        } else {
            if (!condition->ReadTruth()) return;
            loop.PerformPass();
        }
        if (PassEnds(program)) return;
        if (stepList) stepList->Perform();
    }
}

// One pass of a counted loop (a Pascal for, a Basic For on its native counter) with the
// counter at `value`: steps while `usable`, else - or from the statement a step gave up at -
// the statements' own Perform; `usable` is checked again after a pass that a statement's own
// Perform finished. True when the pass ends the loop (break, exit).
[[gnu::always_inline]] inline bool PerformCountedPass(TfsStatement& loop, TfsVariable* counter,
                                                      int32_t value, const TfsLoopPlan* plan,
                                                      bool& usable) {
    PtValue& raw = counter->Value.Raw();
    if (raw.vt == varInteger)
        raw.u.i32 = value;
    else
        counter->Value = Variant(value);
    if (usable) {
        const int k = plan->RunSegments(plan->BodyFirst, plan->BodyCount);
        if (k == plan->BodyCount) [[likely]] {
            loop.Program->Tick();
            usable = !TfsRunLineHook::AnySet();
            return false;
        }
        loop.PerformPassFrom(k);
    } else {
        loop.PerformPass();
    }
    if (PassEnds(loop.Program)) return true;
    usable = plan && plan->Usable();
    return false;
}

} // namespace

void TfsWhileStmt::PerformPlanned() {
    PerformPlannedLoop(*this, *plan_, Condition, nullptr);
}

TfsForStmt::~TfsForStmt() {
    delete StartValue;
    delete EndValue;
}

void TfsForStmt::Perform() {
    int32_t start, end;
    try {
        start = StartValue->ReadValue().ToInt();
        end = EndValue->ReadValue().ToInt();
    } catch (...) {
        Program->ReportLine(UnitName, SourcePos);
        throw;
    }
    Program->ReportLine(UnitName, SourcePos);
    if (Down ? start < end : end < start) return;
    BreakClear clear{Program};
    // The pass count is fixed here: the body cannot change the iteration.
    const int64_t passes = Down ? int64_t(start) - end + 1 : int64_t(end) - start + 1;
    const int32_t step = Down ? -1 : 1;
    int32_t value = start;
    if (!planned_) [[unlikely]] {
        plan_ = TfsLoopPlan::Make(nullptr, *this, nullptr);
        planned_ = true;
    }
    // With a plan, passes run as steps while they can (see TfsWhileStmt::PerformPlanned).
    const TfsLoopPlan* plan = plan_.get();
    bool usable = plan && plan->Usable();
    for (int64_t pass = 0; pass < passes; ++pass, value += (pass < passes ? step : 0))
        if (PerformCountedPass(*this, Counter, value, plan, usable)) break;
}

TfsVbForStmt::~TfsVbForStmt() {
    delete StartValue;
    delete EndValue;
    delete Step;
}

void TfsVbForStmt::Perform() {
    Variant v, end, step;
    try {
        v = StartValue->ReadValue();
        end = EndValue->ReadValue();
        step = Step ? Step->ReadValue() : Variant::Byte(1);
    } catch (...) {
        Program->ReportLine(UnitName, SourcePos);
        throw;
    }
    Program->ReportLine(UnitName, SourcePos);
    BreakClear clear{Program};
    const bool down = VarCompare(cmpLt, step, Variant(int32_t{0}));
    const uint16_t sk = step.Kind();
    if (v.Kind() == varInteger && end.Kind() == varInteger && (sk == varInteger || sk == varByte) &&
        FastPathsEnabled()) {
        // Integer bounds and step: a native counter for as long as Integer + step gives an
        // Integer (no overflow), which the counter takes as it comes.
        const int32_t last = end.Raw().u.i32;
        const int32_t by = sk == varByte ? int32_t{step.Raw().u.u8} : step.Raw().u.i32;
        int32_t at = v.Raw().u.i32;
        if (!planned_) [[unlikely]] {
            plan_ = TfsLoopPlan::Make(nullptr, *this, nullptr);
            planned_ = true;
        }
        // A body of number statements runs as steps as in TfsForStmt::Perform.
        const TfsLoopPlan* plan = plan_.get();
        bool usable = plan && plan->Usable();
        for (;;) {
            if (down ? at < last : at > last) return;
            if (PerformCountedPass(*this, Counter, at, plan, usable)) return;
            int32_t next;
            if (__builtin_add_overflow(at, by, &next)) {
                v = Variant(at);
                VarBinaryOpInPlace(opAdd, v, step);
                break;
            }
            at = next;
        }
    }
    while (down ? VarCompare(cmpGe, v, end) : VarCompare(cmpLe, v, end)) {
        Counter->Value = v;
        PerformPass();
        if (PassEnds(Program)) break;
        VarBinaryOpInPlace(opAdd, v, step);
    }
}

TfsCppForStmt::TfsCppForStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
    : TfsStatement(p, pos, unit), InitList(p, pos, unit), StepList(p, pos, std::move(unit)) {}

TfsCppForStmt::~TfsCppForStmt() {
    delete Condition;
}

void TfsCppForStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    BreakClear clear{Program};
    InitList.Perform();
    if (!planned_) [[unlikely]] {
        plan_ = TfsLoopPlan::Make(Condition, *this, &StepList);
        TfsCustomVariable* v = nullptr;
        int delta = 0;
        if (!plan_ && FastPathsEnabled() && StepList.Count() == 1 &&
            IsExactly<TfsCallStmt>(*StepList.At(0)) &&
            IntegerBoundTest(Condition->Root, v, cmp_, bound_) &&
            static_cast<const TfsCallStmt*>(StepList.At(0))->SteppedVariable(delta) == v &&
            (v->TypeCode == fvtInt || v->TypeCode == fvtVariant)) {
            counter_ = v;
            delta_ = delta;
        }
        planned_ = true;
    }
    if (plan_) return PerformPlanned();
    if (counter_) return PerformCounted();
    while (Condition->ReadTruth()) {
        PerformPass();
        if (PassEnds(Program)) break;
        StepList.Perform();
    }
}

void TfsCppForStmt::PerformPlanned() {
    PerformPlannedLoop(*this, *plan_, Condition, &StepList);
}

// The condition and x++ / x-- as the general paths decide them for an Integer (a comparison
// of two Integers; a step without overflow, which reports its line only to a hook): any other
// kind, a read hook or a line hook takes the statements themselves.
void TfsCppForStmt::PerformCounted() {
    PtValue& c = counter_->Value.Raw();
    for (;;) {
        const bool go = c.vt == varInteger && !counter_->OnGetVarValue
                            ? detail::CompareNative<int32_t>(cmp_, c.u.i32, bound_)
                            : Condition->ReadTruth();
        if (!go) return;
        PerformPass();
        if (PassEnds(Program)) return;
        int32_t next;
        if (c.vt == varInteger && !counter_->OnGetVarValue && !TfsRunLineHook::AnySet() &&
            !__builtin_add_overflow(c.u.i32, delta_, &next))
            c.u.i32 = next;
        else
            StepList.Perform();
    }
}

// ---- exceptions and jumps ----------------------------------------------------------------------

TfsTryStmt::TfsTryStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
    : TfsStatement(p, pos, unit), Handler(std::make_unique<TfsStatement>(p, pos, unit)) {}

namespace {

// The finally part runs completely whatever the protected block requested; the requests come
// back after it. After a normal end, an exit, break or continue of the finally part itself
// stands too (it would otherwise be a statement that does nothing); while an error passes
// through, the error decides.
void RunHandlerKeepingFlags(TfsScript* p, TfsStatement* handler, bool keepHandlerRequests) {
    const bool exitR = p->ExitRequested, breakR = p->BreakRequested,
               continueR = p->ContinueRequested;
    p->ExitRequested = p->BreakRequested = p->ContinueRequested = false;
    handler->Perform();
    if (!keepHandlerRequests) p->ExitRequested = p->BreakRequested = p->ContinueRequested = false;
    p->ExitRequested = p->ExitRequested || exitR;
    p->BreakRequested = p->BreakRequested || breakR;
    p->ContinueRequested = p->ContinueRequested || continueR;
}

} // namespace

void TfsTryStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    if (IsExcept) {
        std::string className, message;
        try {
            PerformList();
            return;
        } catch (const EScriptAbort&) {
            throw;
        } catch (const EScriptError& e) {
            className = e.className();
            message = e.message();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            className = kException;
            message = e.what();
        }
        Program->SetValueOf("ExceptionClassName", Variant(className));
        Program->SetValueOf("ExceptionMessage", Variant(message));
        Handler->Perform();
        return;
    }
    try {
        PerformList();
    } catch (...) {
        RunHandlerKeepingFlags(Program, Handler.get(), false);
        throw;
    }
    RunHandlerKeepingFlags(Program, Handler.get(), true);
}

void TfsExitStmt::Perform() {
    Program->ReportLine(UnitName, SourcePos);
    Program->ExitRequested = true;
}

void TfsAssignmentStmt::Perform() {
    Assign<false>(nullptr);
}

void TfsReturnStmt::Take(TfsStatement* assign) {
    if (IsExactly<TfsAssignmentStmt>(*assign) && assign->SourcePos == SourcePos &&
        assign->UnitName == UnitName) {
        auto* plain = static_cast<TfsAssignmentStmt*>(assign);
        Target = std::exchange(plain->Target, nullptr);
        Source = std::exchange(plain->Source, nullptr);
        delete plain;
        Prepare();
    } else {
        Add(assign);
    }
}

void TfsReturnStmt::Perform() {
    // An expression cannot set this scope's flags (a routine it calls has scopes of its own),
    // so nothing a list would check between the two parts can have changed. The store runs in
    // line and ends with Leave itself; while no line hook is set its line report is nothing,
    // and the whole return makes no call that it must come back from.
    if (!Target || TfsRunLineHook::AnySet()) [[unlikely]] {
        PerformReporting();
        return;
    }
    Assign<true, false>(this);
}

void TfsReturnStmt::PerformReporting() {
    if (Target) {
        Assign<true>(this);
        return;
    }
    static_cast<TfsStatement*>(list_[0])->Perform();
    Leave();
}

TfsWithStmt::~TfsWithStmt() {
    delete Target;
}

void TfsWithStmt::Perform() {
    Variable->WriteValue(Target->ReadValue());
}

} // namespace pt
