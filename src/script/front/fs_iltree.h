// TfsILNode and TfsILTree: the intermediate program as the builder reads it.
//
// The parser writes its output straight into this compact tree: element names, the texts of
// leaves and source positions as numbers, every node and child list taken from a few large
// blocks that the tree frees at once. The XML document of the intermediate program (what
// `pipetask il` prints, what units and late binding keep) is made from the tree only when
// someone asks for it, and every attribute reads exactly as it would from that document.
//
// A node made from an XML element (a unit's program given as text, the kept source of a
// late-bound designator, the grammar's type aliases) reads its attributes from that element,
// which must outlive the tree.
//
// Invariants:
//  - Nodes and child lists never move while the tree lives; Clear frees them all.
//  - A node's texts are views into storage of the same tree (or into its XML element).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "value/fs_sourcepos.h"

namespace pt {

// A source text (a string literal, a name) as the intermediate document writes it: escaped as
// any attribute value, and "&" as "&#38;" too, so that reading the document gives back the
// very text ('a&#65;b' stays a&#65;b, not aAb).
void AppendILTextValue(std::string& out, std::string_view text);

class TfsXMLItem;

// The element names the builder acts on, known when a node is made so that the builder tells
// elements apart by one byte instead of comparing names (names compare ignoring case).
enum class TfsILTag : uint8_t {
    Other,
    Addr,
    Array,
    Assignstmt,
    Break,
    Callstmt,
    Caseselector,
    Casestmt,
    Compoundstmt,
    Const,
    Continue,
    Cppforstmt,
    Delete,
    Dim,
    Downto,
    Dsgn,
    Elsestmt,
    Exceptstmt,
    Exit,
    Expr,
    Finallystmt,
    Forstmt,
    Function,
    Ident,
    Ifstmt,
    Init,
    Inverse,
    Modificator,
    Name,
    New,
    Node,
    Number,
    Op,
    Parameters,
    Procedure,
    Range,
    Repeatstmt,
    Return,
    Set,
    String,
    Thenstmt,
    Trystmt,
    Type,
    Types,
    Uses,
    Var,
    Varparam,
    Varparams,
    Vbforstmt,
    Whilestmt,
    With,
};
// The tag of an element name (ignoring case); Other for a name the builder does not know.
TfsILTag TagOfName(std::string_view name) noexcept;

class TfsILNode {
public:
    TfsILNode() = default;
    std::string_view Name() const noexcept { return name_; }
    TfsILTag Tag() const noexcept { return tag_; }
    bool Is(TfsILTag tag) const noexcept { return tag_ == tag; }
    int Count() const noexcept { return count_; }
    // The child at an index; raises EListError "List index out of bounds (%d)" outside.
    const TfsILNode* Items(int index) const {
        if (index < 0 || index >= count_) [[unlikely]]
            RaiseOutOfBounds(index);
        return kids_[index];
    }
    // The child at an index, or null outside.
    const TfsILNode* Child(int index) const noexcept {
        return index >= 0 && index < count_ ? kids_[index] : nullptr;
    }
    // Index of the first child named name (case-insensitive); -1 if none.
    int Find(std::string_view name) const;

    // The value of an attribute as the element's Prop reads it: "text", "pos", "pos1", ...
    std::string Prop(std::string_view name) const;
    // Prop("text").
    std::string Text() const;
    // Prop("text") without a copy where the node holds it as it reads (else in `buffer`).
    std::string_view TextView(std::string& buffer) const {
        if (!xml_ && (flags_ & (kText | kTextEscaped)) == kText) return text_;
        return TextViewSlow(buffer);
    }
    // Prop("pos") written into out (its storage reused).
    void PosText(std::string& out) const;
    // Prop("pos") as a position: numbers, without writing the text, where the node holds them.
    TfsSourcePos SourcePos() const {
        if (xml_) return XmlSourcePos();
        return flags_ & kPos ? TfsSourcePos::At(line_, column_) : TfsSourcePos();
    }
    // Line and column of "pos" (or "pos1" with end), when the node holds them as numbers;
    // false for a node that reads its attributes from an XML element.
    bool Position(bool end, int& line, int& column) const noexcept;

    // The XML element this node stands for, with all its descendants.
    std::unique_ptr<TfsXMLItem> ToXml() const;

private:
    friend class TfsILTree;
    friend class TfsILParser;
    enum : uint8_t { kText = 1, kTextEscaped = 2, kPos = 4, kPos1 = 8 };
    // A node as the parser makes it from its records: every field written once.
    TfsILNode(std::string_view name, TfsILTag tag, std::string_view text, uint8_t flags, int line,
              int column, int line1, int column1, const TfsILNode* const* kids, int32_t count)
        : name_(name), text_(text), kids_(kids), count_(count), line_(line), column_(column),
          line1_(line1), column1_(column1), flags_(flags), tag_(tag) {}
    // The "text" attribute text without escapes (kTextEscaped: as written in the document).
    std::string_view name_, text_;
    const TfsXMLItem* xml_ = nullptr; // attributes read from it when set
    const TfsILNode* const* kids_ = nullptr;
    int32_t count_ = 0;
    int32_t line_ = 0, column_ = 0, line1_ = 0, column1_ = 0;
    uint8_t flags_ = 0;
    TfsILTag tag_ = TfsILTag::Other;

    [[noreturn]] static void RaiseOutOfBounds(int index);
    std::string_view TextViewSlow(std::string& buffer) const;
    void AttributesText(std::string& out) const;
    TfsSourcePos XmlSourcePos() const;
};

class TfsILTree {
public:
    TfsILTree();
    ~TfsILTree();
    TfsILTree(const TfsILTree&) = delete;
    TfsILTree& operator=(const TfsILTree&) = delete;

    // Null when empty.
    const TfsILNode* Root() const noexcept { return root_; }
    void SetRoot(const TfsILNode* root) noexcept { root_ = root; }
    void Clear();

    // Nodes standing for an XML element and its descendants (iterative: any depth).
    const TfsILNode* Adopt(const TfsXMLItem* item);

    // Storage for building: nodes start empty, child lists hold count pointers.
    TfsILNode* NewNode() { return new (NodeStorage()) TfsILNode; }
    // Storage for one node that the caller constructs (placement new) before anything else.
    void* NodeStorage() { return nodeNext_ != nodeEnd_ ? nodeNext_++ : NewNodeSlow(); }
    const TfsILNode** NewList(size_t count) {
        if (count == 0) return nullptr;
        if (count > static_cast<size_t>(listEnd_ - listNext_)) return NewListSlow(count);
        const TfsILNode** list = listNext_;
        listNext_ += count;
        return list;
    }
    // Keeps a text for as long as the tree lives.
    std::string_view Keep(std::string_view text);
    // The same for a text given up by its owner: its buffer is kept, not copied.
    std::string_view Keep(std::string&& text);
    // A node like `node` whose children are `child` followed by node's own.
    const TfsILNode* WithFirstChild(const TfsILNode* node, const TfsILNode* child);
    // A node like `node` without its first `count` children (it shares node's list).
    const TfsILNode* WithoutFirstChildren(const TfsILNode* node, int count);
    // A node named `name` (a literal) at a position, with the text (kept by the caller for as
    // long as the tree lives) and the one child when given.
    const TfsILNode* MakeNode(std::string_view name, int line, int column,
                              const std::string_view* text, const TfsILNode* child);

private:
    struct Blocks;
    std::unique_ptr<Blocks> blocks_;
    // The free part of the newest block of each kind.
    TfsILNode* nodeNext_ = nullptr;
    TfsILNode* nodeEnd_ = nullptr;
    const TfsILNode** listNext_ = nullptr;
    const TfsILNode** listEnd_ = nullptr;
    // Storage for the next node, not constructed yet (NewNode does that).
    TfsILNode* NewNodeSlow();
    const TfsILNode** NewListSlow(size_t count);
    const TfsILNode* root_ = nullptr;
};

} // namespace pt
