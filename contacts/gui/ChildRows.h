#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace quillon {

class CTreeItem;

// The items under one parent of the contact tree, in display order. They are
// kept in chunks of a few hundred, so that placing a contact in a group of
// tens of thousands (the offline group of a large list) moves the pointers of
// one chunk rather than half the group, and a row is found by halving twice.
// Items may also be added without a place (a list download, which no view
// follows); they are put in order all at once, by one sort, the next time
// anything asks for rows.
class ChildRows final {
  public:
    // Display order: whether `a` stands before `b`.
    using Less = bool (*)(const CTreeItem* a, const CTreeItem* b);
    // Two numbers per item that order items as Less does wherever they
    // differ; false when an item has none. Lets a sort of many items compare
    // numbers in one array rather than items spread over the heap.
    using Heads = bool (*)(const CTreeItem* item, unsigned long long& first,
                           unsigned long long& second);

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CTreeItem*;
        using difference_type = std::ptrdiff_t;
        using pointer = CTreeItem* const*;
        using reference = CTreeItem* const&;

        const_iterator() = default;
        reference operator*() const { return (*m_chunks)[m_chunk][m_offset]; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return m_chunk == other.m_chunk && m_offset == other.m_offset;
        }

      private:
        friend class ChildRows;
        const_iterator(const std::vector<std::vector<CTreeItem*>>* chunks, std::size_t chunk)
            : m_chunks(chunks), m_chunk(chunk) {}

        const std::vector<std::vector<CTreeItem*>>* m_chunks = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_offset = 0;
    };

    explicit ChildRows(Less less, Heads heads = nullptr) : m_less(less), m_heads(heads) {}

    int size() const { return m_size + int(m_unplaced.size()); }
    bool empty() const { return size() == 0; }
    const_iterator begin() const {
        Settle();
        return {&m_chunks, 0};
    }
    const_iterator end() const {
        Settle();
        return {&m_chunks, m_chunks.size()};
    }

    // The item at `row` (0 <= row < size()).
    CTreeItem* at(int row) const;
    // The first row whose item does not stand before `item`: where it belongs.
    int LowerBound(const CTreeItem* item) const;
    // The row of `item`, or -1. Found by its order; an item whose order has
    // changed since it was placed is searched for row by row.
    int RowOf(const CTreeItem* item) const;

    void Insert(int row, CTreeItem* item);
    // Adds `item` to be put in its place later, with the others so added.
    void Add(CTreeItem* item) { m_unplaced.push_back(item); }
    void Erase(int row);
    void Clear();

  private:
    // Puts the items added by Add() in their places.
    void Settle() const;
    // Puts `items` in order.
    void Sort(std::vector<CTreeItem*>& items) const;
    // Makes the chunks anew from `items`, which are in order.
    void Refill(const std::vector<CTreeItem*>& items) const;
    // The chunk holding `row`, for 0 <= row < size().
    std::size_t ChunkOf(int row) const;
    // First rows of the chunks from `chunk` on, after a chunk changed size.
    void Renumber(std::size_t chunk);

    Less m_less;
    Heads m_heads;
    // In order; changed by Settle(), which every reader calls first.
    mutable std::vector<std::vector<CTreeItem*>> m_chunks;  // none empty
    mutable std::vector<int> m_firstRows;                   // of each chunk
    mutable int m_size = 0;                                 // in the chunks
    mutable std::vector<CTreeItem*> m_unplaced;             // added, not in order yet
};

}  // namespace quillon
