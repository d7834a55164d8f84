/*
 * Builds and reads the compact intermediate-program tree. Nodes and child lists are cut front to
 * back from blocks held by Blocks, and all of them are given back together when that holder is
 * destroyed, so Clear frees the whole tree by replacing it. A node either holds its own name, text
 * and line and column numbers, or points at an XML element and forwards every attribute read to
 * it. Prop, Text, PosText and AttributesText turn the numbers back into text that reads exactly
 * like the document's attributes. ToXml and Adopt convert between the two forms with explicit
 * stacks, so neither one recurses on a deep tree.
 */
#include "script/front/fs_iltree.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <type_traits>

#include "script/front/fs_xml.h"
#include "value/KeptBlocks.h"
#include "value/TextUtil.h"
#include "value/fs_errors.h"

namespace pt {

// Each '&' is written as &#38; directly, and only the runs between them go through
// AppendEscapedValue. For a&b the output is the escaped "a", then &#38;, then the escaped "b"; a
// text with no '&' takes a single call on the whole text.
void AppendILTextValue(std::string& out, std::string_view text) {
    size_t start = 0;
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', start)) {
        AppendEscapedValue(out, text.substr(start, amp - start));
        out += "&#38;";
        start = amp + 1;
    }
    AppendEscapedValue(out, text.substr(start));
}

TfsILTag TagOfName(std::string_view name) noexcept {
    struct Entry {
        std::string_view name;
        TfsILTag tag;
    };
    // lower_bound searches this table, so it must stay sorted by lower-case name in plain byte
    // order. An entry out of place would be missed, and its name would read as Other.
    static constexpr Entry kNames[] = {
        {"addr", TfsILTag::Addr},
        {"array", TfsILTag::Array},
        {"assignstmt", TfsILTag::Assignstmt},
        {"break", TfsILTag::Break},
        {"callstmt", TfsILTag::Callstmt},
        {"caseselector", TfsILTag::Caseselector},
        {"casestmt", TfsILTag::Casestmt},
        {"compoundstmt", TfsILTag::Compoundstmt},
        {"const", TfsILTag::Const},
        {"continue", TfsILTag::Continue},
        {"cppforstmt", TfsILTag::Cppforstmt},
        {"delete", TfsILTag::Delete},
        {"dim", TfsILTag::Dim},
        {"downto", TfsILTag::Downto},
        {"dsgn", TfsILTag::Dsgn},
        {"elsestmt", TfsILTag::Elsestmt},
        {"exceptstmt", TfsILTag::Exceptstmt},
        {"exit", TfsILTag::Exit},
        {"expr", TfsILTag::Expr},
        {"finallystmt", TfsILTag::Finallystmt},
        {"forstmt", TfsILTag::Forstmt},
        {"function", TfsILTag::Function},
        {"ident", TfsILTag::Ident},
        {"ifstmt", TfsILTag::Ifstmt},
        {"init", TfsILTag::Init},
        {"inverse", TfsILTag::Inverse},
        {"modificator", TfsILTag::Modificator},
        {"name", TfsILTag::Name},
        {"new", TfsILTag::New},
        {"node", TfsILTag::Node},
        {"number", TfsILTag::Number},
        {"op", TfsILTag::Op},
        {"parameters", TfsILTag::Parameters},
        {"procedure", TfsILTag::Procedure},
        {"range", TfsILTag::Range},
        {"repeatstmt", TfsILTag::Repeatstmt},
        {"return", TfsILTag::Return},
        {"set", TfsILTag::Set},
        {"string", TfsILTag::String},
        {"thenstmt", TfsILTag::Thenstmt},
        {"trystmt", TfsILTag::Trystmt},
        {"type", TfsILTag::Type},
        {"types", TfsILTag::Types},
        {"uses", TfsILTag::Uses},
        {"var", TfsILTag::Var},
        {"varparam", TfsILTag::Varparam},
        {"varparams", TfsILTag::Varparams},
        {"vbforstmt", TfsILTag::Vbforstmt},
        {"whilestmt", TfsILTag::Whilestmt},
        {"with", TfsILTag::With},
    };
    // The shortest entry is "op" (2 bytes) and the longest, "compoundstmt" and "caseselector", are
    // 12 bytes. Any other length cannot match, and this early return also keeps the copy below
    // within lower's 12 bytes.
    if (name.size() < 2 || name.size() > 12) return TfsILTag::Other;
    char lower[12];
    // Only ASCII letters are folded, so "IfStmt" becomes "ifstmt" and finds Ifstmt.
    for (size_t i = 0; i < name.size(); ++i) lower[i] = LowerAscii(name[i]);
    const std::string_view key(lower, name.size());
    // lower_bound gives the first entry not less than the key, which may be a different name or
    // the end, hence the equality test before the tag is taken.
    const auto it = std::lower_bound(std::begin(kNames), std::end(kNames), key,
                                     [](const Entry& e, std::string_view k) { return e.name < k; });
    return it != std::end(kNames) && it->name == key ? it->tag : TfsILTag::Other;
}

namespace {

// Writes "line:column", for example 3 and 14 give "3:14". The line may use at most 11 bytes,
// enough for any int with its sign, which leaves 12 bytes for the ':' and the column.
void AppendNumbers(std::string& out, int line, int column) {
    char buf[24];
    char* end = std::to_chars(buf, buf + 11, line).ptr;
    *end++ = ':';
    end = std::to_chars(end, buf + sizeof buf, column).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

} // namespace

// Blocks are handed out front to back (the tree keeps where the newest one's free part is); a
// request larger than a block gets its own. Small enough to come from the heap's free lists,
// not from fresh pages.
// Nodes and lists lie in blocks of the size this thread keeps (value/KeptBlocks.h). A compile
// frees its tree, a few hundred kilobytes, at once: taken from the heap in large blocks, that
// left the heap's top free, which the heap gave back to the system and took again on the next
// compile, a page fault for every page (about a fifth of a BasicScript compile's time).
struct TfsILTree::Blocks {
    static constexpr size_t kBytes = kMaxKeptBlock;
    // How many nodes, or list entries, fit in one block. A list longer than kListEntries gets a
    // block of its own in NewListSlow.
    static constexpr size_t kNodes = kBytes / sizeof(TfsILNode);
    static constexpr size_t kListEntries = kBytes / sizeof(const TfsILNode*);
    struct Taken {
        void* block;
        size_t bytes;
    };
    // Every block handed out, with the size it was taken with, so that the destructor can give
    // each one back through GiveBlock.
    std::vector<Taken> taken;
    // Each kept text lives in its own heap string. When the vector grows it moves only the
    // pointers, so the views that Keep returned, short texts included, stay valid.
    std::vector<std::unique_ptr<std::string>> texts;
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    // Only the blocks are given back. No node destructor runs, which the static_assert below
    // allows.
    ~Blocks() {
        for (const Taken& t : taken) GiveBlock(t.block, t.bytes);
    }
    void* Take(size_t bytes) {
        // Room first, so that the block taken is always recorded (growing as push_back does).
        if (taken.size() == taken.capacity()) taken.reserve(std::max<size_t>(64, 2 * taken.size()));
        void* block = TakeBlock(bytes);
        taken.push_back({block, bytes});
        return block;
    }
};
// Nodes are never destroyed one by one: their blocks are given back as they are.
static_assert(std::is_trivially_destructible_v<TfsILNode>);

// ---- TfsILNode ----------------------------------------------------------------------------------

void TfsILNode::RaiseOutOfBounds(int index) {
    // The message names the index asked for: Items(5) on a node with three children gives "List
    // index out of bounds (5)".
    RaiseError("EListError", "List index out of bounds (" + std::to_string(index) + ")");
}

// A linear scan in child order in which the first match wins. name_ is set for both kinds of node
// (Adopt copies the element's name), so this works for either.
int TfsILNode::Find(std::string_view name) const {
    for (int i = 0; i < count_; ++i)
        if (IsSameText(kids_[i]->name_, name)) return i;
    return -1;
}

// An XML-backed node forwards the whole lookup. Otherwise only text, pos and pos1 are known, and
// any other name, or a position the node lacks, gives an empty string.
std::string TfsILNode::Prop(std::string_view name) const {
    if (xml_) return xml_->Prop(name);
    std::string out;
    if (IsSameText(name, "text")) return Text();
    if (IsSameText(name, "pos")) {
        if (flags_ & kPos) AppendNumbers(out, line_, column_);
    } else if (IsSameText(name, "pos1")) {
        if (flags_ & kPos1) AppendNumbers(out, line1_, column1_);
    }
    return out;
}

// Without kText the result is empty. Escaped text is unescaped, so the value matches what
// Prop("text") on the written document returns.
std::string TfsILNode::Text() const {
    if (xml_) return xml_->Prop("text");
    if (!(flags_ & kText)) return {};
    // Read as the document would give it back: written escaped, read unescaped.
    if (flags_ & kTextEscaped) return UnescapeValue(text_);
    return std::string(text_);
}

// Reached for XML-backed or escaped text. The view points into the caller's buffer, so it lives
// only as long as that buffer is unchanged.
std::string_view TfsILNode::TextViewSlow(std::string& buffer) const {
    buffer = Text();
    return buffer;
}

// out is overwritten in both branches and left empty when the node has no pos.
void TfsILNode::PosText(std::string& out) const {
    if (xml_) {
        out = xml_->Prop("pos");
        return;
    }
    out.clear();
    if (flags_ & kPos) AppendNumbers(out, line_, column_);
}

// Called only from SourcePos, once xml_ is known to be set. It parses the element's "pos" text.
TfsSourcePos TfsILNode::XmlSourcePos() const {
    return TfsSourcePos::FromText(xml_->Prop("pos"));
}

// Returns false both for XML-backed nodes and for nodes without the asked-for position; line and
// column are left untouched in that case.
bool TfsILNode::Position(bool end, int& line, int& column) const noexcept {
    if (xml_ || !(flags_ & (end ? kPos1 : kPos))) return false;
    line = end ? line1_ : line_;
    column = end ? column1_ : column_;
    return true;
}

// The attribute text of the element in the document: text="..." pos="..." pos1="...".
void TfsILNode::AttributesText(std::string& out) const {
    // Escaped text is already in document form, so it is appended as it stands; other text is
    // escaped here, its '&' included.
    if (flags_ & kText) {
        out += "text=\"";
        if (flags_ & kTextEscaped)
            out += text_;
        else
            AppendILTextValue(out, text_);
        out += '"';
    }
    if (flags_ & kPos) {
        // The space goes in only when text came before.
        if (!out.empty()) out += ' ';
        out += "pos=\"";
        AppendNumbers(out, line_, column_);
        out += '"';
    }
    if (flags_ & kPos1) {
        out += " pos1=\"";
        AppendNumbers(out, line1_, column1_);
        out += '"';
    }
}

// Depth-first with an explicit stack, so any depth works. Each item adds its children in order,
// then the stack entries are reversed so the first child is taken next. XML-backed nodes copy
// Name, Text and Data from their element; other nodes write their name and attribute text.
std::unique_ptr<TfsXMLItem> TfsILNode::ToXml() const {
    auto top = std::make_unique<TfsXMLItem>();
    struct Step {
        const TfsILNode* node;
        TfsXMLItem* item;
    };
    std::vector<Step> todo{{this, top.get()}};
    while (!todo.empty()) {
        const Step s = todo.back();
        todo.pop_back();
        if (s.node->xml_) {
            s.item->Name = s.node->xml_->Name;
            s.item->Text = s.node->xml_->Text;
            s.item->Data = s.node->xml_->Data;
        } else {
            s.item->Name.assign(s.node->name_);
            s.node->AttributesText(s.item->Text);
        }
        s.item->ReserveItems(s.node->count_);
        // Children are made in order; they are filled in when taken from the stack.
        const size_t first = todo.size();
        for (int i = 0; i < s.node->count_; ++i) todo.push_back({s.node->kids_[i], s.item->Add()});
        // With [a,b,c] pushed, the reversal leaves a on top, so a is filled before b.
        std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(first), todo.end());
    }
    return top;
}

// ---- TfsILTree ----------------------------------------------------------------------------------

TfsILTree::TfsILTree() : blocks_(std::make_unique<Blocks>()) {}
TfsILTree::~TfsILTree() = default;

// The old Blocks' destructor gives back every block and kept text. Every node, list and text view
// this tree handed out is invalid after this call. The nulled cursors make the next NewNode or
// NewList take a fresh block.
void TfsILTree::Clear() {
    blocks_ = std::make_unique<Blocks>();
    nodeNext_ = nodeEnd_ = nullptr;
    listNext_ = listEnd_ = nullptr;
    root_ = nullptr;
}

// Reached only when nodeNext_ equals nodeEnd_, so nothing of the old block is left. The new block
// holds kNodes nodes; the first is returned and the rest serve later calls.
TfsILNode* TfsILTree::NewNodeSlow() {
    // Not constructed here: NewNode constructs each node as it hands it out.
    auto* nodes = static_cast<TfsILNode*>(blocks_->Take(Blocks::kNodes * sizeof(TfsILNode)));
    nodeNext_ = nodes;
    nodeEnd_ = nodeNext_ + Blocks::kNodes;
    return nodeNext_++;
}

// Any remainder of the previous list block is left unused. A request larger than kListEntries gets
// a block of exactly that size, so listNext_ ends equal to listEnd_ and the next request takes
// another block.
const TfsILNode** TfsILTree::NewListSlow(size_t count) {
    const size_t size = std::max(count, Blocks::kListEntries);
    // Not cleared: every list is written whole by the one who asked for it.
    listNext_ = static_cast<const TfsILNode**>(blocks_->Take(size * sizeof(const TfsILNode*)));
    listEnd_ = listNext_ + size;
    const TfsILNode** list = listNext_;
    listNext_ += count;
    return list;
}

// The text is copied. The view stays valid until Clear or the tree's destruction.
std::string_view TfsILTree::Keep(std::string_view text) {
    blocks_->texts.push_back(std::make_unique<std::string>(text));
    return *blocks_->texts.back();
}

std::string_view TfsILTree::Keep(std::string&& text) {
    blocks_->texts.push_back(std::make_unique<std::string>(std::move(text)));
    return *blocks_->texts.back();
}

// The original node is not changed. The copy gets a new list of count_ + 1 entries, so [a,b] with
// child c becomes [c,a,b]. An XML-backed copy keeps xml_ for its attributes but reads its children
// from the new list.
const TfsILNode* TfsILTree::WithFirstChild(const TfsILNode* node, const TfsILNode* child) {
    TfsILNode* copy = NewNode();
    *copy = *node;
    const TfsILNode** kids = NewList(static_cast<size_t>(node->count_) + 1);
    kids[0] = child;
    std::copy(node->kids_, node->kids_ + node->count_, kids + 1);
    copy->kids_ = kids;
    copy->count_ = node->count_ + 1;
    return copy;
}

const TfsILNode* TfsILTree::WithoutFirstChildren(const TfsILNode* node, int count) {
    TfsILNode* copy = NewNode();
    *copy = *node;
    // count is clamped to the range 0 to count_. On a node with 3 children, 5 removes all of them
    // and -2 removes none.
    count = std::min(std::max(count, 0), node->count_);
    // The copy points into the original's list instead of copying it, and holds null when no
    // children remain.
    copy->kids_ = node->count_ > count ? node->kids_ + count : nullptr;
    copy->count_ = node->count_ - count;
    return copy;
}

// Only pos is set, never pos1, and the tag comes from the name. The text view is stored as given,
// not kept by the tree. Without a child, kids_ stays null and count_ stays 0 from NewNode.
const TfsILNode* TfsILTree::MakeNode(std::string_view name, int line, int column,
                                     const std::string_view* text, const TfsILNode* child) {
    TfsILNode* n = NewNode();
    n->name_ = name;
    n->tag_ = TagOfName(name);
    n->line_ = line;
    n->column_ = column;
    n->flags_ = TfsILNode::kPos;
    if (text) {
        n->text_ = *text;
        n->flags_ |= TfsILNode::kText;
    }
    if (child) {
        const TfsILNode** kids = NewList(1);
        kids[0] = child;
        n->kids_ = kids;
        n->count_ = 1;
    }
    return n;
}

// Each node stores the element pointer and a view of its Name, so the element tree must outlive
// this tree unchanged. The stack order does not matter, because every list is filled by index.
const TfsILNode* TfsILTree::Adopt(const TfsXMLItem* item) {
    auto make = [this](const TfsXMLItem* x) {
        TfsILNode* n = NewNode();
        n->name_ = x->Name;
        n->tag_ = TagOfName(x->Name);
        n->xml_ = x;
        n->count_ = x->Count();
        return n;
    };
    TfsILNode* top = make(item);
    std::vector<TfsILNode*> todo{top};
    while (!todo.empty()) {
        TfsILNode* n = todo.back();
        todo.pop_back();
        // Leaves keep the null kids_ that NewNode gave them.
        if (n->count_ == 0) continue;
        const TfsILNode** kids = NewList(static_cast<size_t>(n->count_));
        for (int i = 0; i < n->count_; ++i) {
            TfsILNode* k = make(n->xml_->Items(i));
            kids[i] = k;
            todo.push_back(k);
        }
        n->kids_ = kids;
    }
    return top;
}

} // namespace pt
