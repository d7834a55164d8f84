// Compiled numeric expressions. An expression tree of two or more arithmetic operators (+, -, *,
// /, div, mod) over numeric constants and plain variables or parameters, optionally topped by
// one comparison, is compiled when the expression is finished into a short list of steps:
// each step applies one operator to two fixed value records (a constant, a variable's stored
// value, or the result of an earlier step) and writes its own result record. Running it costs
// no virtual call and no value copy per node.
//
// The steps only know numbers (Integer, Int64, Double). When an operand holds anything else,
// when a variable has a read hook, or when an operation is not one the inline number
// operations decide (an Integer division by zero, an Int64 overflow of *), the compiled form
// gives up and the tree it was made from evaluates the expression from the start. Reading a
// plain variable or a constant has no effect, so starting again is the same as never having
// tried; the results of the steps are those of the tree's own fast operations (FastArith,
// NumericCompare), so both ways give one result.
//
// Invariants:
//  - The original tree stays the node's Left (owned) and is what every build-time analysis
//    sees (TfsExpression unwraps it with Unwrap before looking at the tree).
//  - The step results live in the node: evaluation never re-enters the same node (nothing it
//    does runs script code), and a node belongs to one script, which runs on one thread.
#pragma once

#include "script/runtime/fs_iexpression.h"

#include <cstdint>

namespace pt {

class TfsCompiledNode : public TfsExpressionNode {
public:
    // The most operators one compiled expression holds; larger trees stay as they are.
    static constexpr int kMaxSteps = 8;

    // The compiled node wrapping root when root qualifies (and the specialised paths are on),
    // else root itself.
    static TfsExpressionNode* Wrap(TfsExpressionNode* root);
    // The tree of a compiled node (the node is freed), or the node itself.
    static TfsExpressionNode* Unwrap(TfsExpressionNode* root) noexcept;

    Variant ReadValue() override;
    bool ReadTruth() override;
    // The value record of the expression (a number, or a Boolean for a comparison), valid until
    // the next evaluation; null when the compiled form gives up and the tree must evaluate.
    const PtValue* Evaluate() {
        for (int i = 0; i < hookedCount_; ++i)
            if (hooked_[i]->OnGetVarValue) return nullptr;
        return steps_[0].Run(steps_) ? last_ : nullptr;
    }
    // The compiled node at the root of an expression, else null.
    static TfsCompiledNode* Of(TfsExpressionNode* root) noexcept;

    // One operator: reads A and B, writes Out, and runs the next step (the last one answers
    // true).
    struct TStep {
        bool (*Run)(const TStep* s); // false: the compiled form gives up
        const PtValue* A;
        const PtValue* B;
        PtValue* Out;
    };

private:
    TfsCompiledNode() = default;
    // depth: of node below the root (0).
    bool Compile(TfsExpressionNode* node, const PtValue*& out, int depth);
    bool NoteVariable(const TfsCustomVariable* v); // false: too many

    TStep steps_[kMaxSteps];
    PtValue results_[kMaxSteps]{};
    const PtValue* last_ = nullptr; // the result record of the last step
    // The variables read (each once): a read hook on any of them sends the evaluation back
    // to the tree.
    static constexpr int kMaxVariables = kMaxSteps + 1; // as many as a full list can read
    const TfsCustomVariable* hooked_[kMaxVariables];
    int hookedCount_ = 0;
    int count_ = 0;
    bool compare_ = false; // the last step is a comparison (its result is a Boolean)
};

} // namespace pt
