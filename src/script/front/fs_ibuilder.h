// The program builder: the second stage of compiling a script. It walks the intermediate
// program that TfsILParser::MakeIL produced and turns it into the runtime objects of the
// owner script: declared items (variables, constants, routines with their parameters and
// bodies, array helpers) and statement lists holding expressions and designators. All name
// resolution, type checking and parameter checking happens here; every failure is an
// EScriptError whose message is one of the engine's messages, reported at the position of the
// intermediate element the builder was working on.
//
// The unit also installs the compiler of TfsScript (Compile: select the language, make the
// intermediate form, build) and the late binder of designators (a designator whose member
// could not be resolved at compile time is rebuilt by BuildDesignator on first use).
#pragma once

#include "script/front/fs_iltree.h"
#include "script/runtime/fs_iexpression.h"
#include "script/runtime/fs_iinterpreter.h"
#include "script/runtime/fs_istatements.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pt {

class TfsILParser;
class TfsParser;
class TfsXMLItem;
class TfsILNode;

class TfsILBuilder {
public:
    // scanner (optional) holds the text parsed last, for the source text of expressions;
    // grammarTypes (optional) is the grammar's `types` element.
    TfsILBuilder(TfsScript& owner, bool needDeclareVars, const TfsParser* scanner = nullptr,
                 const TfsXMLItem* grammarTypes = nullptr);
    ~TfsILBuilder();
    TfsILBuilder(const TfsILBuilder&) = delete;
    TfsILBuilder& operator=(const TfsILBuilder&) = delete;

    // Builds the intermediate program (its `program` root) into the owner script. A build
    // error is stored in the script's ErrorText, ErrorLocation and ErrorUnitName.
    void BuildProgram(const TfsILNode* root);

    enum class TDesignatorMode { Plain, Creation, Deletion };
    // The designator of a `dsgn` element (owned by the caller).
    TfsDesignator* BuildDesignator(const TfsILNode* element, TfsScript* script,
                                   TDesignatorMode mode = TDesignatorMode::Plain);

    // Where the last build error is reported (line:column).
    const std::string& ErrorPosition() const;

private:
    void BuildElement(const TfsILNode* element, TfsScript* script);
    void DeclareRoutinesIn(const TfsILNode* element, TfsScript* script);
    void BuildStatement(const TfsILNode* element, TfsScript* script, TfsStatement* list);
    void BuildChildren(const TfsILNode* element, TfsScript* script, TfsStatement* list);
    void BuildAssignment(const TfsILNode* element, TfsScript* script, TfsStatement* list);
    void BuildFor(const TfsILNode* element, TfsScript* script, TfsStatement* list, bool vb);
    // x := x op e where the tree would be op over x and e (op + - * /, e's operators binding
    // tighter, a short flat e): e alone as an element (the compound form keeps only e, so x
    // and op are not built to be cut away again), with op's code and element; else null.
    const TfsILNode* CompoundTail(std::string_view targetName, const TfsILNode* source,
                                  const TfsDesignator& target, TfsOperatorCode& code, const TfsILNode*& opElement);
    // The assignment of srcElement (modifier: the compound operator's first character, ' ' for
    // none) to target, as the statement `element` (targetName: the target's text when it is a
    // lone name, else empty).
    void AssignTo(std::unique_ptr<TfsDesignator> target, std::string_view targetName,
                  const TfsILNode* element, const TfsILNode* srcElement, char modifier,
                  TfsScript* script, TfsStatement* list);
    void BuildWith(const TfsILNode* element, TfsScript* script, TfsStatement* list);
    void BuildUses(const TfsILNode* element, TfsScript* script);

    void CheckRedeclared(TfsScript* script, const std::string& name);
    void DeclareVariables(const TfsILNode* element, TfsScript* script, TfsStatement* list);
    void DeclareConstant(const TfsILNode* element, TfsScript* script);
    void DeclareRoutine(const TfsILNode* element, TfsScript* script);
    void DeclareParameters(const TfsILNode* element, TfsProcVariable* routine);
    // Where the parts of a declaration of names are: its type element and its array and init
    // elements. Found once per declaration, not once per name.
    struct DeclarationShape {
        int typeAt = -1;
        std::vector<int> parts;
    };
    static DeclarationShape ShapeOf(const TfsILNode* element);
    // The name is the ident element at index `at` of element.
    TfsCustomVariable* CreateVariable(const TfsILNode* element, const DeclarationShape& shape,
                                      TfsScript* script, bool byReference, bool isParameter,
                                      TfsStatement* list, const std::string& name, int at);
    TfsArrayHelper* DeclareArray(const TfsILNode* element, TfsScript* script,
                                 const std::string& typeName, TfsVarType typeCode,
                                 Variant& initial);
    TfsVarType ResolveType(std::string& typeName, TfsScript* script);
    TfsCustomVariable* FindVariable(TfsScript* script, std::string_view name);
    // script->Lookup(name), kept for the next lookup of the name from the same scope.
    TfsCustomVariable* Lookup(TfsScript* script, std::string_view name);

    // compile: choose the expression's compiled form now (false: the caller calls Compile
    // once it has reshaped the tree).
    TfsExpression* BuildExpression(const TfsILNode* element, TfsScript* script,
                                   bool compile = true);
    void AddExpressionContent(TfsExpression* e, const TfsILNode* element, TfsScript* script);
    TfsSetExpression* BuildSet(const TfsILNode* element, TfsScript* script);
    bool ResolveFromWith(const std::string& name, TfsDesignator* d, const TfsILNode* element,
                         TfsScript* script, bool& lateBound);
    // The designator of a lone name outside any with, in Plain mode (the noted position is the
    // name's).
    TfsDesignator* LoneName(std::string_view name, TfsScript* script);
    // The steps of BuildDesignator. The Add functions return true when the designator became
    // late-bound and is complete as it is.
    bool AddFirstItem(TfsDesignator* d, const std::string& name, const TfsILNode* element,
                      TfsScript* script, TDesignatorMode mode);
    bool AddMemberItem(TfsDesignator* d, const std::string& t, const TfsILNode* element,
                       TfsScript* script);
    // What a Variant before a member selection holds while compiling.
    enum class TVariantParent { LateBound, Array, String, Object };
    TVariantParent KindOfVariantParent(TfsDesignator* d, TfsCustomVariable* p, const std::string& t,
                                       const TfsILNode* element, TfsScript* script);
    bool AddClassMember(TfsDesignator* d, TfsCustomVariable* p, const std::string& t,
                        const TfsILNode* element, TfsScript* script);
    void AddAddressItem(TfsDesignator* d, const TfsILNode* target, TfsScript* script);
    void AppendFree(TfsDesignator* d, TfsScript* script);
    // The designator moved into the class of its kind (plain variable, string or array index).
    std::unique_ptr<TfsDesignator> Specialised(std::unique_ptr<TfsDesignator> d, TfsScript* script);
    // Argument counts against each step's parameters, defaults filled in, types checked.
    // Returns whether a default was filled in.
    bool CheckArguments(TfsDesignator* d, TfsScript* script);
    // The source text of an expression built here (what a macro receives as its argument).
    void SetSourceText(TfsExpression* e) const;
    void CheckAssignable(const TfsCustomVariable* target, const TfsExpression* e,
                         const TfsScript* script);
    TfsStatement* Record(TfsStatement* stmt, TfsStatement* list);
    // Notes the line of a statement built (the script's code lines): collected per unit and
    // handed over at once (FlushCodeLines), also when the build fails.
    void NoteCodeLine(TfsSourcePos pos);
    void FlushCodeLines();
    // The position errors are reported at from now on: the element's (written out only when
    // asked for), or a position.
    void Note(const TfsILNode* element);
    void NotePos(TfsSourcePos pos);
    // The noted position as a position (the text only when an error is reported).
    TfsSourcePos NotedPos() const;

    TfsScript& owner_;
    bool needDeclareVars_;
    const TfsParser* scanner_;
    const TfsXMLItem* grammarTypes_;
    mutable const TfsILNode* errorNode_ = nullptr; // when set, errorPos_ is out of date
    mutable TfsSourcePos errorPos_;
    mutable std::string errorText_; // what ErrorPosition returns
    std::string unitName_;
    const TfsILNode* programElement_ = nullptr;
    const TfsILNode* programTypes_ = nullptr; // its `types` child
    // Nodes the builder makes itself (the target of a rewritten return).
    TfsILTree made_;
    std::vector<std::unique_ptr<TfsXMLItem>> madeItems_;
    std::vector<std::pair<std::string, TfsWithStmt*>> withList_;
    // The element each expression was built from: only macro arguments take their source
    // text, so where it stands in the scanner's text is worked out only for them.
    struct SourceRange {
        const TfsExpression* expression;
        const TfsILNode* element;
    };
    std::vector<SourceRange> sourceRanges_;
    struct CodeLines {
        std::string unit;
        std::vector<int32_t> lines; // in the order noted
    };
    std::vector<CodeLines> codeLines_;

    // The names a build looks up again and again (a routine's locals and the globals it uses,
    // type names), each with the scope it was looked up from and the item versions of that
    // scope's chain then: an entry holds until an item is added to or removed from any scope
    // of the chain (the versions only grow, so their sum does too). Declaring a local changes
    // the innermost version while the name found further out (a type name, a global) still
    // stands: such an entry holds again, for any scope whose chain holds the scope that had the
    // name, when the scopes before that one lack it and the versions from that scope outwards
    // are those of the entry.
    struct LookupEntry {
        const TfsScript* scope = nullptr;
        const TfsScript* found = nullptr; // the scope of the chain that had the name
        uint64_t stamp = 0;
        uint64_t farStamp = 0; // versions from `found` outwards
        TfsCustomVariable* item = nullptr;
        uint8_t length = 0;
        alignas(8) char upper[24]; // the name, zero after it (unset while length is 0)
    };
    // What ResolveType found for a type name as written (exactly) under a types element.
    struct TypeAlias {
        const TfsILNode* types = nullptr;
        std::string written;
        std::string type; // the name it stands for, when aliased
        bool aliased = false;
        // The item the resolved name found (null: none yet), kept as a lookup entry keeps it,
        // and the scope `clear` of a chain it was found from, with the sum of the versions from
        // `clear` outwards then: no scope from `clear` up to the scope that had the name had it.
        // An asking chain that holds `clear` with those versions unchanged searches only the
        // scopes before `clear` (a routine's own parameters and locals), not the outer ones.
        std::string upper; // the resolved name upper-cased, and its ScopeNameHash
        uint64_t hash = 0;
        TfsCustomVariable* item = nullptr;
        const TfsScript* found = nullptr; // the scope that had it, and the versions from it on
        uint64_t foundStamp = 0;
        const TfsScript* clear = nullptr;
        uint64_t clearStamp = 0;
    };
    // The item a resolved type name finds from script (TfsScript::Lookup), through the alias's
    // kept resolution.
    TfsCustomVariable* LookupType(TypeAlias& alias, TfsScript* script);
    static constexpr size_t kTypeAliases = 16;
    std::vector<TypeAlias> typeAliases_;
    // The root operators climb to while an expression is built, shared by all of them
    // (TfsExpression::ShareRoot).
    TNoneNode* spareRoot_ = nullptr;
    static constexpr size_t kLookupEntries = 256; // a power of two
    std::unique_ptr<LookupEntry[]> lookups_;      // made on the first lookup
};

// Builds the parser's intermediate program into the script (BuildProgram of the parser).
void BuildProgram(TfsILParser& parser, TfsScript& script);

// Makes this builder the compiler of every script object (TfsScript::Compile) and the late
// binder of designators. Done once at start-up.
void InstallBuilder();

} // namespace pt
