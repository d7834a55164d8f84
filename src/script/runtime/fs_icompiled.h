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
    // true). An arithmetic step or comparison replaces its function by one made for the kinds
    // of operands it met (the same operation with the kind tests folded), which goes back to
    // the general step when the kinds change.
    struct TStep {
        mutable bool (*Run)(const TStep* s); // false: the compiled form gives up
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

// A condition `v op c` (op one of < <= > >= = <>) of a plain variable or parameter v and an
// Integer constant c: v, op and c; false for any other condition.
bool IntegerBoundTest(TfsExpressionNode* root, TfsCustomVariable*& var, TfsCompare& cmp,
                      int32_t& bound);

// Number statements run as steps: the statements of a loop (its condition, body and step list)
// when each is an assignment of numbers to a plain variable. The steps are those of compiled
// expressions, grouped into segments, one per statement (or condition): a segment either runs
// completely, its last step storing into the variable's record, or gives up before that store
// without an effect, so that the statement's own Perform can take over from there (it
// evaluates again, which is the same: reading plain variables and constants has no effect).
//
// A segment never runs script code or host code, so nothing can set a hook while a pass runs
// segments only; the loop checks Guard() (no read hook on any variable of the plan, no target
// holding a value that owns memory) and the absence of line hooks before every pass.
class TfsStepPlan {
public:
    using TStep = TfsCompiledNode::TStep;
    static constexpr int kMaxSteps = 64;
    static constexpr int kMaxVariables = 24;

    TfsStepPlan();
    TfsStepPlan(const TfsStepPlan&) = delete;
    TfsStepPlan& operator=(const TfsStepPlan&) = delete;

    // -- building (false: the plan cannot hold it; the plan is then dropped)
    // The steps of an expression tree (arithmetic and one comparison at the top over numeric
    // constants and plain variables or parameters); out: where its value lands. A tree that is
    // one operand gives no step.
    bool AddTree(TfsExpressionNode* root, const PtValue*& out);
    // The steps of a condition whose tree is a comparison at the top (its value a Boolean).
    bool AddTest(TfsExpressionNode* root);
    // target := value with the storing rule of the target's type (fvtInt, fvtFloat: that
    // kind only; fvtVariant: any number or Boolean).
    bool AddStore(TfsCustomVariable* target, const PtValue* value);
    // target := target op value.
    bool AddCompound(TfsCustomVariable* target, TfsOperation op, const PtValue* value);
    // target++ / target--: Integer (no overflow) and Double values.
    bool AddStep(TfsCustomVariable* target, int delta);
    // Closes the segment being built (at least one step); returns its index.
    int EndSegment();
    bool NoteVariable(TfsCustomVariable* v);

    // -- running
    // No variable has a read hook and no target holds an owning value.
    [[gnu::always_inline]] bool Guard() const noexcept {
        for (int i = 0; i < varCount_; ++i)
            if (vars_[i]->OnGetVarValue) return false;
        for (int i = 0; i < targetCount_; ++i)
            if (Variant::Owns(targets_[i]->Value.Kind())) return false;
        return true;
    }
    // Runs segment k: false when it gave up (nothing stored).
    [[gnu::always_inline]] bool Run(int k) const {
        const TStep* s = first_[k];
        return s->Run(s);
    }
    // The value record a segment's last step wrote (its tree's value; a Boolean for a test).
    const PtValue* Output(int k) const noexcept { return outputs_[k]; }

private:
    bool Add(uint8_t code, const PtValue* a, const PtValue* b, PtValue* out);
    bool AddNode(TfsExpressionNode* node, const PtValue*& out, int depth, bool top);
    PtValue* Temp();
    bool NoteTarget(TfsCustomVariable* v);

    TStep steps_[kMaxSteps];
    uint8_t codes_[kMaxSteps]{};
    int count_ = 0;
    int segStart_ = 0;
    const TStep* first_[kMaxSteps]{}; // the first step of each segment
    const PtValue* outputs_[kMaxSteps]{};
    int segments_ = 0;
    PtValue temps_[kMaxSteps]{};
    int tempCount_ = 0;
    TfsCustomVariable* vars_[kMaxVariables];
    int varCount_ = 0;
    TfsCustomVariable* targets_[kMaxVariables];
    int targetCount_ = 0;
};

} // namespace pt
