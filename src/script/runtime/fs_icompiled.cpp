#include "script/runtime/fs_icompiled.h"

#include <typeinfo>
#include <utility>

namespace pt {

namespace {

using TStep = TfsCompiledNode::TStep;

using TStepFn = bool (*)(const TStep*);

// The kinds a step is made for: 0 Integer, 1 Int64, 2 Double; -1 for any other.
constexpr uint16_t kStepKinds[] = {varInteger, varInt64, varDouble};
inline int StepKindIndex(uint16_t vt) noexcept {
    return vt == varInteger ? 0 : vt == varInt64 ? 1 : vt == varDouble ? 2 : -1;
}

// A value record whose kind is known (the tests on it fold).
template <uint16_t K> [[gnu::always_inline]] inline PtValue WithKind(const PtValue& v) noexcept {
    PtValue r;
    r.vt = K;
    __builtin_memcpy(&r.u, &v.u, sizeof r.u);
    return r;
}

template <bool Last> [[gnu::always_inline]] inline bool GoOn(const TStep* s) {
    if constexpr (Last)
        return true;
    else
        return s[1].Run(s + 1);
}

template <TfsOperation Op, bool Last> bool ArithStep(const TStep* s);

// FastArith for operands of kinds KA and KB; other kinds go back to the general step.
template <TfsOperation Op, uint16_t KA, uint16_t KB, bool Last> bool ArithKindStep(const TStep* s) {
    if (s->A->vt != KA || s->B->vt != KB) [[unlikely]]
        return ArithStep<Op, Last>(s);
    if (!FastArith(Op, WithKind<KA>(*s->A), WithKind<KB>(*s->B), *s->Out)) return false;
    return GoOn<Last>(s);
}

template <TfsOperation Op, bool Last> TStepFn ArithKindStepFor(int ka, int kb) {
#define PT_ROW(A)                                                                                  \
    {                                                                                              \
        ArithKindStep<Op, kStepKinds[A], varInteger, Last>,                                        \
            ArithKindStep<Op, kStepKinds[A], varInt64, Last>,                                      \
            ArithKindStep<Op, kStepKinds[A], varDouble, Last>                                      \
    }
    static constexpr TStepFn kSteps[3][3] = {PT_ROW(0), PT_ROW(1), PT_ROW(2)};
#undef PT_ROW
    return kSteps[ka][kb];
}

// Last: the final step (it does not go on).
template <TfsOperation Op, bool Last> bool ArithStep(const TStep* s) {
    // The kinds are taken first: Out may be an operand's record (x := x + 1).
    const int ka = StepKindIndex(s->A->vt), kb = StepKindIndex(s->B->vt);
    if (!FastArith(Op, *s->A, *s->B, *s->Out)) return false;
    if (ka >= 0 && kb >= 0) s->Run = ArithKindStepFor<Op, Last>(ka, kb);
    return GoOn<Last>(s);
}

template <TfsCompare Cmp> bool CompareStep(const TStep* s);

template <TfsCompare Cmp, uint16_t KA, uint16_t KB> bool CompareKindStep(const TStep* s) {
    if (s->A->vt != KA || s->B->vt != KB) [[unlikely]]
        return CompareStep<Cmp>(s);
    bool r;
    if (!NumericCompare(Cmp, WithKind<KA>(*s->A), WithKind<KB>(*s->B), r)) return false;
    s->Out->vt = varBoolean;
    s->Out->u.boolean = r ? -1 : 0;
    return true;
}

template <TfsCompare Cmp> TStepFn CompareKindStepFor(int ka, int kb) {
#define PT_ROW(A)                                                                                  \
    {                                                                                              \
        CompareKindStep<Cmp, kStepKinds[A], varInteger>,                                           \
            CompareKindStep<Cmp, kStepKinds[A], varInt64>,                                         \
            CompareKindStep<Cmp, kStepKinds[A], varDouble>                                         \
    }
    static constexpr TStepFn kSteps[3][3] = {PT_ROW(0), PT_ROW(1), PT_ROW(2)};
#undef PT_ROW
    return kSteps[ka][kb];
}

template <TfsCompare Cmp> bool CompareStep(const TStep* s) {
    bool r;
    if (!NumericCompare(Cmp, *s->A, *s->B, r)) return false;
    const int ka = StepKindIndex(s->A->vt), kb = StepKindIndex(s->B->vt);
    s->Out->vt = varBoolean;
    s->Out->u.boolean = r ? -1 : 0;
    if (ka >= 0 && kb >= 0) s->Run = CompareKindStepFor<Cmp>(ka, kb);
    return true; // a comparison is always the final step
}

// A value stored into a typed variable's record when it has the variable's kind.
template <uint16_t Kind, bool Last> bool StoreKindStep(const TStep* s) {
    if (s->A->vt != Kind) return false;
    *s->Out = *s->A;
    if constexpr (Last)
        return true;
    else
        return s[1].Run(s + 1);
}

// Any value that owns nothing, stored into a Variant variable's record.
template <bool Last> bool StoreAnyStep(const TStep* s) {
    if (Variant::Owns(s->A->vt)) return false;
    *s->Out = *s->A;
    if constexpr (Last)
        return true;
    else
        return s[1].Run(s + 1);
}

// x++ / x-- in place: an Integer without overflow, a Double.
template <int Delta, bool Int, bool Dbl, bool Last> bool StepStep(const TStep* s) {
    PtValue& x = *s->Out;
    int32_t r;
    if (Int && x.vt == varInteger && !__builtin_add_overflow(x.u.i32, int32_t{Delta}, &r))
        x.u.i32 = r;
    else if (Dbl && x.vt == varDouble)
        x.u.f64 += Delta;
    else
        return false;
    if constexpr (Last)
        return true;
    else
        return s[1].Run(s + 1);
}

// The operation of an arithmetic node whose ReadValue is FastArith first (the fast node
// classes); false for any other node.
bool ArithOpOf(const TfsExpressionNode& n, TfsOperation& op) {
    if (IsExactly<TPlusNode>(n)) // also "STRCAT": numbers add
        op = opAdd;
    else if (IsExactly<TMinusNode>(n))
        op = opSub;
    else if (IsExactly<TMulNode>(n))
        op = opMul;
    else if (IsExactly<TDivFloatNode>(n))
        op = opDiv;
    else if (IsExactly<TDivIntNode>(n))
        op = opIntDiv;
    else if (IsExactly<TModNode>(n))
        op = opMod;
    else
        return false;
    return true;
}

template <bool Last> TStepFn ArithStepFor(TfsOperation op) {
    static constexpr TStepFn kSteps[] = {ArithStep<opAdd, Last>,    ArithStep<opSub, Last>,
                                         ArithStep<opMul, Last>,    ArithStep<opDiv, Last>,
                                         ArithStep<opIntDiv, Last>, ArithStep<opMod, Last>};
    return op <= opMod ? kSteps[op] : nullptr;
}

// The step of an arithmetic node of the fast classes, else null.
template <bool Last> TStepFn ArithStepOf(const TfsExpressionNode& n) {
    TfsOperation op;
    return ArithOpOf(n, op) ? ArithStepFor<Last>(op) : nullptr;
}

// The comparison of a comparison node of the fast classes; false for any other node.
bool CompareOf(const TfsExpressionNode& n, TfsCompare& cmp) {
    if (IsExactly<TLessNode>(n))
        cmp = cmpLt;
    else if (IsExactly<TLessEqNode>(n))
        cmp = cmpLe;
    else if (IsExactly<TGreatNode>(n))
        cmp = cmpGt;
    else if (IsExactly<TGreatEqNode>(n))
        cmp = cmpGe;
    else if (IsExactly<TEqNode>(n))
        cmp = cmpEq;
    else if (IsExactly<TNonEqNode>(n))
        cmp = cmpNe;
    else
        return false;
    return true;
}

TStepFn CompareStepOf(const TfsExpressionNode& n) {
    static constexpr TStepFn kSteps[] = {CompareStep<cmpEq>, CompareStep<cmpNe>,
                                         CompareStep<cmpLt>, CompareStep<cmpLe>,
                                         CompareStep<cmpGt>, CompareStep<cmpGe>};
    TfsCompare cmp;
    return CompareOf(n, cmp) ? kSteps[cmp] : nullptr;
}

bool IsNumberKind(uint16_t vt) noexcept {
    return vt == varInteger || vt == varInt64 || vt == varDouble;
}

} // namespace

TfsExpressionNode* TfsCompiledNode::Wrap(TfsExpressionNode* root) {
    if (!root || !FastPathsEnabled()) return root;
    const bool compare = CompareStepOf(*root) != nullptr;
    if (!compare && !ArithStepOf<true>(*root)) return root;
    // A second step needs an arithmetic operator below the root: without one there is
    // nothing to compile, and no node to make and free.
    const auto arith = [](const TfsExpressionNode* n) {
        return n && ArithStepOf<false>(*n) != nullptr;
    };
    if (!arith(root->Left) && !arith(root->Right)) return root;
    auto* c = new TfsCompiledNode();
    c->compare_ = compare;
    const PtValue* out = nullptr;
    // One operator over two operands is what the operator node itself does already, with one
    // call less.
    if (!c->Compile(root, out, 0) || c->count_ < 2) {
        delete c; // owns nothing yet
        return root;
    }
    c->last_ = out;
    c->WrapTree(root);
    return c;
}

TfsCompiledNode* TfsCompiledNode::Of(TfsExpressionNode* root) noexcept {
    return root && IsExactly<TfsCompiledNode>(*root) ? static_cast<TfsCompiledNode*>(root)
                                                     : nullptr;
}

TfsExpressionNode* TfsCompiledNode::Unwrap(TfsExpressionNode* root) noexcept {
    if (!Of(root)) return root;
    TfsExpressionNode* tree = root->Left;
    root->Left = nullptr;
    delete root;
    return tree;
}

bool TfsCompiledNode::NoteVariable(const TfsCustomVariable* v) {
    for (int i = 0; i < hookedCount_; ++i)
        if (hooked_[i] == v) return true;
    if (hookedCount_ == kMaxVariables) return false;
    hooked_[hookedCount_++] = v;
    return true;
}

// Appends the steps of node (operands first, left before right); out: where its value lands.
// The operands are numeric constants and plain variables or parameters (noted for the hook
// check).
bool TfsCompiledNode::Compile(TfsExpressionNode* node, const PtValue*& out, int depth) {
    const bool top = depth == 0;
    if (!top) {
        uint8_t kind = pkNone;
        TfsCustomVariable* item = PlainItemOf(node, kind);
        if (kind == pkConstant) {
            out = &item->Value.Raw();
            return IsNumberKind(item->Value.Kind());
        }
        if (kind == pkVariable) {
            out = &item->Value.Raw();
            return NoteVariable(item);
        }
    }
    // Too large: no walk down a long tree (a tree that fits has at most kMaxSteps levels).
    if (count_ == kMaxSteps || depth >= kMaxSteps) return false;
    // The root's step is the last one appended (operands come first).
    TStepFn fn = !top       ? ArithStepOf<false>(*node)
                 : compare_ ? CompareStepOf(*node)
                            : ArithStepOf<true>(*node);
    if (!fn || !node->Left || !node->Right) return false;
    const PtValue* a = nullptr;
    const PtValue* b = nullptr;
    if (!Compile(node->Left, a, depth + 1) || !Compile(node->Right, b, depth + 1)) return false;
    if (count_ == kMaxSteps) return false;
    PtValue* result = &results_[count_];
    steps_[count_++] = TStep{fn, a, b, result};
    out = result;
    return true;
}

Variant TfsCompiledNode::ReadValue() {
    if (const PtValue* v = Evaluate()) [[likely]]
        return Variant::Adopt(*v);
    return Left->ReadValue();
}

bool TfsCompiledNode::ReadTruth() {
    if (compare_) {
        if (const PtValue* v = Evaluate()) [[likely]]
            return v->u.boolean != 0;
        return Left->ReadTruth();
    }
    return TfsExpressionNode::ReadTruth();
}

void TfsQuickCompare::Prepare(TfsExpressionNode* root) {
    *this = TfsQuickCompare();
    if (!root || !FastPathsEnabled() || !root->Left || !root->Right) return;
    TfsCompare cmp;
    if (!CompareOf(*root, cmp)) return;
    const PtValue* ab[2] = {nullptr, nullptr};
    const TfsCustomVariable* hooks[2] = {nullptr, nullptr};
    TfsExpressionNode* const operands[2] = {root->Left, root->Right};
    for (int i = 0; i < 2; ++i) {
        uint8_t kind = pkNone;
        TfsCustomVariable* item = PlainItemOf(operands[i], kind);
        if (kind == pkConstant && IsNumberKind(item->Value.Kind())) {
            ab[i] = &item->Value.Raw();
        } else if (kind == pkVariable) {
            ab[i] = &item->Value.Raw();
            hooks[i] = item;
        } else {
            return;
        }
    }
    A = ab[0];
    B = ab[1];
    HookA = hooks[0];
    HookB = hooks[1];
    Cmp = cmp;
    PrepareIntRange();
}

namespace {

// The comparison with its operands exchanged: k < v is v > k.
TfsCompare Mirrored(TfsCompare cmp) noexcept {
    switch (cmp) {
    case cmpLt:
        return cmpGt;
    case cmpLe:
        return cmpGe;
    case cmpGt:
        return cmpLt;
    case cmpGe:
        return cmpLe;
    default:
        return cmp;
    }
}

} // namespace

void TfsQuickCompare::PrepareIntRange() {
    // The variable goes first; a constant that is not an Integer keeps the general test.
    if (!HookA && HookB && A->vt == varInteger) {
        std::swap(A, B);
        std::swap(HookA, HookB);
        Cmp = Mirrored(Cmp);
    }
    if (!HookA || HookB || B->vt != varInteger) return;
    const int32_t k = B->u.i32;
    int32_t lo = INT32_MIN, hi = INT32_MAX;
    bool outside = false;
    switch (Cmp) {
    case cmpEq:
    case cmpNe:
        lo = hi = k;
        outside = Cmp == cmpNe;
        break;
    case cmpLt: // never true below the smallest Integer: outside the whole range
        if (k == INT32_MIN)
            outside = true;
        else
            hi = k - 1;
        break;
    case cmpLe:
        hi = k;
        break;
    case cmpGt:
        if (k == INT32_MAX)
            outside = true;
        else
            lo = k + 1;
        break;
    case cmpGe:
        lo = k;
        break;
    }
    // [lo, hi] or, outside, the values from hi + 1 around to lo - 1.
    const uint64_t inside = uint64_t{static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo)} + 1;
    IntRange = true;
    Lo = outside ? static_cast<uint32_t>(hi) + 1u : static_cast<uint32_t>(lo);
    Count = outside ? (uint64_t{1} << 32) - inside : inside;
}

bool IntegerBoundTest(TfsExpressionNode* root, TfsCustomVariable*& var, TfsCompare& cmp,
                      int32_t& bound) {
    if (TfsCompiledNode::Of(root) || !root || !root->Left || !root->Right || !CompareOf(*root, cmp))
        return false;
    uint8_t kindA = pkNone, kindB = pkNone;
    TfsCustomVariable* a = PlainItemOf(root->Left, kindA);
    TfsCustomVariable* b = PlainItemOf(root->Right, kindB);
    if (kindA != pkVariable || kindB != pkConstant || b->Value.Kind() != varInteger) return false;
    var = a;
    bound = b->Value.Raw().u.i32;
    return true;
}

// ---- number statements as steps ---------------------------------------------------------------

namespace {

// What a plan's step does; its function is chosen when its segment is closed (the last step
// of a segment does not go on).
constexpr uint8_t kCodeArith = 0x00;   // | TfsOperation
constexpr uint8_t kCodeCompare = 0x10; // | TfsCompare
constexpr uint8_t kCodeStoreInt = 0x20;
constexpr uint8_t kCodeStoreDouble = 0x21;
constexpr uint8_t kCodeStoreAny = 0x22;
constexpr uint8_t kCodeStep = 0x30; // | 4 for a decrement | 0 Integer, 1 Double, 2 either

template <int Delta, bool Last> TStepFn StepStepFor(int kinds) {
    switch (kinds) {
    case 0:
        return StepStep<Delta, true, false, Last>;
    case 1:
        return StepStep<Delta, false, true, Last>;
    default:
        return StepStep<Delta, true, true, Last>;
    }
}

template <bool Last> TStepFn PlanStepFn(uint8_t code) {
    if (code < kCodeCompare) return ArithStepFor<Last>(static_cast<TfsOperation>(code));
    if (code < kCodeStoreInt) {
        static constexpr TStepFn kSteps[] = {CompareStep<cmpEq>, CompareStep<cmpNe>,
                                             CompareStep<cmpLt>, CompareStep<cmpLe>,
                                             CompareStep<cmpGt>, CompareStep<cmpGe>};
        return Last ? kSteps[code - kCodeCompare] : nullptr;
    }
    switch (code) {
    case kCodeStoreInt:
        return StoreKindStep<varInteger, Last>;
    case kCodeStoreDouble:
        return StoreKindStep<varDouble, Last>;
    case kCodeStoreAny:
        return StoreAnyStep<Last>;
    default:
        break;
    }
    const int kinds = code & 3;
    return code & 4 ? StepStepFor<-1, Last>(kinds) : StepStepFor<1, Last>(kinds);
}

// The type codes whose plain variables the steps store into, and how.
bool StoreCodeOf(const TfsCustomVariable* target, uint8_t& code) {
    if (target->ReadOnly || !(IsExactly<TfsVariable>(*target))) return false;
    switch (target->TypeCode) {
    case fvtInt:
        code = kCodeStoreInt;
        return true;
    case fvtFloat:
        code = kCodeStoreDouble;
        return true;
    case fvtVariant:
        code = kCodeStoreAny;
        return true;
    default:
        return false;
    }
}

} // namespace

TfsStepPlan::TfsStepPlan() = default;

PtValue* TfsStepPlan::Temp() {
    return tempCount_ < kMaxSteps ? &temps_[tempCount_++] : nullptr;
}

bool TfsStepPlan::Add(uint8_t code, const PtValue* a, const PtValue* b, PtValue* out) {
    if (count_ == kMaxSteps || !out) return false;
    codes_[count_] = code;
    steps_[count_++] = TStep{nullptr, a, b, out};
    return true;
}

bool TfsStepPlan::NoteVariable(TfsCustomVariable* v) {
    for (int i = 0; i < varCount_; ++i)
        if (vars_[i] == v) return true;
    if (varCount_ == kMaxVariables) return false;
    vars_[varCount_++] = v;
    return true;
}

bool TfsStepPlan::NoteTarget(TfsCustomVariable* v) {
    if (!NoteVariable(v)) return false;
    for (int i = 0; i < targetCount_; ++i)
        if (targets_[i] == v) return true;
    if (targetCount_ == kMaxVariables) return false;
    targets_[targetCount_++] = v;
    return true;
}

bool TfsStepPlan::AddNode(TfsExpressionNode* node, const PtValue*& out, int depth, bool top) {
    uint8_t kind = pkNone;
    TfsCustomVariable* item = PlainItemOf(node, kind);
    if (kind == pkConstant) {
        out = &item->Value.Raw();
        return IsNumberKind(item->Value.Kind());
    }
    if (kind == pkVariable) {
        out = &item->Value.Raw();
        return NoteVariable(item);
    }
    if (!node || !node->Left || !node->Right || depth >= TfsCompiledNode::kMaxSteps) return false;
    uint8_t code;
    TfsOperation op;
    TfsCompare cmp;
    if (ArithOpOf(*node, op))
        code = static_cast<uint8_t>(kCodeArith | op);
    else if (top && CompareOf(*node, cmp))
        code = static_cast<uint8_t>(kCodeCompare | cmp);
    else
        return false;
    const PtValue* a = nullptr;
    const PtValue* b = nullptr;
    if (!AddNode(node->Left, a, depth + 1, false) || !AddNode(node->Right, b, depth + 1, false))
        return false;
    PtValue* result = Temp();
    out = result;
    return Add(code, a, b, result);
}

bool TfsStepPlan::AddTree(TfsExpressionNode* root, const PtValue*& out) {
    if (TfsCompiledNode::Of(root)) root = root->Left;
    return AddNode(root, out, 0, true);
}

bool TfsStepPlan::AddTest(TfsExpressionNode* root) {
    const PtValue* out = nullptr;
    if (!AddTree(root, out) || count_ == segStart_) return false;
    const uint8_t code = codes_[count_ - 1];
    return code >= kCodeCompare && code < kCodeStoreInt && steps_[count_ - 1].Out == out;
}

bool TfsStepPlan::AddStore(TfsCustomVariable* target, const PtValue* value) {
    uint8_t code;
    if (!StoreCodeOf(target, code) || !NoteTarget(target)) return false;
    PtValue* record = &target->Value.Raw();
    // A Variant takes what the last arithmetic step of this segment gives as it comes: that
    // step writes into the variable's record directly (its result is read by nothing else).
    if (code == kCodeStoreAny && count_ > segStart_ && steps_[count_ - 1].Out == value &&
        codes_[count_ - 1] < kCodeStoreInt) {
        steps_[count_ - 1].Out = record;
        return true;
    }
    return Add(code, value, nullptr, record);
}

bool TfsStepPlan::AddCompound(TfsCustomVariable* target, TfsOperation op, const PtValue* value) {
    uint8_t code;
    if (op > opMod || !StoreCodeOf(target, code) || !NoteTarget(target)) return false;
    PtValue* record = &target->Value.Raw();
    const auto arith = static_cast<uint8_t>(kCodeArith | op);
    if (code == kCodeStoreAny) return Add(arith, record, value, record);
    PtValue* result = Temp();
    return Add(arith, record, value, result) && Add(code, result, nullptr, record);
}

bool TfsStepPlan::AddStep(TfsCustomVariable* target, int delta) {
    if (target->ReadOnly || !(IsExactly<TfsVariable>(*target) || IsExactly<TfsParamItem>(*target)))
        return false;
    int kinds;
    switch (target->TypeCode) {
    case fvtInt:
        kinds = 0;
        break;
    case fvtFloat:
        kinds = 1;
        break;
    case fvtVariant:
        kinds = 2;
        break;
    default:
        return false;
    }
    if (!NoteTarget(target)) return false;
    PtValue* record = &target->Value.Raw();
    return Add(static_cast<uint8_t>(kCodeStep | (delta < 0 ? 4 : 0) | kinds), record, nullptr,
               record);
}

int TfsStepPlan::EndSegment() {
    if (count_ == segStart_) return -1;
    for (int i = segStart_; i < count_; ++i)
        steps_[i].Run = i + 1 < count_ ? PlanStepFn<false>(codes_[i]) : PlanStepFn<true>(codes_[i]);
    for (int i = segStart_; i < count_; ++i)
        if (!steps_[i].Run) return -1; // a comparison inside a segment
    first_[segments_] = &steps_[segStart_];
    outputs_[segments_] = steps_[count_ - 1].Out;
    segStart_ = count_;
    return segments_++;
}

} // namespace pt
