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
class ChildRows final {
  public:
    // Display order: whether `a` stands before `b`.
    using Less = bool (*)(const CTreeItem* a, const CTreeItem* b);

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

    explicit ChildRows(Less less) : m_less(less) {}

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const_iterator begin() const { return {&m_chunks, 0}; }
    const_iterator end() const { return {&m_chunks, m_chunks.size()}; }

    // The item at `row` (0 <= row < size()).
    CTreeItem* at(int row) const;
    // The first row whose item does not stand before `item`: where it belongs.
    int LowerBound(const CTreeItem* item) const;
    // The row of `item`, or -1. Found by its order; an item whose order has
    // changed since it was placed is searched for row by row.
    int RowOf(const CTreeItem* item) const;

    void Insert(int row, CTreeItem* item);
    void Erase(int row);
    void Clear();

  private:
    // The chunk holding `row`, for 0 <= row < size().
    std::size_t ChunkOf(int row) const;
    // First rows of the chunks from `chunk` on, after a chunk changed size.
    void Renumber(std::size_t chunk);

    Less m_less;
    std::vector<std::vector<CTreeItem*>> m_chunks;  // none empty
    std::vector<int> m_firstRows;                   // of each chunk
    int m_size = 0;
};

}  // namespace quillon
