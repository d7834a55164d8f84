// Statements: the builder turns every statement of a script into one object of this family;
// statement lists are themselves TfsStatement objects. Execution is a walk over them: break,
// continue and exit are flags on the statement's Program (the main program or a procedure
// body) that make every enclosing list stop; the innermost loop consumes break and continue,
// and exit is cleared at the end of the procedure call or of Execute. Run-time errors are
// exceptions (EScriptError) that unwind through the statements.
//
// Invariants:
//  - A statement consults only its own Program's flags.
//  - Every statement but break, continue, with and case selectors calls ReportLine once per
//    execution (a case after its condition, a for loop after its bounds).
//  - Loops reuse their statements; executing allocates nothing beyond temporary values.
#pragma once

#include "script/runtime/fs_icompiled.h"
#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_iinterpreter.h"

#include <memory>

namespace pt {

class TfsReturnStmt;

class TfsAssignmentStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsAssignmentStmt() override;
    TfsDesignator* Target = nullptr; // owned
    TfsExpression* Source = nullptr; // owned
    // Shortcuts: the item written (the variable of a plain-variable target, else the
    // designator) and the item read (the expression's single operand, else the expression).
    void Prepare();
    void Perform() override;
    // What Perform does, in line where this unit calls it. With Exit (return e), what `exit`
    // does after the store follows on every path, so that the return needs no frame of its own.
    // Without Report the caller has found that no line hook is set (the report is then nothing).
    template <bool Exit, bool Report = true> inline void Assign(const TfsReturnStmt* exit);
    // Appends this statement as one segment of number steps (false: it cannot be one).
    bool AddToPlan(TfsStepPlan& plan) const;

protected:
    TfsCustomVariable* writeItem_ = nullptr;
    TfsCustomVariable* readItem_ = nullptr;
    TfsVariable* plainVar_ = nullptr;        // write target stored directly (no hook, converting)
    TfsCustomVariable* readPlain_ = nullptr; // the source read in place when InPlace allows
    uint8_t readPlainKind_ = 0;
    // The value kind that plainVar_ stores as it comes (its type's own kind), else 0xFFFF.
    uint16_t storedKind_ = 0xFFFF;
    bool storesAny_ = false; // plainVar_ stores every value as it comes (a Variant)
    // The source when it is a compiled numeric expression and the target is plainVar_.
    TfsCompiledNode* compiled_ = nullptr;
    // The source when it is a "+" or "-" of two operands not both read in place (f(x) + f(y))
    // and plainVar_ stores Integers: an Integer sum is stored without a value in between.
    TfsOperatorNode* sum_ = nullptr;
    // How sum_'s right operand gives its value in registers (a direct call), else null.
    TfsRawReader rightRaw_ = nullptr;

    template <bool Exit> [[gnu::noinline]] void AssignSum(const TfsReturnStmt* exit);
    [[gnu::noinline]] void AssignOther();
    [[gnu::noinline]] void AssignOtherThenLeave(const TfsReturnStmt* exit);
};

// target := target op source, reading the target once.
class TfsCompoundAssignStmt : public TfsAssignmentStmt {
public:
    TfsCompoundAssignStmt(TfsScript* program, TfsSourcePos pos, std::string unit, TfsOperation op)
        : TfsAssignmentStmt(program, std::move(pos), std::move(unit)), op_(op) {}
    void Perform() override;
    bool AddToPlan(TfsStepPlan& plan) const;

protected:
    // Perform with the operation known when compiling (its number paths fold).
    template <TfsOperation Op> void PerformAs();
    template <TfsOperation Op> [[gnu::noinline]] void PerformGeneralAs();

private:
    TfsOperation op_;
};

class TfsAssignPlusStmt : public TfsCompoundAssignStmt {
public:
    TfsAssignPlusStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
        : TfsCompoundAssignStmt(p, std::move(pos), std::move(unit), opAdd) {}
    void Perform() override { PerformAs<opAdd>(); }
};
class TfsAssignMinusStmt : public TfsCompoundAssignStmt {
public:
    TfsAssignMinusStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
        : TfsCompoundAssignStmt(p, std::move(pos), std::move(unit), opSub) {}
    void Perform() override { PerformAs<opSub>(); }
};
class TfsAssignMulStmt : public TfsCompoundAssignStmt {
public:
    TfsAssignMulStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
        : TfsCompoundAssignStmt(p, std::move(pos), std::move(unit), opMul) {}
    void Perform() override { PerformAs<opMul>(); }
};
class TfsAssignDivStmt : public TfsCompoundAssignStmt {
public:
    TfsAssignDivStmt(TfsScript* p, TfsSourcePos pos, std::string unit)
        : TfsCompoundAssignStmt(p, std::move(pos), std::move(unit), opDiv) {}
    void Perform() override { PerformAs<opDiv>(); }
};
// x := x & e (BasicScript's string join) with a string held only by x growing in place.
class TfsAssignStrCatStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Perform() override;
};

class TfsCallStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsCallStmt() override;
    TfsDesignator* Target = nullptr; // owned
    std::string Modifier;            // "", "+" or "-"
    // Called once Target and Modifier are set (Perform calls it when nobody did).
    void Prepare();
    void Perform() override;
    bool AddToPlan(TfsStepPlan& plan) const;
    // The plain variable or parameter that x++ / x-- steps in place, and by how much (+1 or
    // -1); null for any other statement.
    TfsCustomVariable* SteppedVariable(int& delta) const noexcept {
        delta = step_;
        return prepared_ && step_ ? counter_ : nullptr;
    }

private:
    int8_t step_ = 0; // 0: a call; +1 / -1: x++ / x--
    bool prepared_ = false;
    // x++ / x-- of a plain variable or parameter: Integer and Double values step in place.
    TfsCustomVariable* counter_ = nullptr;
};

class TfsIfStmt : public TfsStatement {
public:
    TfsIfStmt(TfsScript* p, TfsSourcePos pos, std::string unit);
    ~TfsIfStmt() override;
    TfsExpression* Condition = nullptr; // owned
    std::unique_ptr<TfsStatement> ElseBranch;
    void Perform() override; // own list = then branch
};

class TfsCaseSelector : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsCaseSelector() override;
    TfsSetExpression* Values = nullptr; // owned
};

class TfsCaseStmt : public TfsStatement {
public:
    TfsCaseStmt(TfsScript* p, TfsSourcePos pos, std::string unit);
    ~TfsCaseStmt() override;
    TfsExpression* Condition = nullptr; // owned
    std::unique_ptr<TfsStatement> ElseBranch;
    void Perform() override; // own list = selectors
};

// The statements of a loop run as number steps when every one of them can be (assignments
// and x++ / x-- of numbers to plain variables): the condition (a comparison), the body and
// the step list of a C-style for, each statement one segment. Made at the loop's first run;
// not made with the specialised paths off.
struct TfsLoopPlan {
    TfsStepPlan Steps;
    int Test = -1; // the condition's segment
    int BodyFirst = 0;
    int BodyCount = 0;
    int StepFirst = 0; // the step list's segments follow the body's
    int StepCount = 0;

    // A plan for a loop of this condition (null: none), body and step list (null: none), or
    // null.
    static std::unique_ptr<TfsLoopPlan>
    Make(const TfsExpression* condition, const TfsStatement& body, const TfsStatement* stepList);
    // Whether passes may run as steps: no line hook, Steps.Guard(). Once true, it stays true
    // for as long as passes run as steps only and no line hook is set: they run no script or
    // host code and store numbers only.
    [[gnu::always_inline]] bool Usable() const noexcept {
        return !TfsRunLineHook::AnySet() && Steps.Guard();
    }
    // The condition: 1 or 0; -1 when its steps gave up and the expression must decide.
    [[gnu::always_inline]] int RunTest() const {
        return Steps.Run(Test) ? Steps.Output(Test)->u.boolean != 0 : -1;
    }
    // Runs segments first .. first + count - 1; returns the index (from 0) of the one that
    // gave up, else count.
    [[gnu::always_inline]] int RunSegments(int first, int count) const {
        for (int k = 0; k < count; ++k)
            if (!Steps.Run(first + k)) return k;
        return count;
    }
};

class TfsRepeatStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsRepeatStmt() override;
    TfsExpression* Condition = nullptr;
    bool Inverse = false;
    void Perform() override;
};

class TfsWhileStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsWhileStmt() override;
    TfsExpression* Condition = nullptr;
    void Perform() override;

private:
    void PerformPlanned();
    std::unique_ptr<TfsLoopPlan> plan_;
    bool planned_ = false;
};

class TfsForStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsForStmt() override;
    TfsVariable* Counter = nullptr; // reference
    TfsExpression* StartValue = nullptr;
    TfsExpression* EndValue = nullptr;
    bool Down = false;
    void Perform() override;

private:
    std::unique_ptr<TfsLoopPlan> plan_; // of the body (no condition)
    bool planned_ = false;
};

class TfsVbForStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsVbForStmt() override;
    TfsVariable* Counter = nullptr; // reference
    TfsExpression* StartValue = nullptr;
    TfsExpression* EndValue = nullptr;
    TfsExpression* Step = nullptr; // optional
    void Perform() override;

private:
    std::unique_ptr<TfsLoopPlan> plan_; // of the body (no condition)
    bool planned_ = false;
};

class TfsCppForStmt : public TfsStatement {
public:
    TfsCppForStmt(TfsScript* p, TfsSourcePos pos, std::string unit);
    ~TfsCppForStmt() override;
    // The init and step parts live in the loop itself (no block of their own each).
    TfsStatement InitList;
    TfsExpression* Condition = nullptr;
    TfsStatement StepList;
    void Perform() override;

private:
    void PerformPlanned();
    // `for (...; c op bound; c++)` (or c--) of a plain Integer counter c: the condition and
    // the step in line while c holds an Integer.
    void PerformCounted();
    std::unique_ptr<TfsLoopPlan> plan_;
    TfsCustomVariable* counter_ = nullptr;
    TfsCallStmt* counterStep_ = nullptr;
    int32_t bound_ = 0;
    int32_t delta_ = 0;
    TfsCompare cmp_ = cmpLt;
    bool planned_ = false;
};

class TfsTryStmt : public TfsStatement {
public:
    TfsTryStmt(TfsScript* p, TfsSourcePos pos, std::string unit);
    bool IsExcept = false;
    std::unique_ptr<TfsStatement> Handler;
    void Perform() override; // own list = the protected block
};

class TfsBreakStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Perform() override { Program->BreakRequested = true; }
};

class TfsContinueStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Perform() override { Program->ContinueRequested = true; }
};

class TfsExitStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Perform() override;
};

// `return e`: the assignment Result := e, then what exit does, as one statement (a routine
// that ends with a return spends no list walk on it). A plain assignment at the return's own
// position becomes the return's own store (`Take`), so that the return is the assignment that
// runs it: no statement and no pointer to follow in between. Any other assignment (a compound
// form) stays its only nested statement.
class TfsReturnStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    // Takes the assignment just built for this return (ownership too).
    void Take(TfsStatement* assign);
    void Perform() override;
    // The exit's part once Result is stored: its line report, then the request. While no
    // line hook is set this is one test and one store.
    inline void Leave() const;

private:
    [[gnu::noinline]] void LeaveReporting() const;
    // Perform while a line hook is set or for a nested assignment.
    [[gnu::noinline]] void PerformReporting();
};

// Evaluates the with-object into its hidden variable; the body follows in the same list.
class TfsWithStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsWithStmt() override;
    TfsCustomVariable* Variable = nullptr; // reference
    TfsDesignator* Target = nullptr;       // owned
    void Perform() override;
};

} // namespace pt
