#include "script/runtime/fs_icompiled.h"

#include <typeinfo>

namespace pt {

namespace {

using TStep = TfsCompiledNode::TStep;

// Last: the final step (it does not go on).
template <TfsOperation Op, bool Last> bool ArithStep(const TStep* s) {
    if (!FastArith(Op, *s->A, *s->B, *s->Out)) return false;
    if constexpr (Last)
        return true;
    else
        return s[1].Run(s + 1);
}

template <TfsCompare Cmp> bool CompareStep(const TStep* s) {
    bool r;
    if (!NumericCompare(Cmp, *s->A, *s->B, r)) return false;
    s->Out->vt = varBoolean;
    s->Out->u.boolean = r ? -1 : 0;
    return true; // a comparison is always the final step
}

using TStepFn = bool (*)(const TStep*);

// The step of an arithmetic node whose ReadValue is FastArith first (the fast node classes),
// else null.
template <bool Last> TStepFn ArithStepOf(const TfsExpressionNode& n) {
    if (IsExactly<TPlusNode>(n)) return ArithStep<opAdd, Last>; // also "STRCAT": numbers add
    if (IsExactly<TMinusNode>(n)) return ArithStep<opSub, Last>;
    if (IsExactly<TMulNode>(n)) return ArithStep<opMul, Last>;
    if (IsExactly<TDivFloatNode>(n)) return ArithStep<opDiv, Last>;
    if (IsExactly<TDivIntNode>(n)) return ArithStep<opIntDiv, Last>;
    if (IsExactly<TModNode>(n)) return ArithStep<opMod, Last>;
    return nullptr;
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
    c->Left = root;
    c->TypeCode = root->TypeCode;
    c->TypeName = root->TypeName;
    c->SourcePos = root->SourcePos;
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
}

} // namespace pt
