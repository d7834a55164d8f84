#include "script/runtime/fs_istrchain.h"

#include "value/TextUtil.h"
#include "value/fs_memory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace pt {

namespace {

// The designator of an operand whose value is a text function's call that can give its text
// without a value (TfsDesignator::ReadsText, read as TfsDesignatorNode::ReadValue would),
// else null.
TfsDesignator* TextCall(TfsExpressionNode& n) noexcept {
    if (!IsExactly<TfsDesignatorNode>(n)) return nullptr;
    auto& d = static_cast<TfsDesignatorNode&>(n);
    if (d.DirectFixed || d.Direct || d.Item != d.Designator || !d.Designator->ReadsText())
        return nullptr;
    return d.Designator;
}

bool IsChainLink(const TfsExpressionNode& n) noexcept {
    return IsExactly<TPlusNode>(n) && n.Left && n.Right;
}

// Whether the operand is typed as text: a chain of numbers stays a tree, whose own paths
// (compiled steps, sums stored straight into a variable) serve numbers better.
bool TypedAsText(const TfsExpressionNode& n) noexcept {
    return n.TypeCode == fvtString || n.TypeCode == fvtChar;
}

} // namespace

// Values and texts made for operands, destroyed at scope end (also through an error).
struct TfsStrChainNode::TSlots {
    alignas(Variant) unsigned char bytes[TfsStrChainNode::kMaxOperands * sizeof(Variant)];
    alignas(std::string) unsigned char textBytes[TfsStrChainNode::kMaxOperands *
                                                 sizeof(std::string)];
    uint32_t made = 0;  // bit k: slot k holds a value
    uint32_t texts = 0; // bit k: text k is made
    // The thread's memory account, looked up at the first charge. Charges made while the
    // operands run see the same one: an account is set by a scope, and a scope an operand
    // opens is closed before the operand returns.
    bool accountKnown = false;
    TMemoryAccount* account = nullptr;
    void Charge(size_t bytes) {
        if (!accountKnown) {
            account = ScriptMemoryAccount();
            accountKnown = true;
        }
        if (account) account->Charge(bytes);
    }
    Variant& At(int k) noexcept { return *std::launder(reinterpret_cast<Variant*>(bytes) + k); }
    void* TextPlace(int k) noexcept { return textBytes + k * sizeof(std::string); }
    std::string& TextAt(int k) noexcept {
        return *std::launder(reinterpret_cast<std::string*>(textBytes) + k);
    }
    ~TSlots() {
        for (uint32_t m = made; m; m &= m - 1) At(std::countr_zero(m)).~Variant();
        for (uint32_t m = texts; m; m &= m - 1) std::destroy_at(&TextAt(std::countr_zero(m)));
    }
};

// The byte string of the pieces joined, `total` bytes in all.
Variant TfsStrChainNode::JoinPieces(const TPiece* pieces, int count, size_t total, TSlots& slots) {
    if (total == 0) return Variant(std::string_view{});
    slots.Charge(total + 9);
    // pt_str_new's block (count 1, length, bytes, terminator), without its zero fill.
    char* block = total > PT_STR_MAX_BYTES ? nullptr : static_cast<char*>(std::malloc(total + 9));
    if (!block) throw std::bad_alloc();
    const int32_t refs = 1;
    const uint32_t bytes = static_cast<uint32_t>(total);
    std::memcpy(block, &refs, 4);
    std::memcpy(block + 4, &bytes, 4);
    block[8 + total] = 0;
    char* const s = block + 8;
    char* at = s;
    for (int k = 0; k < count; ++k) {
        CopySmall(at, pieces[k].Data, pieces[k].Size);
        at += pieces[k].Size;
    }
    PtValue out{};
    out.vt = varString;
    out.u.str = s;
    return Variant::Adopt(out);
}

TfsExpressionNode* TfsStrChainNode::Wrap(TfsExpressionNode* root) {
    if (!root || !FastPathsEnabled() || !IsChainLink(*root)) return root;
    TOperand reversed[kMaxOperands];
    int count = 0;
    bool text = false;
    TfsExpressionNode* n = root;
    TfsExpressionNode* deepest = nullptr;
    while (IsChainLink(*n)) {
        if (count == kMaxOperands - 1) return root;
        reversed[count++] = {n->Right, n->RightPlain, n->RightPlainKind,
                             static_cast<const TfsOperatorNode*>(n)};
        text = text || TypedAsText(*n->Right);
        deepest = n;
        n = n->Left;
    }
    reversed[count++] = {n, deepest->LeftPlain, deepest->LeftPlainKind, nullptr};
    text = text || TypedAsText(*n);
    if (count < 3 || !text) return root;
    auto* c = new TfsStrChainNode();
    std::reverse_copy(reversed, reversed + count, c->operands_);
    c->count_ = count;
    c->WrapTree(root);
    return c;
}

TfsExpressionNode* TfsStrChainNode::Unwrap(TfsExpressionNode* root) noexcept {
    if (!root || !IsExactly<TfsStrChainNode>(*root)) return root;
    TfsExpressionNode* tree = root->Left;
    root->Left = nullptr;
    delete root;
    return tree;
}

const Variant* TfsStrChainNode::Read(int k, TSlots& slots) {
    const TOperand& o = operands_[k];
    if (o.PlainKind == pkConstant) return &o.Plain->Value;
    Variant* slot = reinterpret_cast<Variant*>(slots.bytes) + k;
    // A variable is copied: code that a later operand runs may change it.
    if (const Variant* v = InPlace(o.Plain, o.PlainKind)) {
        ::new (static_cast<void*>(slot)) Variant(*v);
    } else if (TfsDesignator* d = TextCall(*o.Node)) {
        // A text function's call (IntToStr(...), FormatFloat(...)): its text is joined as it
        // comes, without a value made for it; the script's memory is charged as for that value.
        if (d->ReadText(slots.TextPlace(k))) {
            slots.texts |= 1u << k;
            const std::string& text = slots.TextAt(k);
            if (!text.empty()) slots.Charge(size_t{GrownStrBytes(text.size())} + 9);
            return nullptr;
        }
        ::new (static_cast<void*>(slot)) Variant(); // the call gave Empty
    } else {
        ::new (static_cast<void*>(slot)) Variant(o.Node->ReadValue());
    }
    slots.made |= 1u << k;
    return slot;
}

Variant TfsStrChainNode::Fold(int k, Variant v) {
    for (; k < count_; ++k) {
        const TOperand& o = operands_[k];
        Variant slot;
        const Variant* r;
        if (const Variant* p = InPlace(o.Plain, o.PlainKind)) {
            r = p; // nothing runs before the node uses it
        } else {
            slot = o.Node->ReadValue();
            r = &slot;
        }
        v = ApplySumNode(*o.Join, v, *r);
    }
    return v;
}

Variant TfsStrChainNode::ReadValue() {
    TSlots slots;
    TPiece pieces[kMaxOperands]; // left unset: each is set before it is read
    size_t total = 0;
    for (int k = 0; k < count_; ++k) {
        const Variant* r = Read(k, slots);
        if (!r) {
            const std::string& text = slots.TextAt(k);
            pieces[k] = {text.data(), text.size()};
            total = GrownStrBytes(total, text.size());
            continue;
        }
        if (r->Kind() != varString) {
            // From here on the tree's own operation, on the text joined so far.
            if (k == 0) return Fold(1, *r);
            Variant joined = JoinPieces(pieces, k, total, slots);
            joined = ApplySumNode(*operands_[k].Join, joined, *r);
            return Fold(k + 1, std::move(joined));
        }
        const PtValue& raw = r->Raw();
        pieces[k] = {static_cast<const char*>(raw.u.str), pt_str_bytes(raw.u.str)};
        // The length limit raises where the tree's join of this operand would.
        total = GrownStrBytes(total, pieces[k].Size);
    }
    return JoinPieces(pieces, count_, total, slots);
}

} // namespace pt
