// Chains of "+" that join strings. An expression whose tree is two or more "+" nodes stacked
// on their left operands (a + b + c ..., as in 'S' + IntToStr(n) + ':' + FormatFloat(...)) is
// wrapped, when it is finished, in a node that evaluates the operands left to right and, while
// each of them turns out to be a byte string, only notes it; at the end the string is made
// once, of the summed length. The tree of "+" nodes makes a new string per node and copies
// the text joined so far each time.
//
// As soon as an operand is not a byte string (a number, Null, a wide string...), the text
// joined so far is made and the rest is folded with each node's own operation
// (ApplySumNode), exactly as the tree would go on: the same results and errors. The operands
// are evaluated in the tree's order, each before the next, and a length past the string limit
// raises at the operand that passes it, as the tree's join at that node does. An operand read
// in place (a constant) is used where it lies; any other is held as a value until the end, so
// code run by a later operand cannot change it.
//
// Invariants:
//  - The original tree stays the node's Left (owned) and is what every build-time analysis
//    sees (TfsExpression unwraps it with Unwrap before looking at the tree).
//  - Built only with the specialised paths on (FastPathsEnabled).
#pragma once

#include "script/runtime/fs_iexpression.h"

namespace pt {

class TfsStrChainNode : public TfsExpressionNode {
public:
    // The most operands one chain node takes; a longer chain stays a tree.
    static constexpr int kMaxOperands = 16;

    // The chain node wrapping root when root is such a chain of at least three operands (and
    // the specialised paths are on), else root itself.
    static TfsExpressionNode* Wrap(TfsExpressionNode* root);
    // The tree of a chain node (the node is freed), or the node itself.
    static TfsExpressionNode* Unwrap(TfsExpressionNode* root) noexcept;

    Variant ReadValue() override;

private:
    TfsStrChainNode() = default;

    struct TOperand {
        TfsExpressionNode* Node = nullptr;     // the operand's own tree
        TfsCustomVariable* Plain = nullptr;    // read in place when InPlace allows, else null
        uint8_t PlainKind = pkNone;            // TfsPlainKind of Plain
        const TfsOperatorNode* Join = nullptr; // the "+" that joins it to what is left of it
    };
    struct TSlots;
    struct TPiece {
        const char* Data;
        size_t Size;
    };
    // The byte string of the pieces joined, `total` bytes in all (charged to slots' account).
    static Variant JoinPieces(const TPiece* pieces, int count, size_t total, TSlots& slots);
    // Operand k's value: in place (a constant) or made in its slot; null when operand k is a
    // text function's call whose text is slots' text k.
    const Variant* Read(int k, TSlots& slots);
    // What the tree gives from operand k on, with `v` the value of everything left of it.
    Variant Fold(int k, Variant v);

    TOperand operands_[kMaxOperands];
    int count_ = 0;
};

} // namespace pt
