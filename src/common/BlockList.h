// A sequence with positions that keeps inserting and deleting in the middle cheap: elements live
// in blocks of at most kMaxBlock, so an insertion moves at most one block's elements (plus one
// counter per block) instead of everything behind it. Filling a sorted list of n entries one
// insertion at a time thus costs about n * (kMaxBlock + n / kMaxBlock) steps, not n * n.
//
// Invariants: starts_[k] is the position of the first element of block k; no block is empty
// unless it is the only one; positions passed in are valid (callers check them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace pt {

template <class T> class TBlockList {
public:
    static constexpr size_t kMaxBlock = 512;

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[](size_t i) noexcept {
        auto [k, off] = Locate(i);
        return blocks_[k][off];
    }
    const T& operator[](size_t i) const noexcept {
        auto [k, off] = Locate(i);
        return blocks_[k][off];
    }

    // Inserts before position i (i == size() appends).
    void insert(size_t i, T value) {
        if (blocks_.empty()) {
            blocks_.emplace_back();
            starts_.push_back(0);
        }
        size_t k, off;
        if (i == size_) {
            k = blocks_.size() - 1;
            off = blocks_[k].size();
        } else {
            std::tie(k, off) = Locate(i);
        }
        std::vector<T>& b = blocks_[k];
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(off), std::move(value));
        ++size_;
        for (size_t j = k + 1; j < starts_.size(); ++j) ++starts_[j];
        if (b.size() > kMaxBlock) Split(k);
    }

    void erase(size_t i) {
        auto [k, off] = Locate(i);
        std::vector<T>& b = blocks_[k];
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(off));
        --size_;
        for (size_t j = k + 1; j < starts_.size(); ++j) --starts_[j];
        if (b.empty() && blocks_.size() > 1) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
            starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    void clear() noexcept {
        blocks_.clear();
        starts_.clear();
        size_ = 0;
    }

    // The position of the first element for which pred holds, or size().
    template <class Pred> size_t find_if(Pred pred) const {
        for (size_t k = 0; k < blocks_.size(); ++k)
            for (size_t off = 0; off < blocks_[k].size(); ++off)
                if (pred(blocks_[k][off])) return starts_[k] + off;
        return size_;
    }

    // Sorts the elements stably by `less`.
    template <class Less> void stable_sort(Less less) {
        std::vector<T> all;
        all.reserve(size_);
        for (auto& b : blocks_)
            for (auto& v : b) all.push_back(std::move(v));
        std::stable_sort(all.begin(), all.end(), less);
        clear();
        // Half-full blocks leave room for insertions without an immediate split.
        for (size_t i = 0; i < all.size(); i += kMaxBlock / 2) {
            const size_t end = std::min(all.size(), i + kMaxBlock / 2);
            starts_.push_back(i);
            blocks_.emplace_back(
                std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(i)),
                std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        size_ = all.size();
    }

private:
    std::pair<size_t, size_t> Locate(size_t i) const noexcept {
        const size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) -
                                             starts_.begin()) -
                         1;
        return {k, i - starts_[k]};
    }

    void Split(size_t k) {
        std::vector<T>& b = blocks_[k];
        const size_t half = b.size() / 2;
        std::vector<T> tail(std::make_move_iterator(b.begin() + static_cast<std::ptrdiff_t>(half)),
                            std::make_move_iterator(b.end()));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(half), b.end());
        const size_t start = starts_[k] + half;
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(tail));
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(k) + 1, start);
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<size_t> starts_;
    size_t size_ = 0;
};

} // namespace pt
