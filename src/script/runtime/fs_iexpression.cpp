/*
 * Builds expression trees one token at a time and evaluates them. Operands hang from the current
 * node, and each binary operator climbs past every ancestor that binds at least as tightly, under
 * a temporary TNoneNode root planted at the first operator. Finish removes that root, then walks
 * the tree once to bound its depth, type every operator, link direct routine calls and plain
 * operands, and optionally wrap the tree in compiled form. Designators resolve a chain of items
 * (variables, routines, helpers, nested designators) step by step, with shortcuts for a lone
 * variable, for s[i] on a string and for a[i] on an array. The string and array element helpers at
 * the end serve those indexed steps.
 */
#include "script/runtime/fs_iexpression.h"

#include "script/runtime/fs_icompiled.h"
#include "script/runtime/fs_istrchain.h"

#include "script/front/fs_xml.h"
#include "script/runtime/fs_isysrtti.h"
#include "value/fs_errors.h"
#include "value/fs_memory.h"
#include "value/fs_objects.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

namespace pt {

namespace {

// The node as a designator node (the plain one or a direct call node: exact type checks
// spare dynamic_cast's walk through the hierarchy), else null.
TfsDesignatorNode* AsDesignatorNode(TfsExpressionNode* node) noexcept {
    return node && IsDesignatorNode(*node) ? static_cast<TfsDesignatorNode*>(node) : nullptr;
}

// The node as an operator node, else null: operators are the only nodes with a priority (a
// virtual call instead of dynamic_cast's walk through the node classes).
TfsOperatorNode* AsOperatorNode(TfsExpressionNode* node) noexcept {
    return node && node->Priority() > 0 ? static_cast<TfsOperatorNode*>(node) : nullptr;
}

// Items that are plain variables or parameters: no call, no designator, no helper.
bool IsPlainVariableItem(const TfsCustomVariable& m) noexcept {
    return IsExactly<TfsVariable>(m) || IsExactly<TfsStringVariable>(m) ||
           IsExactly<TfsParamItem>(m);
}

} // namespace

// Exact type checks settle the two script variable classes and the two classes that are never
// variables; only other classes pay for the dynamic_cast.
TfsVariable* AsScriptVariable(TfsCustomVariable* item) noexcept {
    if (!item) return nullptr;
    if (IsExactly<TfsVariable>(*item) || IsExactly<TfsStringVariable>(*item))
        return static_cast<TfsVariable*>(item);
    if (IsExactly<TfsProcVariable>(*item) || IsExactly<TfsParamItem>(*item)) return nullptr;
    return dynamic_cast<TfsVariable*>(item);
}

// ---- nodes -------------------------------------------------------------------------------------

namespace {

// Frees a tree without recursion and without a work list (a tree refused as too deep may be
// as deep as the source is long): a node with a left child is rotated right until the top
// node has none; then it goes, and its right subtree takes its place. Every node is deleted
// childless, so its destructor does nothing more.
void FreeTree(TfsExpressionNode* n) noexcept {
    while (n) {
        if (TfsExpressionNode* l = n->Left) {
            // Rotation example: for A with left child B, whose children are C and D, A takes D as
            // its left child and B takes A as its right child, so B is on top. Next C rises above
            // B. C, now childless on its left, is deleted and B follows it. D then rises above A
            // and is deleted, and finally A is deleted.
            n->Left = l->Right;
            l->Right = n;
            n = l;
        } else {
            TfsExpressionNode* r = n->Right;
            n->Right = nullptr;
            delete n;
            n = r;
        }
    }
}

} // namespace

TfsExpressionNode::~TfsExpressionNode() {
    // The children are moved into locals and the fields cleared first, so this node points into
    // neither tree while FreeTree takes them apart.
    TfsExpressionNode* const l = Left;
    TfsExpressionNode* const r = Right;
    Left = Right = nullptr;
    FreeTree(l);
    FreeTree(r);
}

bool TfsExpressionNode::ReadTruth() {
    const Variant v = ReadValue();
    // A Boolean is read straight from its raw byte. Every other kind goes through the Variant's
    // own truth conversion.
    return v.Kind() == varBoolean ? v.Raw().u.boolean != 0 : v.ToBool();
}

void TfsExpressionNode::AddNode(TfsExpressionNode* node) noexcept {
    // Fills the first free slot, left before right. A bracket or unary operator therefore always
    // keeps its single operand in Left, and a binary operator gets its right operand after its
    // left one.
    if (!Left)
        Left = node;
    else if (!Right)
        Right = node;
    node->ParentNode = this;
}

void TfsExpressionNode::RemoveNode(TfsExpressionNode* node) noexcept {
    // Only unlinks the child. It is neither freed nor does its ParentNode change, so the caller
    // decides who owns it next.
    if (Left == node)
        Left = nullptr;
    else if (Right == node)
        Right = nullptr;
}

namespace {

TfsVarType TypeOfKind(uint16_t kind) {
    // Any kind not listed here, Null and Empty included, is typed as Integer. Nodes that need
    // another type set TypeCode after construction, as TfsSetNode does.
    switch (kind) {
    case varBoolean:
        return fvtBool;
    case varSingle:
    case varDouble:
    case varCurrency:
        return fvtFloat;
    case varOleStr:
    case varString:
        return fvtString;
    default:
        return fvtInt;
    }
}

} // namespace

TfsOperandNode::TfsOperandNode(const Variant& value) {
    Value = value;
    TypeCode = TypeOfKind(value.Kind());
    // A literal can never be assigned to, so WriteValue on an expression made of one does nothing.
    ReadOnly = true;
}

TfsDesignatorNode::TfsDesignatorNode(TfsDesignator* designator)
    : Designator(designator), Item(designator) {
    // For a plain variable that is not late-bound, Item is the variable itself, so reads skip the
    // designator. PlainItemOf treats Item == Designator as the sign that the node runs code.
    if (designator->Kind == dkVariable && !designator->LateBindingSource)
        Item = designator->LinkedRef;
    TypeCode = designator->TypeCode;
    TypeName = designator->TypeName;
    ReadOnly = designator->ReadOnly;
}

bool IsDesignatorNode(const TfsExpressionNode& node) noexcept {
    // This must list every arity that DirectCallNodeFor can create. A node missing here would lose
    // its designator handling in AsDesignatorNode.
    return IsExactly<TfsDesignatorNode>(node) || IsExactly<TfsDirectCallNode<0>>(node) ||
           IsExactly<TfsDirectCallNode<1>>(node) || IsExactly<TfsDirectCallNode<2>>(node) ||
           IsExactly<TfsDirectCallNode<3>>(node);
}

TfsRawReader RawReaderOf(const TfsExpressionNode& node) noexcept {
    // Each arity has its own ReadRaw. A plain designator node, or any other node, has no raw
    // reader and gets null.
    if (IsExactly<TfsDirectCallNode<0>>(node)) return &TfsDirectCallNode<0>::ReadRaw;
    if (IsExactly<TfsDirectCallNode<1>>(node)) return &TfsDirectCallNode<1>::ReadRaw;
    if (IsExactly<TfsDirectCallNode<2>>(node)) return &TfsDirectCallNode<2>::ReadRaw;
    if (IsExactly<TfsDirectCallNode<3>>(node)) return &TfsDirectCallNode<3>::ReadRaw;
    return nullptr;
}

template <int N>
TfsDirectCallNode<N>::TfsDirectCallNode(TfsDesignatorNode& from)
    : TfsDesignatorNode(from.Designator) {
    // The new node now owns the designator. Clearing it in `from` keeps from's destructor, which
    // deletes its Designator, from freeing it once DirectCallNodeFor deletes `from`.
    from.Designator = nullptr;
    SourcePos = from.SourcePos;
    SourceUnit = from.SourceUnit;
    TypeCode = from.TypeCode;
    TypeName = from.TypeName;
    ReadOnly = from.ReadOnly;
    Direct = from.Direct;
    DirectArgs = from.DirectArgs;
    DirectFixed = from.DirectFixed;
    // Requires DirectArgs to hold at least N expressions. DirectCallNodeFor picks N from its size.
    for (int k = 0; k < N; ++k) args_[k].Prepare((*DirectArgs)[static_cast<size_t>(k)]);
}

void TfsQuickArg::Prepare(TfsExpression* e) noexcept {
    *this = TfsQuickArg{};
    // Starts from a cleared TfsQuickArg, so a root that is neither plain nor of the v ± c form
    // leaves Var null and Offset false.
    Expr = e;
    Root = e->Root;
    TfsExpressionNode* root = e->Root;
    uint8_t kind = pkNone;
    if (TfsCustomVariable* item = PlainItemOf(root, kind)) {
        Var = item;
        Kind = kind;
        return;
    }
    // v + c, v - c: what the operator gives for two Integers without an overflow.
    const bool plus = IsExactly<TPlusNode>(*root);
    if (!plus && !IsExactly<TMinusNode>(*root)) return;
    if (root->LeftPlainKind != pkVariable || root->RightPlainKind != pkConstant) return;
    const PtValue& c = root->RightPlain->Value.Raw();
    // Only a 32-bit Integer constant qualifies. For `v - c`, c == INT32_MIN is refused because its
    // negation does not fit. So `i - 1` gives Delta -1 and `i + 5` gives Delta 5.
    if (c.vt != varInteger || (!plus && c.u.i32 == INT32_MIN)) return;
    Var = root->LeftPlain;
    Kind = pkVariable;
    Offset = true;
    Delta = plus ? c.u.i32 : -c.u.i32;
}
// Explicit instantiations: the constructor and the members of the four arities are emitted here,
// for DirectCallNodeFor, IsDesignatorNode and RawReaderOf.
template class TfsDirectCallNode<0>;
template class TfsDirectCallNode<1>;
template class TfsDirectCallNode<2>;
template class TfsDirectCallNode<3>;

Variant TfsDesignatorNode::ReadValue() {
    // Tried in order: the fixed-arity call over the prepared argument array, the generic direct
    // call, then the designator's own routine while it is still unlinked (as without fast paths).
    // Otherwise the item is read, either the variable itself or the whole designator.
    if (DirectFixed) return DirectFixed(Direct, DirectArgs->data(), Designator->ResultWanted);
    if (Direct) return Direct->CallWith(*DirectArgs, Designator->ResultWanted);
    if (Item == Designator && Designator->DirectProc && !Designator->LateBindingSource)
        return Designator->DirectProc->CallWith(Designator->Items[0]->Args,
                                                Designator->ResultWanted);
    return Item->ReadValue();
}

TfsDesignatorNode::~TfsDesignatorNode() {
    // The designator is owned here unless a direct call node took it over and left this pointer
    // null.
    delete Designator;
}

TfsSetNode::TfsSetNode(TfsSetExpression* set)
    : TfsOperandNode(Variant::Null()), SetExpression(set) {
    // What a set literal holds is unknown until it is evaluated, so it is typed Variant. The Null
    // passed to the base is only a placeholder.
    TypeCode = fvtVariant;
}

TfsSetNode::~TfsSetNode() {
    delete SetExpression;
}

Variant TfsSetNode::ReadValue() {
    return SetExpression->ReadValue();
}

Variant TNoneNode::ReadValue() {
    // The planted root passes its single child through. An expression that got no operand reads as
    // Null.
    return Left ? Left->ReadValue() : Variant::Null();
}

Variant JoinLoose(const Variant& l, const Variant& r) {
    // A non-string left side is first given its strict string form. The recursion then runs once
    // more with a string on the left.
    if (l.Kind() != varString) return JoinLoose(Variant(l.ToStr()), r);
    if (r.Kind() == varString) {
        const std::string_view a = l.StrView(), b = r.StrView();
        // Two strings are copied into one new buffer, which the Variant adopts without a further
        // copy. Script memory is charged before the allocation, and a failed allocation throws
        // std::bad_alloc.
        const uint32_t n = static_cast<uint32_t>(GrownStrBytes(a.size(), b.size()));
        ChargeScriptMemory(size_t{n} + 9);
        char* s = pt_str_new(nullptr, n);
        if (!s) throw std::bad_alloc();
        memcpy(s, a.data(), a.size());
        memcpy(s + a.size(), b.data(), b.size());
        PtValue raw{};
        raw.vt = varString;
        raw.u.str = s;
        return Variant::Adopt(raw);
    }
    // Any other right side is joined in its loose string form through a std::string.
    const std::string b = r.ToStrLoose();
    std::string s;
    s.reserve(GrownStrBytes(l.StrView().size(), b.size()));
    s.append(l.StrView()).append(b);
    return Variant(s);
}

void StrCatInPlace(Variant& left, const Variant& right) {
    if (left.Kind() != varString) {
        // A non-string left side either joins loosely, when StrCatJoins allows, or takes the
        // general addition.
        left = StrCatJoins(left) ? JoinLoose(left, right)
                                 : VarBinaryOp(opAdd, static_cast<const Variant&>(left), right);
        return;
    }
    const uint16_t k = right.Kind();
    if (k == varString || k == varEmpty) {
        // AppendStringInPlace may decline, and an OleStr on the right is never appended in place.
        // Both cases fall through to building a new string with JoinLoose.
        if (AppendStringInPlace(left, right)) return;
    } else if (k != varOleStr) {
        // Appended as its loose string form, which a number or a Boolean has as well.
        if (AppendStringInPlace(left, Variant(right.ToStrLoose()))) return;
    }
    left = JoinLoose(left, right);
}

Variant TPlusNode::ReadValue() {
    return WithOperands(this, [this](const Variant& l, const Variant& r, Variant* ownedLeft)
                                  PT_INLINE_LAMBDA {
                                      PtValue out{};
                                      // Numbers that FastArith handles come first. Only after that
                                      // can a string concatenation apply, then the general
                                      // addition.
                                      if (FastArith(opAdd, l.Raw(), r.Raw(), out))
                                          return Variant::Adopt(out);
                                      if (IsStrCat && StrCatJoins(l)) return JoinLoose(l, r);
                                      // A left operand that is a temporary may be extended in
                                      // place.
                                      if (ownedLeft)
                                          return VarBinaryOp(opAdd, std::move(*ownedLeft), r);
                                      return VarBinaryOp(opAdd, l, r);
                                  });
}

bool IsSumNode(const TfsExpressionNode& node) noexcept {
    return IsExactly<TPlusNode>(node) || IsExactly<TMinusNode>(node);
}

// `l` is non-const so the general addition can consume it. Subtraction never joins strings, so it
// skips the concatenation test.
Variant ApplySumNode(const TfsOperatorNode& node, Variant& l, const Variant& r) {
    const TfsOperation op = node.Code == opcPlus ? opAdd : opSub;
    PtValue out{};
    if (FastArith(op, l.Raw(), r.Raw(), out)) return Variant::Adopt(out);
    if (op == opSub) return VarBinaryOp(opSub, l, r);
    if (node.IsStrCat && StrCatJoins(l)) return JoinLoose(l, r);
    return VarBinaryOp(opAdd, std::move(l), r);
}

Variant TPlusGeneralNode::ReadValue() {
    // The general node, used without fast paths, has no FastArith step. Both sides are read, then
    // joined or added.
    const Variant l = Left->ReadValue();
    const Variant r = Right->ReadValue();
    if (IsStrCat && StrCatJoins(l)) return JoinLoose(l, r);
    return VarBinaryOp(opAdd, l, r);
}

Variant TOrNode::ReadValue() {
    Variant l = Left->ReadValue();
    // Short-circuiting is set by the type check only when both operands are Boolean. It then
    // returns the left value itself when true. Otherwise both sides are always evaluated and
    // combined by the Variant `or`.
    if (ShortCircuit) return l.ToBool() ? l : Right->ReadValue();
    return VarBinaryOp(opOr, l, Right->ReadValue());
}

bool TOrNode::ReadTruth() {
    // The short-circuit form needs no Variant at all. Otherwise the truth is taken from the full
    // value.
    if (ShortCircuit) return Left->ReadTruth() || Right->ReadTruth();
    return TfsExpressionNode::ReadTruth();
}

Variant TAndNode::ReadValue() {
    Variant l = Left->ReadValue();
    // Mirror of OR: a false left value is returned as is, and the right side is read only when the
    // left one is true.
    if (ShortCircuit) return l.ToBool() ? Right->ReadValue() : l;
    return VarBinaryOp(opAnd, l, Right->ReadValue());
}

bool TAndNode::ReadTruth() {
    if (ShortCircuit) return Left->ReadTruth() && Right->ReadTruth();
    return TfsExpressionNode::ReadTruth();
}

bool TNotNode::ReadTruth() {
    const Variant v = Left->ReadValue();
    // A Boolean operand is negated directly. Any other value goes through the Variant `not`
    // (bitwise for numbers), and the truth of that result is returned.
    if (v.Kind() == varBoolean) return v.Raw().u.boolean == 0;
    const Variant r = VarNot(v);
    return r.Kind() == varBoolean ? r.Raw().u.boolean != 0 : r.ToBool();
}

Variant TInNode::ReadValue() {
    Variant v = Left->ReadValue();
    // A set literal on the right is tested element by element, without building its array. Any
    // other right side must read as an array; ValueInArray raises an invalid-operation error
    // otherwise.
    if (auto* set = dynamic_cast<TfsSetNode*>(Right))
        return Variant(set->SetExpression->Contains(v));
    return Variant(ValueInArray(v, Right->ReadValue()));
}

Variant TIsNode::ReadValue() {
    Variant v = Left->ReadValue();
    auto* node = AsDesignatorNode(Right);
    // The right side must name a class: the designator's linked item, else the member of its last
    // step.
    auto* cls = node ? dynamic_cast<TfsClassVariable*>(
                           node->Designator->LinkedRef ? node->Designator->LinkedRef
                                                       : (node->Designator->LastItem()
                                                              ? node->Designator->LastItem()->Member
                                                              : nullptr))
                     : nullptr;
    if (!cls) RaiseError("Class type required");
    // The left value is an object handle. Null, Empty, 0 or a handle the object table no longer
    // resolves all give false, never an error.
    if (v.IsNull() || v.IsEmpty()) return Variant(false);
    const uint32_t handle = static_cast<uint32_t>(v.ToInt());
    if (handle == 0) return Variant(false);
    TObject* object = TfsObjectTable::Instance().Resolve(handle);
    return Variant(object != nullptr && InheritsFrom(&object->ClassType(), cls->ClassRef));
}

// ---- set expressions ---------------------------------------------------------------------------

TfsSetExpression::~TfsSetExpression() {
    // The set owns its element expressions. Null entries mark range gaps, and deleting them does
    // nothing.
    for (TfsExpression* e : Elements) delete e;
}

bool TfsSetExpression::Contains(const Variant& value) {
    const size_t n = Elements.size();
    for (size_t i = 0; i < n; ++i) {
        TfsExpression* e = Elements[i];
        if (!e) continue;
        // A range is stored as lo, null, hi. In [1, null, 5, 9], testing 7: 7 ≥ 1 but not ≤ 5, so
        // i jumps to the 5 and the loop moves on to 9, which also fails. The upper bound is read
        // only when value ≥ lo.
        if (i + 2 < n && !Elements[i + 1] && Elements[i + 2]) {
            Variant lo = e->ReadValue();
            if (VarCompare(cmpGe, value, lo)) {
                Variant hi = Elements[i + 2]->ReadValue();
                if (VarCompare(cmpLe, value, hi)) return true;
            }
            i += 2;
            continue;
        }
        // A lone element is matched by equality. A leading null or a range without its upper bound
        // is skipped by the check above.
        if (VarCompare(cmpEq, value, e->ReadValue())) return true;
    }
    return false;
}

Variant TfsSetExpression::ReadValue() {
    std::vector<Variant> items;
    items.reserve(Elements.size());
    // Range gaps become Null elements, the same encoding that ValueInArray expects.
    for (TfsExpression* e : Elements) items.push_back(e ? e->ReadValue() : Variant::Null());
    return Variant::Array(items);
}

bool ValueInArray(const Variant& value, const Variant& array) {
    if (!array.IsArray()) RaiseInvalidOp();
    const int32_t lo = array.ArrayLow(), hi = array.ArrayHigh();
    // Each element is first compared for equality. A Null right after it makes it and the element
    // two further on a range, and `i < hi - 1` keeps i + 2 within bounds. In [1, Null, 5, 9],
    // value 3 matches the range 1..5, and the loop then moves on to 9.
    for (int32_t i = lo; i <= hi; ++i) {
        const Variant& e = array[i];
        if (VarCompare(cmpEq, value, e)) return true;
        if (i < hi - 1 && array[i + 1].IsNull()) {
            if (VarCompare(cmpGe, value, e) && VarCompare(cmpLe, value, array[i + 2])) return true;
            i += 2;
        }
    }
    return false;
}

// ---- expressions -------------------------------------------------------------------------------

TfsExpression::TfsExpression(TfsScript* program)
    : Root(nullptr), CurrentNode(nullptr), Program(program) {}

TfsExpression::~TfsExpression() {
    // Finish never ran, so Root is the planted TNoneNode. It is taken out of Root first so the
    // final delete does not reach it.
    if (planted_) {
        // Not finished (a build error): the tree goes, the root may be kept.
        TfsExpressionNode* top = Root;
        Root = nullptr;
        FreeTree(top->Left);
        FreeTree(top->Right);
        top->Left = top->Right = nullptr;
        DropPlanted(top);
        return;
    }
    delete Root;
}

void TfsExpression::DropPlanted(TfsExpressionNode* top) noexcept {
    // A childless planted root is given back through the spare slot when the slot is empty, so the
    // next expression can reuse it instead of allocating.
    if (spareRoot_ && !*spareRoot_ && !top->Left && !top->Right) {
        top->ParentNode = nullptr;
        *spareRoot_ = static_cast<TNoneNode*>(top);
        return;
    }
    delete top;
}

void TfsExpression::Plant() {
    TNoneNode* top;
    if (spareRoot_ && *spareRoot_) {
        top = *spareRoot_;
        *spareRoot_ = nullptr;
    } else {
        top = new TNoneNode;
    }
    // An operand already attached becomes the new root's child and stays current, for the operator
    // about to climb above it. With nothing attached yet, the root itself is current, so a leading
    // bracket or NOT hangs from it.
    if (Root)
        top->AddNode(Root);
    else
        CurrentNode = top;
    Root = top;
    // From here on every node has a parent to climb to, and the destructor knows the top node is a
    // TNoneNode.
    planted_ = true;
}

void TfsExpression::Attach(TfsExpressionNode* node) {
    node->SourcePos = SourcePos;
    if (!CurrentNode) { // the first token: it stands alone until an operator comes
        Root = CurrentNode = node;
        return;
    }
    // An operand hangs from the last operator or bracket and becomes the current node. The next
    // binary operator climbs from it.
    CurrentNode->AddNode(node);
    CurrentNode = node;
}

namespace {

template <class T> TfsOperatorNode* Make() {
    return new T;
}
template <class T> TfsOperatorNode* MakeStrCat() {
    auto* n = new T;
    n->IsStrCat = true;
    return n;
}

struct TOperatorEntry {
    // Each entry has two factories: `make` builds the node with its fast paths, and `general`
    // builds one that uses only the general Variant operations. STRCAT shares opcPlus and is set
    // apart by IsStrCat.
    std::string_view text; // upper case
    TfsOperatorCode code;
    TfsOperatorNode* (*make)();
    TfsOperatorNode* (*general)();
};
constexpr TOperatorEntry kOperators[] = {
    {">", opcGreat, Make<TGreatNode>, Make<TfsCompareNode<opcGreat, cmpGt, false>>},
    {"<", opcLess, Make<TLessNode>, Make<TfsCompareNode<opcLess, cmpLt, false>>},
    {"<=", opcLessEq, Make<TLessEqNode>, Make<TfsCompareNode<opcLessEq, cmpLe, false>>},
    {">=", opcGreatEq, Make<TGreatEqNode>, Make<TfsCompareNode<opcGreatEq, cmpGe, false>>},
    {"<>", opcNonEq, Make<TNonEqNode>, Make<TfsCompareNode<opcNonEq, cmpNe, false>>},
    {"=", opcEq, Make<TEqNode>, Make<TfsCompareNode<opcEq, cmpEq, false>>},
    {"+", opcPlus, Make<TPlusNode>, Make<TPlusGeneralNode>},
    {"STRCAT", opcPlus, MakeStrCat<TStrCatNode>, MakeStrCat<TPlusGeneralNode>},
    {"-", opcMinus, Make<TMinusNode>, Make<TfsArithNode<opcMinus, opSub, false>>},
    {"OR", opcOr, Make<TOrNode>, Make<TOrNode>},
    {"XOR", opcXor, Make<TXorNode>, Make<TfsArithNode<opcXor, opXor, false>>},
    {"*", opcMul, Make<TMulNode>, Make<TfsArithNode<opcMul, opMul, false>>},
    {"/", opcDivFloat, Make<TDivFloatNode>, Make<TfsArithNode<opcDivFloat, opDiv, false>>},
    {"DIV", opcDivInt, Make<TDivIntNode>, Make<TfsArithNode<opcDivInt, opIntDiv, false>>},
    {"MOD", opcMod, Make<TModNode>, Make<TfsArithNode<opcMod, opMod, false>>},
    {"AND", opcAnd, Make<TAndNode>, Make<TAndNode>},
    {"SHL", opcShl, Make<TShlNode>, Make<TfsArithNode<opcShl, opShl, false>>},
    {"SHR", opcShr, Make<TShrNode>, Make<TfsArithNode<opcShr, opShr, false>>},
    {"(", opcLeftBracket, Make<TLeftBracketNode>, Make<TLeftBracketNode>},
    {")", opcRightBracket, Make<TRightBracketNode>, Make<TRightBracketNode>},
    {"NOT", opcNot, Make<TNotNode>, Make<TNotNode>},
    {"UNMINUS", opcUnMinus, Make<TUnMinusNode>, Make<TUnMinusNode>},
    {"IN", opcIn, Make<TInNode>, Make<TInNode>},
    {"IS", opcIs, Make<TIsNode>, Make<TIsNode>},
};

// The entry of each one-character operator (most of them), else -1.
constexpr std::array<int8_t, 128> kOneCharOperators = [] {
    std::array<int8_t, 128> index{};
    for (int8_t& i : index) i = -1;
    for (size_t i = 0; i < std::size(kOperators); ++i)
        if (kOperators[i].text.size() == 1)
            index[static_cast<unsigned char>(kOperators[i].text[0]) & 127] = static_cast<int8_t>(i);
    return index;
}();

const TOperatorEntry* FindOperator(std::string_view upper) noexcept {
    if (upper.size() == 1) {
        const auto c = static_cast<unsigned char>(upper[0]);
        // A byte of 128 or more can be no operator. Multi-character texts are compared by length
        // and first character before the full compare.
        const int i = c < 128 ? kOneCharOperators[c] : -1;
        return i >= 0 ? &kOperators[i] : nullptr;
    }
    for (const TOperatorEntry& e : kOperators)
        if (e.text.size() == upper.size() && e.text[0] == upper[0] && e.text == upper) return &e;
    return nullptr;
}

// fast: the operator nodes with their fast paths; else the general operations only.
TfsOperatorNode* NewOperator(std::string_view upper, bool fast) {
    const TOperatorEntry* e = FindOperator(upper);
    if (!e) return nullptr;
    return fast ? e->make() : e->general();
}

// Indexed by TfsOperatorCode, and a smaller number binds tighter: AddOperator lifts a new operator
// over each ancestor whose rank is not above its own. The ')' search passes every node of rank 5
// or less, so the first node ranked higher must be the '('.
constexpr std::array<uint8_t, 24> kPriority = {7, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 2,
                                               2, 2, 2, 2, 2, 2, 6, 5, 1, 1, 4, 4};

} // namespace

int TfsOperatorNode::Priority() const noexcept {
    return kPriority[Code];
}

bool BinaryOperatorOf(std::string_view text, TfsOperatorCode& code, int& priority) noexcept {
    char upper[8];
    // Texts longer than the buffer are refused at once: no binary operator text is that long.
    if (text.empty() || text.size() > sizeof upper) return false;
    for (size_t i = 0; i < text.size(); ++i) upper[i] = UpperAscii(text[i]);
    const TOperatorEntry* e = FindOperator(std::string_view(upper, text.size()));
    // Only binary operators are accepted. The unary operators, the brackets and the STRCAT form
    // are refused.
    if (!e || e->text == "STRCAT" || e->code == opcLeftBracket || e->code == opcRightBracket ||
        e->code == opcNot || e->code == opcUnMinus)
        return false;
    code = e->code;
    priority = kPriority[e->code];
    return true;
}

void TfsExpression::AddOperator(std::string_view text) {
    // The first operator plants the temporary root. Operands before it were attached without one.
    if (!planted_) Plant();
    // Operators are short words: upper-cased on the stack.
    char buffer[16];
    std::string heap;
    std::string_view upper;
    if (text.size() <= sizeof buffer) {
        for (size_t i = 0; i < text.size(); ++i) buffer[i] = UpperAscii(text[i]);
        upper = std::string_view(buffer, text.size());
    } else {
        heap = UpperCaseAscii(text);
        upper = heap;
    }
    // The fast flag picks between the two factories of the operator's entry.
    TfsOperatorNode* node = upper.empty() ? nullptr : NewOperator(upper, FastPathsEnabled());
    if (!node) RaiseError("Unknown operator: " + std::string(text));
    node->SourcePos = SourcePos;
    switch (node->Code) {
    // A prefix operator or '(' takes no left operand. It hangs below the current node and gathers
    // what follows.
    case opcLeftBracket:
    case opcNot:
    case opcUnMinus:
        CurrentNode->AddNode(node);
        CurrentNode = node;
        return;
    case opcRightBracket: {
        delete node;
        TfsExpressionNode* n = CurrentNode;
        while (n && 5 >= n->Priority()) n = n->ParentNode;
        auto* bracket =
            (n && IsExactly<TLeftBracketNode>(*n) ? static_cast<TLeftBracketNode*>(n) : nullptr);
        if (!bracket || !bracket->ParentNode) RaiseError("')' without '('");
        TfsExpressionNode* parent = bracket->ParentNode;
        TfsExpressionNode* child = bracket->Left;
        bracket->Left = nullptr;
        // The bracket's content takes the bracket's place in its parent, so grouping leaves no
        // node behind. `()` leaves the parent's slot empty, and the parent becomes current.
        if (parent->Left == bracket)
            parent->Left = child;
        else
            parent->Right = child;
        if (child) child->ParentNode = parent;
        delete bracket;
        CurrentNode = child ? child : parent;
        return;
    }
    default:
        break;
    }
    TfsExpressionNode* c = CurrentNode;
    TfsExpressionNode* m = c;
    // Normally the current node is the last operand, which becomes the operator's left operand
    // (m), and its parent is where the climb starts (c). Right after '(' the bracket itself is
    // both.
    if (!IsExactly<TLeftBracketNode>(*c)) {
        m = c;
        c = c->ParentNode;
    }
    // No parent means the current node is the planted root itself: a binary operator came before
    // any operand.
    if (!c) {
        delete node;
        RaiseError("Operand expected");
    }
    // Example for `a * b + c`: '+' starts at b below '*', ranks no tighter than '*', so it climbs
    // once. It then takes the whole '*' subtree as its left operand under the root. For `a + b *
    // c`, '*' stops at '+' and takes only b.
    while (node->Priority() >= c->Priority() && c->ParentNode) {
        m = c;
        c = c->ParentNode;
    }
    if (m == c) { // a binary operator right after "(": nothing to take
        c->AddNode(node);
    } else {
        if (c->Left == m)
            c->Left = node;
        else
            c->Right = node;
        node->ParentNode = c;
        node->Left = m;
        m->ParentNode = node;
    }
    CurrentNode = node;
}

void TfsExpression::AddConstant(const Variant& value) {
    Attach(new TfsOperandNode(value));
}

void TfsExpression::AddDesignator(TfsDesignator* designator) {
    TfsDesignatorNode* node;
    // The designator is owned from here on: freed here if the node cannot be made, and by the node
    // after.
    try {
        node = new TfsDesignatorNode(designator);
    } catch (...) {
        delete designator;
        throw;
    }
    Attach(node);
}

void TfsExpression::AddSet(TfsSetExpression* set) {
    TfsSetNode* node;
    try {
        node = new TfsSetNode(set);
    } catch (...) {
        delete set;
        throw;
    }
    Attach(node);
}

namespace {

bool IsComparison(TfsOperatorCode c) {
    // Relies on the six comparison codes being contiguous, from opcGreat to opcEq.
    return c >= opcGreat && c <= opcEq;
}

// The type of an operation from its operands' types, and whether they suit it.
struct TOperationType {
    TfsVarType type;
    std::string_view typeName; // one of the operands' names, or empty
    bool suits;
};
TOperationType TypeOfOperation(TfsOperatorCode c, TfsVarType l, std::string_view ln, TfsVarType r,
                               std::string_view rn, const TfsClassAncestry* classes) {
    bool error = false;
    if (!(c == opcIs && l == fvtClass && r == fvtClass)) {
        // Only the left type is matched against the operator. The right one only has to be
        // accepted alongside it. An `is` between two classes skips every check.
        if (!AcceptsType(l, ln, r, rn, classes))
            error = true;
        else if (l == fvtBool && !(c == opcNonEq || c == opcEq || c == opcOr || c == opcXor ||
                                   c == opcAnd || c == opcNot))
            error = true;
        else if ((l == fvtChar || l == fvtString) &&
                 !(IsComparison(c) || c == opcPlus || c == opcIn))
            error = true;
        else if ((l == fvtClass || l == fvtArray) && !(c == opcEq || c == opcNonEq))
            error = true;
    }
    TfsVarType t = l;
    std::string_view tn = ln;
    const bool li = l == fvtInt || l == fvtInt64, ri = r == fvtInt || r == fvtInt64;
    // Mixed Integer and Float gives Float, and `/` on two integers gives Float too. So 7 / 2 is
    // typed Float, while 7 DIV 2 keeps Integer. Comparisons, IN and IS give a Boolean with no type
    // name.
    if ((li && r == fvtFloat) || (l == fvtFloat && ri)) t = fvtFloat;
    if (c == opcDivFloat && li && ri) t = fvtFloat;
    if (IsComparison(c) || c == opcIn || c == opcIs) {
        t = fvtBool;
        tn = "";
    }
    return {t, tn, !error};
}

// Where a type error is reported: the operator's position.
std::string ErrorPositionOf(TfsSourcePos pos) {
    // An operator without a known source position is reported as "0:0".
    return pos.Empty() ? "0:0" : pos.Text();
}

// The type of an operator node from its operands' types, and whether they suit it.
struct TypeCheck {
    const TfsClassAncestry* classes;
    std::string firstError;

    void CheckNode(TfsOperatorNode* op) {
        TfsExpressionNode* const node = op;
        // A missing operand, as under NOT, counts as Variant.
        const TfsVarType l = node->Left ? node->Left->TypeCode : fvtVariant;
        const TfsVarType r = node->Right ? node->Right->TypeCode : fvtVariant;
        const std::string_view ln = node->Left ? std::string_view(node->Left->TypeName) : "";
        const std::string_view rn = node->Right ? std::string_view(node->Right->TypeName) : "";
        // This is the only place ShortCircuit is set: AND and OR between two Booleans.
        if (l == fvtBool && r == fvtBool) op->ShortCircuit = true;
        const TOperationType t = TypeOfOperation(op->Code, l, ln, r, rn, classes);
        // Only the first failing position is kept. Later operators are still typed.
        if (!t.suits && firstError.empty()) firstError = ErrorPositionOf(node->SourcePos);
        node->TypeCode = t.type;
        // Assigned only when the name differs, so unchanged names are not rewritten on every
        // Finish.
        if (node->TypeName != t.typeName) node->TypeName.assign(t.typeName);
    }
};

} // namespace

namespace {

// The item whose stored value is the node's value, when reading it runs no code beyond a
// possible read hook (checked at run time), and how to read it.
} // namespace

TfsCustomVariable* PlainItemOf(TfsExpressionNode* node, uint8_t& kind) {
    kind = pkNone;
    if (!node) return nullptr;
    if (IsExactly<TfsOperandNode>(*node)) {
        // A literal is its own item: the operand node is returned as the plain constant.
        kind = pkConstant;
        return node;
    }
    if (auto* d = AsDesignatorNode(node)) {
        TfsCustomVariable* item = d->Item;
        // A designator that is its own item runs code when read, so it is not plain. Direct call
        // nodes are always in this case.
        if (item == d->Designator) return nullptr;
        if (IsExactly<TfsVariable>(*item) || IsExactly<TfsStringVariable>(*item) ||
            IsExactly<TfsParamItem>(*item)) {
            // String and Char items get pkString, so readers can treat text apart from other
            // variables.
            kind = item->TypeCode == fvtString || item->TypeCode == fvtChar ? pkString : pkVariable;
            return item;
        }
    }
    return nullptr;
}

namespace {

// The node that takes a designator node's place for a fixed call of its routine, else the
// node itself; the one replaced is freed.
TfsExpressionNode* DirectCallNodeFor(TfsDesignatorNode* d) {
    // Only an exact TfsDesignatorNode with a fixed call is replaced. Routines with more than three
    // arguments keep the general node.
    if (!d->DirectFixed || !IsExactly<TfsDesignatorNode>(*d)) return d;
    TfsDesignatorNode* n;
    switch (d->DirectArgs->size()) {
    case 0:
        n = new TfsDirectCallNode<0>(*d);
        break;
    case 1:
        n = new TfsDirectCallNode<1>(*d);
        break;
    case 2:
        n = new TfsDirectCallNode<2>(*d);
        break;
    case 3:
        n = new TfsDirectCallNode<3>(*d);
        break;
    default:
        return d;
    }
    // The caller stores the returned node in the parent's child slot. Only the upward link is
    // copied here.
    n->ParentNode = d->ParentNode;
    delete d;
    return n;
}

// One walk over a finished tree, children before their parent: the depth limit (a long
// chain of operators makes a tree as deep as the chain, and checking, reading and evaluating
// it recurse on the native stack; the walk stops at the limit, so it recurses no deeper),
// the type of every operator node below operator nodes, and with the fast paths the operands
// read in place and the direct call nodes. Returns the node that takes node's place.
struct TFinishWalk {
    TypeCheck check;
    bool link; // FastPathsEnabled

    TfsExpressionNode* Visit(TfsExpressionNode* node, int depth, bool typed) {
        if (!node) return nullptr;
        // Depth counts from 1 at the root. Raising before recursing further keeps the native stack
        // within kMaxExpressionDepth frames.
        if (depth > kMaxExpressionDepth) RaiseError("Nesting too deep");
        const bool leaf = IsExactly<TfsOperandNode>(*node) || IsDesignatorNode(*node);
        if (link && !IsExactly<TfsOperandNode>(*node)) {
            if (auto* d = AsDesignatorNode(node)) {
                TfsDesignator* g = d->Designator;
                // Links only a designator that reads through itself, calls a script routine and is
                // not late-bound. A plain variable keeps its own item.
                if (d->Item == g && g->DirectProc && !g->LateBindingSource) {
                    d->Direct = g->DirectProc;
                    d->DirectArgs = &g->Items[0]->Args;
                    d->DirectFixed = g->DirectProc->FixedCallFor(d->DirectArgs->size());
                    return DirectCallNodeFor(d); // a leaf
                }
            }
        }
        if (leaf) return node;
        // Operands carry their own type; below anything but an operator nothing is typed.
        TfsOperatorNode* op = typed ? AsOperatorNode(node) : nullptr;
        node->Left = Visit(node->Left, depth + 1, op != nullptr);
        node->Right = Visit(node->Right, depth + 1, op != nullptr);
        if (op) check.CheckNode(op);
        if (link) {
            // Each inner node caches its children's plain items, so it can read them without
            // calling ReadValue. Replacement nodes from DirectCallNodeFor are already in place
            // when these are taken.
            node->LeftPlain = PlainItemOf(node->Left, node->LeftPlainKind);
            node->RightPlain = PlainItemOf(node->Right, node->RightPlainKind);
        }
        return node;
    }
};

} // namespace

std::string TfsExpression::Finish(bool compile) {
    // Only Compile wraps the tree, and only a finished one.
    if (finished_) Root = TfsCompiledNode::Unwrap(TfsStrChainNode::Unwrap(Root));
    if (!finished_) {
        finished_ = true;
        TfsExpressionNode* tree = Root;
        if (planted_) {
            // The planted root is removed: its one child becomes the tree, and the root is
            // recycled or freed.
            tree = Root->Left;
            Root->Left = nullptr;
            planted_ = false;
            DropPlanted(Root);
        }
        spareRoot_ = nullptr; // nothing is planted after this
        // An expression with no operand becomes a Null constant, so Root is never null after
        // Finish.
        Root = tree ? tree : new TfsOperandNode(Variant::Null());
        Root->ParentNode = nullptr;
        CurrentNode = Root;
    }
    TFinishWalk walk{{Program, {}}, FastPathsEnabled()};
    TfsExpressionNode* const root = Root;
    Root = walk.Visit(root, 1, true);
    // CurrentNode follows the root if the walk replaced it, for instance with a direct call node.
    if (CurrentNode == root) CurrentNode = Root;
    const TypeCheck& check = walk.check;
    TypeCode = Root->TypeCode;
    TypeName = Root->TypeName;
    auto* d = AsDesignatorNode(Root);
    // Only a designator root that is not itself read-only makes the expression writable.
    ReadOnly = !(d && !d->Designator->ReadOnly);
    const bool sound = check.firstError.empty();
    if (sound && compile) {
        Compile();
    } else {
        // A type error or a request not to compile leaves quick_ reset instead of prepared.
        quick_.Prepare(nullptr);
    }
    return check.firstError;
}

std::string TfsExpression::CheckAsRightOf(TfsOperatorCode code, TfsSourcePos pos,
                                          const TfsCustomVariable& left, TfsVarType& type,
                                          std::string& typeName) const {
    // What the node of the full tree would be given: the left operand carries `left`'s type
    // (as a designator node of it does), the right one is this tree.
    const TOperationType t =
        TypeOfOperation(code, left.TypeCode, left.TypeName, Root ? Root->TypeCode : fvtVariant,
                        Root ? std::string_view(Root->TypeName) : std::string_view(), Program);
    type = t.type;
    typeName.assign(t.typeName);
    // The type outputs are set even when the operands do not suit. An empty result means no error.
    return t.suits ? std::string() : ErrorPositionOf(pos);
}

void TfsExpression::Compile() {
    // Unwrapped first so repeated calls never stack wrappers.
    Root = TfsCompiledNode::Unwrap(TfsStrChainNode::Unwrap(Root));
    if (Root && !Root->Left && !Root->Right) {
        // A lone operand (most expressions): no compiled form, no chain, no quick condition.
        quick_ = TfsQuickCompare();
        return;
    }
    // The compiled wrapper goes inside the string chain wrapper. quick_ is then prepared from the
    // wrapped root.
    Root = TfsStrChainNode::Wrap(TfsCompiledNode::Wrap(Root));
    quick_.Prepare(Root);
}

TfsDesignator* TfsExpression::RootDesignator() const noexcept {
    auto* d = AsDesignatorNode(Root);
    return d ? d->Designator : nullptr;
}

TfsCustomVariable* TfsExpression::SingleItem() noexcept {
    if (auto* d = AsDesignatorNode(Root)) return d->Item;
    // A root that is not a designator is itself the item, as every node is a TfsCustomVariable.
    return Root;
}

void TfsExpression::WriteValue(const Variant& value) {
    // Writing to a read-only expression is silently ignored. Only a designator root can take the
    // value.
    if (ReadOnly) return;
    if (TfsDesignator* d = RootDesignator()) d->WriteValue(value);
}

namespace {
bool ReadsVariable(TfsExpressionNode* node, const TfsCustomVariable* var) {
    auto* d = AsDesignatorNode(node);
    // Only a non-late-bound variable designator linked to exactly `var` counts. Indexed or called
    // forms never do.
    return d && !d->Designator->LateBindingSource && d->Designator->Kind == dkVariable &&
           d->Designator->LinkedRef == var;
}
} // namespace

char TfsExpression::TryCompound(const TfsDesignator* target) {
    Root = TfsCompiledNode::Unwrap(TfsStrChainNode::Unwrap(Root));
    // The tree is cut before it is compiled again, so the compound form is compiled in its final
    // shape. Compile runs whether or not a cut was made.
    const char sym = CutCompound(target);
    Compile();
    return sym;
}

char TfsExpression::CutCompound(const TfsDesignator* target) {
    // Returns the compound symbol and leaves only the other operand as the expression. Example:
    // for target x and `x - 1`, Root becomes the constant 1 and '-' is returned. ' ' means no
    // change.
    if (!target || target->Kind != dkVariable || target->LateBindingSource) return ' ';
    auto* op = AsOperatorNode(Root);
    if (!op || !op->Left || !op->Right) return ' ';
    if (op->IsStrCat) {
        // Not one of the compound forms: a statement of our own that joins in place.
        if (!FastPathsEnabled() || !ReadsVariable(op->Left, target->LinkedRef)) return ' ';
    }
    char sym;
    switch (op->Code) {
    case opcPlus:
        sym = op->IsStrCat ? '&' : '+';
        break;
    case opcMinus:
        sym = '-';
        break;
    case opcMul:
        sym = '*';
        break;
    case opcDivFloat:
        sym = '/';
        break;
    default:
        return ' ';
    }
    const TfsCustomVariable* var = target->LinkedRef;
    TfsExpressionNode* keep = nullptr;
    // The target on the right is accepted only for the commutative + and *, and not for String,
    // Char or Variant targets, where + may join strings and order matters. So `x := 2 * x` for an
    // Integer x keeps 2.
    if (ReadsVariable(op->Left, var)) {
        keep = op->Right;
    } else if (ReadsVariable(op->Right, var) && (op->Code == opcPlus || op->Code == opcMul) &&
               var->TypeCode != fvtChar && var->TypeCode != fvtString &&
               var->TypeCode != fvtVariant) {
        keep = op->Left;
    }
    if (!keep) return ' ';
    // The kept operand is unlinked before the old root is deleted. The root's destructor then
    // frees only the target's read.
    op->RemoveNode(keep);
    delete Root;
    Root = CurrentNode = keep;
    keep->ParentNode = nullptr;
    TypeCode = keep->TypeCode;
    TypeName = keep->TypeName;
    auto* d = AsDesignatorNode(Root);
    ReadOnly = !(d && !d->Designator->ReadOnly);
    return sym;
}

// ---- designators -------------------------------------------------------------------------------

TfsDesignatorItem::~TfsDesignatorItem() {
    // An item owns its argument expressions.
    for (TfsExpression* e : Args) delete e;
}

namespace {
// One binder for the whole process. The atomic lets it be set while designators bind on other
// threads.
std::atomic<TfsDesignator::TfsLateBinder> g_lateBinder{nullptr};
} // namespace

void TfsDesignator::SetLateBinder(TfsLateBinder binder) noexcept {
    g_lateBinder.store(binder);
}

TfsDesignator::TfsDesignator(TfsScript* program, TfsScript* mainProgram)
    : TfsCustomVariable(TNameless{}), Program(program), MainProgram(mainProgram) {}

TfsDesignator::~TfsDesignator() {
    for (TfsDesignatorItem* i : Items) delete i;
}

TfsDesignatorItem* TfsDesignator::AddItem(TfsCustomVariable* member, TfsSourcePos sourcePos) {
    // The unique_ptr frees the item if push_back throws. Once the vector holds it, ownership
    // passes to Items.
    auto item = std::make_unique<TfsDesignatorItem>();
    item->Member = member;
    item->SourcePos = sourcePos;
    if (Items.capacity() == 0) Items.reserve(3); // one kept block, as one step would take
    Items.push_back(item.get());
    return item.release();
}

void TfsDesignator::RemoveLastItem() noexcept {
    if (Items.empty()) return;
    delete Items.back();
    Items.pop_back();
}

void TfsDesignator::Finish() {
    // Every derived field is reset first, so Finish can run again after the items change.
    Kind = dkGeneric;
    DirectProc = nullptr;
    DirectHelper = nullptr;
    LinkedRef = nullptr;
    FirstRef = nullptr;
    FirstHelper = nullptr;
    SecondRef = nullptr;
    if (Items.size() == 1) {
        // Most designators are one plain variable or parameter: what the steps below give
        // for it, without them.
        TfsDesignatorItem* only = Items[0];
        TfsCustomVariable* m = only->Member;
        // The shortcut needs a plain item with no parameters that is not a constructor. The
        // per-step loop below covers everything else.
        if (m && IsPlainVariableItem(*m) && m->ParamCount() == 0 && m->TypeCode != fvtConstructor) {
            only->UseCall = only->HasByRef = only->IsDesignator = only->IsArrayHelper = false;
            TypeCode = m->TypeCode;
            TypeName = m->TypeName;
            ReadOnly = m->ReadOnly;
            Kind = dkVariable;
            LinkedRef = m;
            return;
        }
    }
    for (TfsDesignatorItem* item : Items) {
        TfsCustomVariable* m = item->Member;
        item->HasByRef = false;
        if (m && IsPlainVariableItem(*m)) {
            // A plain variable with parameters is still reached by a call.
            item->UseCall = m->ParamCount() > 0;
            item->IsDesignator = item->IsArrayHelper = false;
        } else if (m && IsExactly<TfsProcVariable>(*m)) {
            // A script routine (the other common step) is called; it is nothing else.
            item->UseCall = true;
            item->IsDesignator = item->IsArrayHelper = false;
        } else {
            // Calls are made for anything with parameters, any helper, routine or class. A member
            // that is itself a designator is evaluated nested, and an array helper writes in
            // place.
            item->UseCall =
                m && (m->ParamCount() > 0 || dynamic_cast<TfsCustomHelper*>(m) ||
                      dynamic_cast<TfsProcVariable*>(m) || dynamic_cast<TfsClassVariable*>(m));
            item->IsDesignator = dynamic_cast<TfsDesignator*>(m) != nullptr;
            item->IsArrayHelper = dynamic_cast<TfsArrayHelper*>(m) != nullptr;
        }
        // HasByRef marks steps whose argument slots are written back after the call.
        if (m)
            for (int i = 0; i < m->ParamCount(); ++i)
                if (m->Param(i)->ByReference) item->HasByRef = true;
    }
    TfsDesignatorItem* last = LastItem();
    if (!last || !last->Member) return;
    TypeCode = last->Member->TypeCode;
    TypeName = last->Member->TypeName;
    ReadOnly = last->Member->ReadOnly;
    // A constructor call yields an object, typed by the name of the class item before it.
    if (TypeCode == fvtConstructor) {
        TypeCode = fvtClass;
        if (Items.size() >= 2 && Items[Items.size() - 2]->Member)
            TypeName = Items[Items.size() - 2]->Member->TypeName;
    }
    TfsCustomVariable* first = Items[0]->Member;
    // Only a lone, non-macro script routine gets the direct path, and only with fast paths on.
    if (Items.size() == 1 && first && !first->IsMacro && IsExactly<TfsProcVariable>(*first) &&
        FastPathsEnabled())
        DirectProc = static_cast<TfsProcVariable*>(first);
    if (Items.size() == 1 && first && IsExactly<TfsMethodHelper>(*first) && FastPathsEnabled()) {
        auto* h = static_cast<TfsMethodHelper*>(first);
        const TfsDesignatorItem* step = Items[0];
        // A direct helper must be callable directly, belong to no class, not be a macro, and be
        // called with no by-reference parameter and no nested designator.
        if (h->DirectCall() && !h->ClassRef && !h->IsMacro && step->UseCall && !step->HasByRef &&
            !step->IsDesignator)
            DirectHelper = h;
    }
    TfsVariable* firstVar = AsScriptVariable(first);
    if (Items.size() == 1 && (firstVar || (first && IsExactly<TfsParamItem>(*first)))) {
        Kind = dkVariable;
    } else if (Items.size() == 2 && dynamic_cast<TfsStringVariable*>(first) &&
               dynamic_cast<TfsStringHelper*>(Items[1]->Member) && Items[1]->Args.size() == 1) {
        Kind = dkString;
        FirstRef = Items[1]->Args[0];
    } else if (Items.size() == 2 && firstVar && first->TypeCode == fvtArray && first->LinkedItem &&
               Items[1]->Member == first->LinkedItem) {
        Kind = dkArray;
        FirstHelper = first->LinkedItem;
        SecondRef = Items[1];
    }
    if (Kind != dkGeneric) LinkedRef = first;
}

void TfsDesignator::CopyFrom(TfsDesignator& other) {
    for (TfsDesignatorItem* i : Items) delete i;
    // Items are moved out of `other`, so exactly one designator owns and frees them.
    Items = std::move(other.Items);
    other.Items.clear();
    Kind = other.Kind;
    DirectProc = other.DirectProc;
    LinkedRef = other.LinkedRef;
    FirstRef = other.FirstRef;
    FirstHelper = other.FirstHelper;
    SecondRef = other.SecondRef;
    TypeCode = other.TypeCode;
    TypeName = other.TypeName;
    ReadOnly = other.ReadOnly;
    LinkedItem = other.LinkedItem;
    // A late-binding source moves only when `other` has one. Otherwise this designator keeps its
    // own.
    if (other.LateBindingSource) LateBindingSource = std::move(other.LateBindingSource);
}

void TfsDesignator::Bind() {
    TfsLateBinder binder = g_lateBinder.load();
    if (!binder) {
        // The source is dropped before raising as well as after binding, so Bind is attempted only
        // once.
        LateBindingSource.reset();
        RaiseError("Late binding is not available");
    }
    binder(*this);
    LateBindingSource.reset();
}

Variant TfsDesignator::ReadValue() {
    // The one-call designator first, as a jump: the other ways need registers saved.
    if (DirectHelper && !LateBindingSource && !DirectProc) [[likely]]
        return CallHelper();
    return ReadValueOtherwise();
}

Variant TfsDesignator::ReadValueOtherwise() {
    // Binding may fill in the items and direct fields, so it comes before each of the checks
    // below.
    if (LateBindingSource) Bind();
    if (DirectProc) return DirectProc->CallWith(Items[0]->Args, ResultWanted);
    if (DirectHelper) return CallHelper();
    return Evaluate(nullptr);
}

namespace {

// The argument slots of a call of a few parameters (WithHelperFrame): each slot is made once,
// with its argument, instead of cleared first and assigned after; at the end (also through an
// error) the slots made are released, except those lent a constant.
class THelperSlots {
public:
    static constexpr int kMax = 9; // parameters and the value to set
    THelperSlots() noexcept {}
    THelperSlots(const THelperSlots&) = delete;
    THelperSlots& operator=(const THelperSlots&) = delete;
    ~THelperSlots() {
        // Only slots whose bit is set are destroyed. Lent slots have no bit, so their constant
        // keeps its only reference.
        for (uint32_t m = made_; m; m &= m - 1) Data()[std::countr_zero(m)].~Variant();
    }
    Variant* Data() noexcept { return std::launder(reinterpret_cast<Variant*>(bytes_)); }
    void Make(int i, Variant&& v) noexcept {
        ::new (static_cast<void*>(Data() + i)) Variant(std::move(v));
        // With kMax at 9, every slot bit fits in the 32-bit mask.
        made_ |= 1u << i;
    }
    void Make(int i, const Variant& v) noexcept {
        ::new (static_cast<void*>(Data() + i)) Variant(v);
        made_ |= 1u << i;
    }
    // The constant's value without a reference of its own (TfsArgSlots::Borrow).
    void Lend(int i, const Variant& constant) noexcept {
        std::memcpy(static_cast<void*>(Data() + i), &constant, sizeof(Variant));
    }

private:
    alignas(Variant) unsigned char bytes_[kMax * sizeof(Variant)];
    uint32_t made_ = 0;
};

} // namespace

// What Evaluate does for its one step, without what the step cannot need (a parent, a nested
// designator, a macro's text, var parameters) and without the std::function.
template <class Call> auto TfsDesignator::WithHelperFrame(Call&& call) {
    TfsMethodHelper* m = DirectHelper;
    const TfsExpressionList& args = Items[0]->Args;
    const int pc = m->ParamCount();
    // Up to eight parameters plus the result slot at index pc fit in THelperSlots on the stack.
    // Larger calls use TfsArgSlots.
    if (pc < THelperSlots::kMax) [[likely]] {
        THelperSlots slots;
        const int na = std::min<int>(pc, static_cast<int>(args.size()));
        for (int k = 0; k < na; ++k) {
            TfsExpression* arg = args[static_cast<size_t>(k)];
            // A literal argument is lent only to a helper that just reads its arguments. Every
            // other argument is evaluated into its own slot.
            if (m->ReadsArgsOnly && IsExactly<TfsOperandNode>(*arg->Root))
                slots.Lend(k, arg->Root->Value);
            else
                slots.Make(k, arg->ReadValue());
        }
        // Arguments left out are filled with their parameters' default values.
        for (int k = na; k < pc; ++k) slots.Make(k, m->Param(k)->DefaultValue);
        slots.Make(pc, TfsCallFrame::NullValue());
        TfsCallFrame frame(m, slots.Data(), pc);
        frame.ParentValue = &TfsCallFrame::NullValue();
        frame.Program = Program;
        frame.ResultWanted = ResultWanted;
        return call(m, frame);
    }
    TfsArgSlots slots(pc);
    const int na = std::min<int>(pc, static_cast<int>(args.size()));
    for (int k = 0; k < na; ++k) {
        TfsExpression* arg = args[static_cast<size_t>(k)];
        // Borrowing is used only for the first 32 slots. Beyond them even literals are copied.
        if (m->ReadsArgsOnly && k < 32 && IsExactly<TfsOperandNode>(*arg->Root)) {
            slots.Borrow(k, arg->Root->Value);
            continue;
        }
        slots.Data()[k] = arg->ReadValue();
    }
    for (int k = na; k < pc; ++k) slots.Data()[k] = m->Param(k)->DefaultValue;
    TfsCallFrame frame(m, slots.Data(), pc);
    frame.ParentValue = &TfsCallFrame::NullValue();
    frame.Program = Program;
    frame.ResultWanted = ResultWanted;
    return call(m, frame);
}

Variant TfsDesignator::CallHelper() {
    return WithHelperFrame(
        [](TfsMethodHelper* m, TfsCallFrame& frame) { return m->CallDirect(frame); });
}

bool TfsDesignator::ReadText(void* place) {
    return WithHelperFrame([place](TfsMethodHelper* m, TfsCallFrame& frame) {
        // The helper writes its text straight to `place`. Its Boolean result is passed back
        // unchanged.
        return m->DirectText()(frame, place);
    });
}

void TfsDesignator::WriteValue(const Variant& value) {
    if (LateBindingSource) Bind();
    // Written through the general step walk, whichever kind the designator is.
    Evaluate(&value);
}

Variant TfsDesignator::Evaluate(const Variant* toWrite) {
    Variant v; // Null, without the out-of-line call
    v.Raw().vt = varNull;
    TfsCustomVariable* parent = nullptr;
    const size_t n = Items.size();
    // Each step reads from the value (v) and item (parent) of the step before it. Only the last
    // step writes when toWrite is given.
    for (size_t i = 0; i < n; ++i) {
        TfsDesignatorItem* step = Items[i];
        TfsCustomVariable* m = step->Member;
        const bool last = i + 1 == n;
        const bool write = toWrite && last;
        if (step->IsDesignator) {
            auto* nested = static_cast<TfsDesignator*>(m);
            parent = m;
            if (write)
                nested->WriteValue(*toWrite);
            else
                v = nested->ReadValue();
            continue;
        }
        if (!step->UseCall) {
            parent = m;
            if (write)
                m->WriteValue(*toWrite);
            else
                v = m->ReadValue();
            continue;
        }
        const int pc = m->ParamCount();
        TfsArgSlots slots(pc);
        const int na = std::min<int>(pc, static_cast<int>(step->Args.size()));
        for (int k = 0; k < na; ++k) {
            TfsExpression* arg = step->Args[static_cast<size_t>(k)];
            // A by-reference slot is read back after the call, so it is never a borrowed constant.
            if (m->ReadsArgsOnly && k < 32 && IsExactly<TfsOperandNode>(*arg->Root) &&
                !m->Param(k)->ByReference) {
                // A literal (a name, mostly): no reference taken and dropped per call.
                slots.Borrow(k, arg->Root->Value);
                continue;
            }
            // A macro gets its arguments' source text, not their values.
            slots.Data()[k] = m->IsMacro ? Variant(arg->SourceText) : arg->ReadValue();
        }
        for (int k = na; k < pc; ++k) slots.Data()[k] = m->Param(k)->DefaultValue;
        TfsCallFrame frame(m, slots.Data(), pc);
        frame.ParentValue = &v;
        frame.ParentItem = parent;
        frame.Program = Program;
        // Intermediate steps always want their result, as the next step reads it as ParentValue.
        frame.ResultWanted = last ? ResultWanted : true;
        if (write) {
            // The array element is written in place into the parent item; the copy read in
            // the previous step would force a copy of the whole array.
            if (step->IsArrayHelper) v = Variant::Null();
            m->WriteCall(frame, *toWrite);
        } else {
            Variant r = m->ReadCall(frame);
            v = std::move(r);
        }
        // Writable argument expressions get their by-reference slots back. Read-only ones, such as
        // literals, keep their value.
        if (step->HasByRef)
            for (int k = 0; k < na; ++k)
                if (m->Param(k)->ByReference) {
                    TfsExpression* arg = step->Args[static_cast<size_t>(k)];
                    if (!arg->ReadOnly) arg->WriteValue(slots.Data()[k]);
                }
        parent = m;
    }
    return v;
}

// ---- kind 2: s[i] ------------------------------------------------------------------------------

namespace {

int64_t IndexOf(TfsExpression* e) {
    // Indexes are read as 64-bit integers, so an out-of-range index is reported with its full
    // value.
    return e->ReadValue().ToInt64();
}

} // namespace

void RaiseStringIndexError(int64_t index, size_t length) {
    // The message states the valid 1-based range, for example "String index 0 out of range 1..3".
    RaiseError("ERangeError", "String index " + std::to_string(index) + " out of range 1.." +
                                  std::to_string(length));
}

namespace {
struct CharTable {
    std::array<PtValue, 256> values;
    // Built once on first use, with one single-byte string for each byte value 0 to 255.
    CharTable() {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            char* s = pt_str_new(&ch, 1);
            *pt_str_refp(s) = -1; // a constant: never freed, never counted
            values[static_cast<size_t>(c)] = PtValue{};
            values[static_cast<size_t>(c)].vt = varString;
            values[static_cast<size_t>(c)].u.str = s;
        }
    }
};
} // namespace

Variant CharValue(unsigned char c) noexcept {
    static const CharTable table;
    // Adopting is possible because the table's strings are constants, so the Variant takes no
    // reference.
    return Variant::Adopt(table.values[c]);
}

namespace {

// Replaces byte index-1 of the string held in `slot` (a varString), copying it first when it
// is shared or a constant.
void PutChar(Variant& slot, int64_t index, char c) {
    std::string_view s = slot.StrView();
    // Example: "abc", index 2, 'X' gives "aXc". Index 0 or 4 raises the range error.
    if (index < 1 || static_cast<uint64_t>(index) > s.size())
        RaiseStringIndexError(index, s.size());
    char* p = slot.Raw().u.str;
    // A shared string, or a constant such as CharValue's, is copied before the byte changes, so
    // other holders never see the write.
    if (__atomic_load_n(pt_str_refp(p), __ATOMIC_ACQUIRE) != 1) {
        slot = Variant(s);
        p = slot.Raw().u.str;
    }
    p[index - 1] = c;
}

char FirstChar(const Variant& v) {
    if (v.Kind() == varString) {
        std::string_view s = v.StrView();
        // An empty string gives '\0'. A non-string uses its strict string form.
        return s.empty() ? '\0' : s[0];
    }
    std::string s = v.ToStr();
    return s.empty() ? '\0' : s[0];
}

// The character at 1-based position i of the value's strict string form.
Variant CharAt(const Variant& p, int64_t i) {
    if (p.Kind() == varString) {
        std::string_view s = p.StrView();
        // Example: "abc" at 3 gives CharValue('c'). The string variant is shared, not allocated.
        if (i < 1 || static_cast<uint64_t>(i) > s.size()) RaiseStringIndexError(i, s.size());
        return CharValue(static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]));
    }
    std::string s = p.ToStr();
    if (i < 1 || static_cast<uint64_t>(i) > s.size()) RaiseStringIndexError(i, s.size());
    return CharValue(static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]));
}

} // namespace

Variant TfsStringDesignator::ReadValue() {
    if (LateBindingSource) {
        // A late-bound designator binds, then reads through the general step walk.
        Bind();
        return Evaluate(nullptr);
    }
    const int64_t i = IndexOf(FirstRef);
    // The stored value is read directly when no read hook is set and it is already a string.
    // Otherwise ReadValue runs the hook.
    if (!LinkedRef->OnGetVarValue && LinkedRef->Value.Kind() == varString)
        return CharAt(LinkedRef->Value, i);
    return CharAt(LinkedRef->ReadValue(), i);
}

void TfsStringDesignator::WriteValue(const Variant& value) {
    if (LateBindingSource) {
        Bind();
        Evaluate(&value);
        return;
    }
    // The index is evaluated before the value is converted.
    const int64_t i = IndexOf(FirstRef);
    const char c =
        value.Kind() == varString ? FirstChar(value) : FirstChar(Variant(value.ToStrLoose()));
    // A non-string value is first turned into its loose string form, so the index applies to that
    // text.
    if (LinkedRef->Value.Kind() != varString)
        LinkedRef->Value = Variant(LinkedRef->Value.ToStrLoose());
    // The change goes straight into the variable's stored Value, copied first if shared.
    PutChar(LinkedRef->Value, i, c);
}

// ---- kind 3: a[i, ...] -------------------------------------------------------------------------

Variant TfsArrayDesignator::ReadValue() {
    if (LateBindingSource) {
        Bind();
        return Evaluate(nullptr);
    }
    const int pc = FirstHelper->ParamCount();
    TfsArgSlots slots(pc);
    const int na = std::min<int>(pc, static_cast<int>(SecondRef->Args.size()));
    // Only the given indexes are read. Other slots keep what TfsArgSlots gave them.
    for (int k = 0; k < na; ++k)
        slots.Data()[k] = SecondRef->Args[static_cast<size_t>(k)]->ReadValue();
    TfsCallFrame frame(FirstHelper, slots.Data(), pc);
    frame.ParentItem = LinkedRef;
    // The element is read from the variable's stored Value, without calling its ReadValue.
    frame.ParentValue = &LinkedRef->Value;
    frame.Program = Program;
    return FirstHelper->ReadCall(frame);
}

void TfsArrayDesignator::WriteValue(const Variant& value) {
    if (LateBindingSource) {
        Bind();
        Evaluate(&value);
        return;
    }
    const int pc = FirstHelper->ParamCount();
    TfsArgSlots slots(pc);
    const int na = std::min<int>(pc, static_cast<int>(SecondRef->Args.size()));
    for (int k = 0; k < na; ++k)
        slots.Data()[k] = SecondRef->Args[static_cast<size_t>(k)]->ReadValue();
    TfsCallFrame frame(FirstHelper, slots.Data(), pc);
    frame.ParentItem = LinkedRef;
    frame.Program = Program;
    // WriteCall writes the element in place through ParentItem's Value.
    FirstHelper->WriteCall(frame, value);
}

// ---- element helpers ---------------------------------------------------------------------------

TfsArrayHelper::TfsArrayHelper(std::string_view name, std::string_view typeName,
                               TfsVarType typeCode, int dims, int required)
    : TfsCustomHelper(name, typeCode, typeName) {
    for (int i = 0; i < dims; ++i)
        AddParam(
            new TfsParamItem("Index" + std::to_string(i), fvtInt, "Integer", i >= required, false));
}

namespace {

// The element of `array` at the frame's indexes; null when the value is no array or has
// more than three dimensions.
template <typename A> auto* ElementOf(A& array, const TfsCallFrame& frame, bool mut) {
    using Ptr = decltype(&array.ArrayAtMut(nullptr, 0));
    // Anything that is not an array, or has no dimensions or more than three, yields null and
    // never an error.
    if (!array.IsArray()) return Ptr(nullptr);
    const int dims = array.ArrayDims();
    if (dims < 1 || dims > 3) return Ptr(nullptr);
    int32_t index[3];
    // One Integer index comes from each of the frame's first dims parameters.
    for (int k = 0; k < dims; ++k) index[k] = frame.Param(k).ToInt();
    if (mut) return &array.ArrayAtMut(index, dims);
    // The read path returns the const element as mutable only to share one pointer type with the
    // write path.
    return const_cast<Ptr>(&array.ArrayAt(index, dims));
}

} // namespace

Variant TfsArrayHelper::ReadCall(TfsCallFrame& frame) {
    const Variant* arr = frame.ParentValue;
    // The result of a Variant routine may be a string: s[i] then (see the builder).
    if (arr && arr->IsString()) return CharAt(*arr, frame.Param(0).ToInt64());
    // When the parent value is not an array, the parent item's stored Value is tried instead.
    if ((!arr || !arr->IsArray()) && frame.ParentItem) arr = &frame.ParentItem->Value;
    if (!arr) return Variant::Null();
    Variant& a = const_cast<Variant&>(*arr);
    Variant* e = ElementOf(a, frame, false);
    // An element that cannot be reached reads as Null.
    return e ? *e : Variant::Null();
}

void TfsArrayHelper::WriteCall(TfsCallFrame& frame, const Variant& value) {
    // Without a parent item there is nowhere to write, and the value is dropped. Writes out of
    // shape are dropped as well.
    if (!frame.ParentItem) return;
    Variant* e = ElementOf(frame.ParentItem->Value, frame, true);
    if (e) *e = value;
}

TfsStringHelper::TfsStringHelper() : TfsCustomHelper("__StringHelper", fvtChar, "Char") {
    AddParam(new TfsParamItem("Index", fvtInt, "Integer", false, false));
}

Variant TfsStringHelper::ReadCall(TfsCallFrame& frame) {
    // The parent value must be present. CharAt raises for an index outside 1..length.
    return CharAt(*frame.ParentValue, frame.Param(0).ToInt64());
}

void TfsStringHelper::WriteCall(TfsCallFrame& frame, const Variant& value) {
    const int64_t i = frame.Param(0).ToInt64();
    // Works on a fresh string copy. The whole changed string is then written back through the
    // parent item.
    Variant s(frame.ParentValue->ToStr());
    PutChar(s, i, FirstChar(value.Kind() == varString ? value : Variant(value.ToStr())));
    if (frame.ParentItem) frame.ParentItem->WriteValue(s);
}

void DeclareElementHelpers(TfsScript& scope) {
    // The two helpers are registered by name in the given scope. The array helper takes up to
    // three Integer indexes.
    scope.AddItem("__StringHelper", new TfsStringHelper);
    scope.AddItem("__ArrayHelper",
                  new TfsArrayHelper("__ArrayHelper", "Variant", fvtVariant, 3, 1));
}

} // namespace pt
