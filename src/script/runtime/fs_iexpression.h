// Expressions and designators. An expression is a small tree of nodes owned by a TfsExpression;
// its leaves are constants, designators and set constructions, its inner nodes operators. The
// builder feeds the tokens in source order and the tree is shaped by operator priority (a
// lower number binds tighter; equal priorities associate to the left). A designator is a chain
// of steps (a, a[i], s[i], obj.Prop, f(x).Field, TStringList.Create) with every member
// resolved when it is built; evaluation never looks anything up by name.
//
// Invariants:
//  - No node keeps a value between evaluations; evaluating numbers allocates nothing.
//  - Calls go through a TfsCallFrame whose argument slots live on the native stack; var
//    parameters are copied from the slots back into the argument expressions after the call.
//  - A designator with a late-binding source is rebuilt from it before its first use, once,
//    by the builder's designator routine (installed with TfsDesignator::SetLateBinder).
#pragma once

#include "script/runtime/fs_iinterpreter.h"
#include "script/runtime/fs_operators.h"

#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pt {

class TfsXMLItem;
class TfsDesignator;
class TfsSetExpression;

// ---- nodes -------------------------------------------------------------------------------------

// The item as a script variable (dynamic_cast<TfsVariable*>, answered by the exact class for
// the items most designators name), else null.
TfsVariable* AsScriptVariable(TfsCustomVariable* item) noexcept;

class TfsExpressionNode : public TfsCustomVariable {
public:
    TfsExpressionNode() noexcept : TfsCustomVariable(TNameless{}) {}
    ~TfsExpressionNode() override;

    TfsExpressionNode* Left = nullptr;  // owned
    TfsExpressionNode* Right = nullptr; // owned
    TfsExpressionNode* ParentNode = nullptr;

    // Set when the expression is finished: the operand items whose value is read in place (a
    // constant, or a variable or parameter whose read gives its stored value), else null.
    TfsCustomVariable* LeftPlain = nullptr;
    TfsCustomVariable* RightPlain = nullptr;
    uint8_t LeftPlainKind = 0; // TfsPlainKind of LeftPlain
    uint8_t RightPlainKind = 0;

    // Above 0 for operator nodes only (every operator has a priority of at least 1).
    virtual int Priority() const noexcept { return 0; }
    // The value as a condition: ReadValue converted to Boolean.
    virtual bool ReadTruth();
    // Fills Left if empty, else Right if empty; takes ownership.
    void AddNode(TfsExpressionNode* node) noexcept;
    // Empties the slot that holds node (ownership goes to the caller).
    void RemoveNode(TfsExpressionNode* node) noexcept;
    // For a node that stands for a whole tree (a compiled form): takes root as its Left and
    // answers with root's type and position.
    void WrapTree(TfsExpressionNode* root) {
        Left = root;
        TypeCode = root->TypeCode;
        TypeName = root->TypeName;
        SourcePos = root->SourcePos;
    }
};

// A constant value.
class TfsOperandNode : public TfsExpressionNode {
public:
    explicit TfsOperandNode(const Variant& value);
    Variant ReadValue() override { return Value; }

protected:
    TfsOperandNode() noexcept = default; // Null, set up by the derived node
};

// A designator (owned) read through its item: the variable of a plain-variable designator,
// else the designator itself.
class TfsDesignatorNode : public TfsOperandNode {
public:
    explicit TfsDesignatorNode(TfsDesignator* designator);
    ~TfsDesignatorNode() override;
    TfsDesignator* Designator;
    TfsCustomVariable* Item;
    // Set when the expression is finished: the routine a designator of one script routine
    // calls directly (its DirectProc; a designator that is not late-bound does not change
    // once it is in an expression) and the arguments of that call.
    TfsProcVariable* Direct = nullptr;
    const TfsExpressionList* DirectArgs = nullptr;
    // The routine's fixed call for these arguments (TfsProcVariable::FixedCallFor), if any.
    TfsProcVariable::TfsFixedCall DirectFixed = nullptr;
    Variant ReadValue() override;
};

// An argument of a direct call, read without walking its tree when that gives the same
// value: a constant, a plain variable or parameter (InPlace decides at run time), or such an
// Integer variable plus or minus an Integer constant when the result does not overflow (what
// the operator's FastArith gives). Anything else, a read hook, another kind of value or an
// expression whose tree has changed since: the tree is evaluated.
struct TfsQuickArg {
    TfsExpression* Expr = nullptr;
    const TfsExpressionNode* Root = nullptr; // the tree this was prepared for
    const TfsCustomVariable* Var = nullptr;  // null: the tree decides
    uint8_t Kind = 0;                        // TfsPlainKind of Var
    bool Offset = false;                     // Var + Delta
    int32_t Delta = 0;

    // Prepares the reading of a finished expression.
    void Prepare(TfsExpression* e) noexcept;
    // The argument's value as a raw record that the caller takes over.
    [[gnu::always_inline]] inline TRawHalves Read() const;
};

// A designator node of a fixed call of one script routine (all of N by-value arguments
// given): it takes the designator node's place when the expression is finished, and runs the
// routine's fixed call in its own ReadValue (no forwarding step through the designator node),
// reading its arguments as TfsQuickArg.
template <int N> class TfsDirectCallNode final : public TfsDesignatorNode {
public:
    // Takes the designator over from `from`, which is left without one.
    explicit TfsDirectCallNode(TfsDesignatorNode& from);
    Variant ReadValue() override;
    // ReadValue of such a node with the value as a raw record in two registers (taken over by
    // the caller): no store and load of the value in between (see RawReaderOf).
    static TRawHalves ReadRaw(TfsExpressionNode* node);

private:
    TRawHalves Run();
    TfsQuickArg args_[N > 0 ? N : 1];
};

// Whether a node is a designator node, plain or of a direct call.
bool IsDesignatorNode(const TfsExpressionNode& node) noexcept;

// How a node's value is read as a raw record without going through memory: a direct call
// node's ReadRaw; null for every other node (its ReadValue).
using TfsRawReader = TRawHalves (*)(TfsExpressionNode* node);
TfsRawReader RawReaderOf(const TfsExpressionNode& node) noexcept;

// A set construction (owned); its value is a value array.
class TfsSetNode : public TfsOperandNode {
public:
    explicit TfsSetNode(TfsSetExpression* set);
    ~TfsSetNode() override;
    TfsSetExpression* SetExpression;
    Variant ReadValue() override;
};

enum TfsOperatorCode : uint8_t {
    opcNone = 0,
    opcGreat = 1,
    opcLess = 2,
    opcLessEq = 3,
    opcGreatEq = 4,
    opcNonEq = 5,
    opcEq = 6,
    opcPlus = 7, // also "STRCAT"
    opcMinus = 8,
    opcOr = 9,
    opcXor = 10,
    opcMul = 11,
    opcDivFloat = 12,
    opcDivInt = 13,
    opcMod = 14,
    opcAnd = 15,
    opcShl = 16,
    opcShr = 17,
    opcLeftBracket = 18,
    opcRightBracket = 19,
    opcNot = 20,
    opcUnMinus = 21,
    opcIn = 22,
    opcIs = 23,
};

class TfsOperatorNode : public TfsExpressionNode {
public:
    explicit TfsOperatorNode(TfsOperatorCode code) : Code(code) {}
    TfsOperatorCode Code;
    bool ShortCircuit = false; // both operands typed Boolean (and, or)
    bool IsStrCat = false;
    int Priority() const noexcept override;
};

// How an operand is read in place: not at all, a constant, a variable or parameter (unless it
// has a read hook), a String variable (when it holds a string, as a read would convert).
enum TfsPlainKind : uint8_t { pkNone, pkConstant, pkVariable, pkString };

// The stored value of an operand item when a read would give exactly that value, else null.
inline const Variant* InPlace(const TfsCustomVariable* item, uint8_t kind) noexcept {
    if (kind == pkConstant) return &item->Value;
    if (kind == pkNone || item->OnGetVarValue) return nullptr;
    if (kind == pkString && item->Value.Kind() != varString) return nullptr;
    return &item->Value;
}

// The item whose stored value is the node's value when it can be read in place (InPlace
// decides at run time), and how; else null (kind pkNone).
TfsCustomVariable* PlainItemOf(TfsExpressionNode* node, uint8_t& kind);

// Applies f to the two operand values of a binary node, evaluated left to right. An operand
// is read in place when it can be; the left one is copied when the right one is evaluated by
// code that could change it. f(l, r, ownedLeft): ownedLeft is the left value when it is a
// temporary that f may consume, else null.
#define PT_INLINE_LAMBDA __attribute__((always_inline))
template <class F> [[gnu::always_inline]] inline auto WithOperands(TfsExpressionNode* n, F&& f) {
    if (const Variant* l = InPlace(n->LeftPlain, n->LeftPlainKind)) {
        if (const Variant* r = InPlace(n->RightPlain, n->RightPlainKind))
            return f(*l, *r, static_cast<Variant*>(nullptr));
        if (!Variant::Owns(l->Kind())) { // a number: a raw copy is the value
            const PtValue lv = l->Raw();
            const Variant rv = n->Right->ReadValue();
            return f(Variant::FromRaw(lv), rv, static_cast<Variant*>(nullptr));
        }
        Variant lv = *l;
        const Variant rv = n->Right->ReadValue();
        return f(lv, rv, &lv);
    }
    Variant lv = n->Left->ReadValue();
    if (const Variant* r = InPlace(n->RightPlain, n->RightPlainKind)) return f(lv, *r, &lv);
    const Variant rv = n->Right->ReadValue();
    return f(lv, rv, &lv);
}

// The root of an unfinished tree: its value is that of Left.
class TNoneNode : public TfsOperatorNode {
public:
    TNoneNode() : TfsOperatorNode(opcNone) {}
    Variant ReadValue() override;
};

// The operations on Integer, Int64 and Double operands that need no general dispatch, with
// the results of the general operations (an Integer overflow gives a Double, Int64 + and -
// wrap). False: use VarBinaryOp (which also raises the errors: division by zero).
[[gnu::always_inline]] inline bool FastArith(TfsOperation op, const PtValue& x, const PtValue& y,
                                             PtValue& out) {
    double a, b;
    if (x.vt == varInteger && y.vt == varInteger) {
        int32_t r;
        bool overflow;
        switch (op) {
        case opAdd:
            overflow = __builtin_add_overflow(x.u.i32, y.u.i32, &r);
            break;
        case opSub:
            overflow = __builtin_sub_overflow(x.u.i32, y.u.i32, &r);
            break;
        case opMul:
            overflow = __builtin_mul_overflow(x.u.i32, y.u.i32, &r);
            break;
        case opIntDiv:
            if (y.u.i32 == 0 || y.u.i32 == -1) return false;
            r = x.u.i32 / y.u.i32;
            overflow = false;
            break;
        case opMod:
            if (y.u.i32 == 0 || y.u.i32 == -1) return false;
            r = x.u.i32 % y.u.i32;
            overflow = false;
            break;
        case opDiv:
            out.vt = varDouble;
            out.u.f64 = double(x.u.i32) / double(y.u.i32);
            return true;
        default:
            return false;
        }
        if (!overflow) {
            out.vt = varInteger;
            out.u.i32 = r;
            return true;
        }
        a = x.u.i32;
        b = y.u.i32;
    } else if ((x.vt == varInt64 || x.vt == varInteger) &&
               (y.vt == varInt64 || y.vt == varInteger)) {
        const int64_t p = x.vt == varInt64 ? x.u.i64 : x.u.i32;
        const int64_t q = y.vt == varInt64 ? y.u.i64 : y.u.i32;
        int64_t r;
        switch (op) {
        case opAdd:
            r = static_cast<int64_t>(static_cast<uint64_t>(p) + static_cast<uint64_t>(q));
            break;
        case opSub:
            r = static_cast<int64_t>(static_cast<uint64_t>(p) - static_cast<uint64_t>(q));
            break;
        case opMul:
            if (__builtin_mul_overflow(p, q, &r)) return false;
            break;
        case opIntDiv:
            if (q == 0 || q == -1) return false;
            r = p / q;
            break;
        case opMod:
            if (q == 0 || q == -1) return false;
            r = p % q;
            break;
        default:
            return false;
        }
        out.vt = varInt64;
        out.u.i64 = r;
        return true;
    } else if (x.vt == varDouble && (y.vt == varDouble || y.vt == varInteger)) {
        a = x.u.f64;
        b = y.vt == varDouble ? y.u.f64 : y.u.i32;
    } else if (x.vt == varInteger && y.vt == varDouble) {
        a = x.u.i32;
        b = y.u.f64;
    } else {
        return false;
    }
    double r;
    switch (op) {
    case opAdd:
        r = a + b;
        break;
    case opSub:
        r = a - b;
        break;
    case opMul:
        r = a * b;
        break;
    case opDiv:
        r = a / b;
        break;
    default:
        return false;
    }
    out.vt = varDouble;
    out.u.f64 = r;
    return true;
}

// Binary operators over values (add, subtract, ..., shift). Fast: numbers take FastArith
// first (off: the general operation only, see FastPathsEnabled).
template <TfsOperatorCode C, TfsOperation Op, bool Fast = true>
class TfsArithNode : public TfsOperatorNode {
public:
    TfsArithNode() : TfsOperatorNode(C) {}
    Variant ReadValue() override {
        return WithOperands(this,
                            [](const Variant& l, const Variant& r, Variant*) PT_INLINE_LAMBDA {
                                PtValue out{};
                                if (Fast && FastArith(Op, l.Raw(), r.Raw(), out))
                                    return Variant::Adopt(out);
                                return VarBinaryOp(Op, l, r);
                            });
    }
};
using TMinusNode = TfsArithNode<opcMinus, opSub>;
using TXorNode = TfsArithNode<opcXor, opXor>;
using TMulNode = TfsArithNode<opcMul, opMul>;
using TDivFloatNode = TfsArithNode<opcDivFloat, opDiv>;
using TDivIntNode = TfsArithNode<opcDivInt, opIntDiv>;
using TModNode = TfsArithNode<opcMod, opMod>;
using TShlNode = TfsArithNode<opcShl, opShl>;
using TShrNode = TfsArithNode<opcShr, opShr>;

// "+"; as "STRCAT" a varString left side joins the loose string forms of both sides.
class TPlusNode : public TfsOperatorNode {
public:
    TPlusNode() : TfsOperatorNode(opcPlus) {}
    Variant ReadValue() override;
};
using TStrCatNode = TPlusNode;
// "+" and "STRCAT" on the general operations only (FastPathsEnabled off).
class TPlusGeneralNode : public TfsOperatorNode {
public:
    TPlusGeneralNode() : TfsOperatorNode(opcPlus) {}
    Variant ReadValue() override;
};

// The code and priority (lower binds tighter) of a binary operator's token (any case); false
// for anything else (brackets, not, unary minus, the string join, unknown).
bool BinaryOperatorOf(std::string_view text, TfsOperatorCode& code, int& priority) noexcept;

// Whether a node is a "+" or "-" node of the fast paths (TPlusNode, TMinusNode).
bool IsSumNode(const TfsExpressionNode& node) noexcept;
// What such a node gives for its two operand values already evaluated (l, a temporary, may be
// consumed), taking the same steps as its ReadValue.
Variant ApplySumNode(const TfsOperatorNode& node, Variant& l, const Variant& r);

// "STRCAT" of a text left side: the left string followed by the loose string form of the right
// side. A wide left side (a row's text, as GetVariable gives it) joins as a byte string does:
// added instead, "12" & 3 would be 15 and "dev" & 3 a conversion error.
Variant JoinLoose(const Variant& left, const Variant& right);
inline bool StrCatJoins(const Variant& left) noexcept { return left.IsString(); }
// left := left STRCAT right, extending a string that only `left` holds in place.
void StrCatInPlace(Variant& left, const Variant& right);

template <TfsOperatorCode C, TfsCompare Cmp, bool Fast = true>
class TfsCompareNode : public TfsOperatorNode {
public:
    TfsCompareNode() : TfsOperatorNode(C) {}
    Variant ReadValue() override { return Variant(ReadTruth()); }
    bool ReadTruth() override {
        return WithOperands(this,
                            [](const Variant& l, const Variant& r, Variant*) PT_INLINE_LAMBDA {
                                return Fast ? VarCompare(Cmp, l, r) : VarCompareGeneral(Cmp, l, r);
                            });
    }
};
using TGreatNode = TfsCompareNode<opcGreat, cmpGt>;
using TLessNode = TfsCompareNode<opcLess, cmpLt>;
using TLessEqNode = TfsCompareNode<opcLessEq, cmpLe>;
using TGreatEqNode = TfsCompareNode<opcGreatEq, cmpGe>;
using TNonEqNode = TfsCompareNode<opcNonEq, cmpNe>;
using TEqNode = TfsCompareNode<opcEq, cmpEq>;

class TOrNode : public TfsOperatorNode {
public:
    TOrNode() : TfsOperatorNode(opcOr) {}
    Variant ReadValue() override;
    bool ReadTruth() override;
};
class TAndNode : public TfsOperatorNode {
public:
    TAndNode() : TfsOperatorNode(opcAnd) {}
    Variant ReadValue() override;
    bool ReadTruth() override;
};
class TNotNode : public TfsOperatorNode {
public:
    TNotNode() : TfsOperatorNode(opcNot) {}
    Variant ReadValue() override { return VarNot(Left->ReadValue()); }
    bool ReadTruth() override;
};
class TUnMinusNode : public TfsOperatorNode {
public:
    TUnMinusNode() : TfsOperatorNode(opcUnMinus) {}
    Variant ReadValue() override { return VarNeg(Left->ReadValue()); }
};
class TInNode : public TfsOperatorNode {
public:
    TInNode() : TfsOperatorNode(opcIn) {}
    Variant ReadValue() override;
};
class TIsNode : public TfsOperatorNode {
public:
    TIsNode() : TfsOperatorNode(opcIs) {}
    Variant ReadValue() override;
};
class TLeftBracketNode : public TfsOperatorNode {
public:
    TLeftBracketNode() : TfsOperatorNode(opcLeftBracket) {}
};
class TRightBracketNode : public TfsOperatorNode {
public:
    TRightBracketNode() : TfsOperatorNode(opcRightBracket) {}
};

// ---- expressions -------------------------------------------------------------------------------

// A condition that is one comparison of two operands read in place (numeric constants, plain
// variables or parameters), tested without a call when both hold numbers (NumericCompare)
// and no variable has a read hook. Prepared with the expression (fs_icompiled.cpp).
struct TfsQuickCompare {
    const PtValue* A = nullptr; // null: not such a condition
    const PtValue* B = nullptr;
    const TfsCustomVariable* HookA = nullptr; // the variable A belongs to, else null
    const TfsCustomVariable* HookB = nullptr;
    TfsCompare Cmp = cmpEq;
    // A variable against an Integer constant (either side): while the variable holds an
    // Integer, the comparison is one unsigned range test, A - Lo < Count (the values that
    // pass, from Lo on, wrapping around; 0 for a comparison no Integer passes, 2^32 for one
    // every Integer passes); no dispatch on the comparison.
    bool IntRange = false;
    uint32_t Lo = 0;
    uint64_t Count = 0;

    // Sets the fields for root, or clears them.
    void Prepare(TfsExpressionNode* root);
    void PrepareIntRange();
    // IntRange: the variable can be tested as an Integer.
    [[gnu::always_inline]] bool RangeApplies() const {
        return !HookA->OnGetVarValue && A->vt == varInteger;
    }
    [[gnu::always_inline]] bool InRange() const {
        return uint64_t{static_cast<uint32_t>(A->u.i32) - Lo} < Count;
    }
    // 1 or 0; -1 when the expression must decide.
    [[gnu::always_inline]] int Test() const {
        if (IntRange && RangeApplies()) [[likely]]
            return InRange();
        if ((HookA && HookA->OnGetVarValue) || (HookB && HookB->OnGetVarValue)) return -1;
        bool r;
        if (!NumericCompare(Cmp, *A, *B, r)) return -1;
        return r;
    }
};

// The deepest tree of operators one expression may make ("Nesting too deep" past it).
inline constexpr int kMaxExpressionDepth = 1000;

class TfsExpression : public TfsCustomExpression {
public:
    explicit TfsExpression(TfsScript* program);
    ~TfsExpression() override;

    TfsExpressionNode* Root;        // owned
    TfsExpressionNode* CurrentNode; // where the next node attaches
    TfsScript* Program;
    std::string SourceText;

    // Tokens in source order; each new node takes the expression's SourcePos.
    void AddOperator(std::string_view text);
    void AddConstant(const Variant& value);
    void AddDesignator(TfsDesignator* designator); // takes ownership
    void AddSet(TfsSetExpression* set);            // takes ownership
    // Type-checks the tree; returns the position of the first error, or "". compile: also
    // choose the compiled form and the quick condition (else Compile does that later, once
    // the tree has its final shape).
    std::string Finish(bool compile = true);
    // The compiled form and the quick condition of a finished tree.
    void Compile();
    // The builder's short form of x := x op e (op + - * /, e binding tighter than op), built
    // as e alone: the type check of the operator node `left op e` (the position of its error,
    // or "") and the type that node would have, for the assignment's check. Call on a
    // finished expression of e.
    std::string CheckAsRightOf(TfsOperatorCode code, TfsSourcePos pos,
                               const TfsCustomVariable& left, TfsVarType& type,
                               std::string& typeName) const;
    // x := x op e / x := e op x: cuts the tree down to e and returns the operator ('+', '-',
    // '*', '/', or '&' for a string join x := x & e), else ' '.
    char TryCompound(const TfsDesignator* target);
    // Where the root that operators climb to is taken from and given back to until the
    // expression is finished (a builder keeps one for all the expressions it builds, so that
    // an expression with operators does not make and free one of its own); null: each makes
    // its own. The builder must outlive the expression's building.
    void ShareRoot(TNoneNode** spare) noexcept { spareRoot_ = spare; }

    Variant ReadValue() override { return Root->ReadValue(); }
    [[gnu::always_inline]] bool ReadTruth() {
        // The range test first: it implies quick_.A.
        if (quick_.IntRange && quick_.RangeApplies()) [[likely]]
            return quick_.InRange();
        if (quick_.A) {
            const int t = quick_.Test();
            if (t >= 0) [[likely]]
                return t != 0;
        }
        return Root->ReadTruth();
    }
    void WriteValue(const Variant& value) override;

    // The item a plain read goes through: a designator's item when the expression is one
    // designator, else the root node.
    TfsCustomVariable* SingleItem() noexcept;
    // The designator of the root when it is a designator node.
    TfsDesignator* RootDesignator() const noexcept;

private:
    void Attach(TfsExpressionNode* node);
    char CutCompound(const TfsDesignator* target);
    // Frees the planted root (or gives it back to the shared spare).
    void DropPlanted(TfsExpressionNode* top) noexcept;
    // Until the expression is finished and once an operator came, Root is a TNoneNode whose
    // Left is the tree (the operators climb up to it); an expression of one operand (most of
    // them) makes none.
    void Plant();
    bool planted_ = false;
    bool finished_ = false;
    TNoneNode** spareRoot_ = nullptr;
    TfsQuickCompare quick_;
};

TRawHalves TfsQuickArg::Read() const {
    // Offset is tested first: it is only set with a variable (n - 1, the commonest argument).
    if (Offset) {
        const PtValue& raw = Var->Value.Raw();
        int32_t r;
        if (Expr->Root == Root && !Var->OnGetVarValue && raw.vt == varInteger &&
            !__builtin_add_overflow(raw.u.i32, Delta, &r)) {
            // The record of an Integer: the kind, then the value in the low half.
            static_assert(std::endian::native == std::endian::little);
            return TRawHalves{varInteger, static_cast<uint32_t>(r)};
        }
    } else if (Var && Expr->Root == Root) {
        if (const Variant* v = InPlace(Var, Kind)) {
            if (!Variant::Owns(v->Kind())) return LoadRaw(v->Raw());
            return LoadRaw(Variant(*v).Detach());
        }
    }
    return LoadRaw(Expr->Root->ReadValue().Detach());
}

// Element expressions of a set construction; a null entry between two expressions marks a
// range: [1, 3..5] is stored as 1, 3, null, 5.
class TfsSetExpression : public TfsCustomExpression {
public:
    TfsSetExpression() = default;
    ~TfsSetExpression() override;
    std::vector<TfsExpression*> Elements; // owned; null = range marker
    void Add(TfsExpression* element) { Elements.push_back(element); }
    // Membership: equality, or start <= value <= end for a range; elements are evaluated
    // only up to the first match.
    bool Contains(const Variant& value);
    // A value array from index 0, Null for a range marker.
    Variant ReadValue() override;
};

// Membership of a value in a value array made by a set construction (Null = range marker).
bool ValueInArray(const Variant& value, const Variant& array);

// ---- designators -------------------------------------------------------------------------------

class TfsDesignatorItem : public TfsItem {
public:
    ~TfsDesignatorItem() override;
    TfsCustomVariable* Member = nullptr;
    std::unique_ptr<TfsCustomVariable> OwnedMember; // a member made for this step only
    TfsExpressionList Args;                         // owned
    TfsSourcePos SourcePos;
    bool IsIndexed = false;
    // Set by Finish: the member is read with ReadCall (it takes arguments or a parent value,
    // or runs script code), else with ReadValue.
    bool UseCall = false;
    bool HasByRef = false;
    bool IsDesignator = false;  // the member is a nested designator
    bool IsArrayHelper = false; // the member writes array elements in place
};

enum TfsDesignatorKind : uint8_t { dkGeneric = 0, dkVariable = 1, dkString = 2, dkArray = 3 };

class TfsDesignator : public TfsCustomVariable {
public:
    TfsDesignator(TfsScript* program, TfsScript* mainProgram);
    ~TfsDesignator() override;

    std::vector<TfsDesignatorItem*, TKeptAllocator<TfsDesignatorItem*>> Items; // owned
    TfsScript* Program;
    TfsScript* MainProgram;
    TfsDesignatorKind Kind = dkGeneric;
    TfsCustomVariable* LinkedRef = nullptr;   // kinds 1-3: the first member
    TfsExpression* FirstRef = nullptr;        // kind 2: the index expression
    TfsCustomVariable* FirstHelper = nullptr; // kind 3: the variable's array helper
    TfsDesignatorItem* SecondRef = nullptr;   // kind 3: the index step
    // A designator of one script procedure or function: called directly (set by Finish).
    TfsProcVariable* DirectProc = nullptr;
    // A designator of one call of a function with a direct handler (TfsMethodHelper::
    // SetDirectCall) and no var parameter: called without the walk over steps (set by Finish).
    TfsMethodHelper* DirectHelper = nullptr;
    std::unique_ptr<TfsXMLItem> LateBindingSource;
    bool LateBindingNeedsDeclarations = true; // the language's declarations-required flag

    TfsDesignatorItem* AddItem(TfsCustomVariable* member, TfsSourcePos sourcePos);
    TfsDesignatorItem* LastItem() const noexcept { return Items.empty() ? nullptr : Items.back(); }
    void RemoveLastItem() noexcept;
    // Type, read-only flag, kind and references from the steps.
    void Finish();
    // Takes over the steps, kind, references and type of another designator (which is left
    // without steps).
    void CopyFrom(TfsDesignator& other);

    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;

    // Whether ReadValue calls a text function's direct handler (TfsMethodHelper::DirectText)
    // and nothing else, so that ReadText may stand for it.
    bool ReadsText() const noexcept {
        return DirectHelper && DirectHelper->DirectText() && !LateBindingSource && !DirectProc &&
               IsExactly<TfsDesignator>(*this);
    }
    // What ReadValue does when ReadsText(), the text made as a std::string at `place` instead
    // of a value (false, nothing made: the call gave Empty). Charges nothing: the caller
    // charges what it makes.
    bool ReadText(void* place);

    // The late binder rebuilds a designator from its LateBindingSource (the builder installs
    // it); it must leave the designator without a source, also when it fails.
    using TfsLateBinder = void (*)(TfsDesignator& designator);
    static void SetLateBinder(TfsLateBinder binder) noexcept;

protected:
    void Bind();
    Variant Evaluate(const Variant* toWrite);
    // Evaluate of a designator with a DirectHelper.
    [[gnu::noinline]] Variant CallHelper();
    // ReadValue of any other designator (late-bound, a script routine, the walk over steps).
    [[gnu::noinline]] Variant ReadValueOtherwise();
    // CallHelper's frame, handed to `call` (the direct handler or its text form).
    template <class Call> auto WithHelperFrame(Call&& call);
};

class TfsVariableDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    Variant ReadValue() override { return LinkedRef->ReadValue(); }
    void WriteValue(const Variant& value) override { LinkedRef->WriteValue(value); }
};

class TfsStringDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;
};

class TfsArrayDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    Variant ReadValue() override;
    void WriteValue(const Variant& value) override;
};

// ---- element helpers ---------------------------------------------------------------------------

// a[i], a[i, j], a[i, j, k]: works in place on the array held by the frame's ParentItem (a
// read takes the parent value when that is an array).
class TfsArrayHelper : public TfsCustomHelper {
public:
    // dims index parameters are required; the shared "__ArrayHelper" has one required and two
    // optional ones.
    TfsArrayHelper(std::string_view name, std::string_view typeName, TfsVarType typeCode, int dims,
                   int required);
    Variant ReadCall(TfsCallFrame& frame) override;
    void WriteCall(TfsCallFrame& frame, const Variant& value) override;
};

// s[i]: the character at 1-based position i; an index outside 1..length raises.
class TfsStringHelper : public TfsCustomHelper {
public:
    TfsStringHelper();
    Variant ReadCall(TfsCallFrame& frame) override;
    void WriteCall(TfsCallFrame& frame, const Variant& value) override;
};

// Adds "__StringHelper" and "__ArrayHelper" to a scope (the system functions call it).
void DeclareElementHelpers(TfsScript& scope);

// A one-character string value that never allocates (shared constants).
Variant CharValue(unsigned char c) noexcept;
// Raises the error of a string index outside 1..length.
[[noreturn]] void RaiseStringIndexError(int64_t index, size_t length);

} // namespace pt
