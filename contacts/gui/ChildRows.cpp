#include "contacts/gui/ChildRows.h"

#include <algorithm>

namespace quillon {

namespace {

// Large enough that walking the chunks stays cheap, small enough that an
// insert moves little.
constexpr std::size_t kChunkMax = 512;
constexpr int kLookThrough = 64;
// Fewer added items than one in this many of those in place are placed one
// by one; more, and all are sorted together.
constexpr std::size_t kOneByOne = 8;

}  // namespace

ChildRows::const_iterator& ChildRows::const_iterator::operator++() {
    if (++m_offset == (*m_chunks)[m_chunk].size()) {
        ++m_chunk;
        m_offset = 0;
    }
    return *this;
}

std::size_t ChildRows::ChunkOf(int row) const {
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    return std::size_t(after - m_firstRows.begin()) - 1;
}

CTreeItem* ChildRows::at(int row) const {
    Settle();
    const std::size_t chunk = ChunkOf(row);
    return m_chunks[chunk][std::size_t(row - m_firstRows[chunk])];
}

int ChildRows::LowerBound(const CTreeItem* item) const {
    Settle();
    // The first chunk whose last item does not stand before `item`.
    const auto chunk = std::partition_point(
        m_chunks.begin(), m_chunks.end(),
        [&](const std::vector<CTreeItem*>& c) { return m_less(c.back(), item); });
    if (chunk == m_chunks.end())
        return m_size;
    const auto at = std::lower_bound(chunk->begin(), chunk->end(), item, m_less);
    return m_firstRows[std::size_t(chunk - m_chunks.begin())] + int(at - chunk->begin());
}

int ChildRows::RowOf(const CTreeItem* item) const {
    Settle();
    // A few rows (the groups at the top) are looked through faster than
    // compared, which may need the collation of a label that just changed.
    if (m_size > kLookThrough) {
        const int row = LowerBound(item);
        if (row < m_size && at(row) == item)
            return row;
    }
    int index = 0;
    for (const CTreeItem* child : *this) {
        if (child == item)
            return index;
        ++index;
    }
    return -1;
}

void ChildRows::Insert(int row, CTreeItem* item) {
    Settle();
    if (m_chunks.empty()) {
        m_chunks.emplace_back().push_back(item);
        m_firstRows.push_back(0);
        m_size = 1;
        return;
    }
    // A row past the end goes to the last chunk.
    const std::size_t chunk = row >= m_size ? m_chunks.size() - 1 : ChunkOf(row);
    std::vector<CTreeItem*>& rows = m_chunks[chunk];
    rows.insert(rows.begin() + (row - m_firstRows[chunk]), item);
    ++m_size;
    if (rows.size() > kChunkMax) {
        std::vector<CTreeItem*> upper(rows.begin() + kChunkMax / 2, rows.end());
        rows.resize(kChunkMax / 2);
        m_chunks.insert(m_chunks.begin() + chunk + 1, std::move(upper));
        m_firstRows.insert(m_firstRows.begin() + chunk + 1, 0);
    }
    Renumber(chunk);
}

void ChildRows::Erase(int row) {
    Settle();
    const std::size_t chunk = ChunkOf(row);
    std::vector<CTreeItem*>& rows = m_chunks[chunk];
    rows.erase(rows.begin() + (row - m_firstRows[chunk]));
    --m_size;
    if (rows.empty()) {
        m_chunks.erase(m_chunks.begin() + chunk);
        m_firstRows.erase(m_firstRows.begin() + chunk);
    }
    Renumber(chunk);
}

void ChildRows::Clear() {
    m_chunks.clear();
    m_firstRows.clear();
    m_size = 0;
    m_unplaced.clear();
}

void ChildRows::Settle() const {
    if (m_unplaced.empty())
        return;
    std::vector<CTreeItem*> unplaced;
    unplaced.swap(m_unplaced);
    ChildRows& self = const_cast<ChildRows&>(*this);
    if (unplaced.size() * kOneByOne < std::size_t(m_size)) {
        for (CTreeItem* item : unplaced)
            self.Insert(LowerBound(item), item);
        return;
    }
    // One sort of the lot is far cheaper than finding each one's place: the
    // comparisons run over one array, not up and down the chunks.
    std::vector<CTreeItem*> items;
    items.reserve(std::size_t(m_size) + unplaced.size());
    for (const std::vector<CTreeItem*>& chunk : m_chunks)
        items.insert(items.end(), chunk.begin(), chunk.end());
    items.insert(items.end(), unplaced.begin(), unplaced.end());
    Sort(items);
    Refill(items);
}

void ChildRows::Sort(std::vector<CTreeItem*>& items) const {
    struct Entry {
        unsigned long long first, second;
        CTreeItem* item;
    };
    std::vector<Entry> entries;
    if (m_heads) {
        entries.reserve(items.size());
        for (CTreeItem* item : items) {
            Entry entry{0, 0, item};
            if (!m_heads(item, entry.first, entry.second)) {
                entries.clear();
                break;
            }
            entries.push_back(entry);
        }
    }
    if (entries.empty()) {
        std::sort(items.begin(), items.end(), m_less);
        return;
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        return m_less(a.item, b.item);
    });
    for (std::size_t i = 0; i < entries.size(); ++i)
        items[i] = entries[i].item;
}

void ChildRows::Refill(const std::vector<CTreeItem*>& items) const {
    // Half full, so that the next inserts split nothing.
    m_chunks.clear();
    m_firstRows.clear();
    for (std::size_t from = 0; from < items.size(); from += kChunkMax / 2) {
        const std::size_t to = std::min(items.size(), from + kChunkMax / 2);
        m_firstRows.push_back(int(from));
        m_chunks.emplace_back(items.begin() + std::ptrdiff_t(from),
                              items.begin() + std::ptrdiff_t(to));
    }
    m_size = int(items.size());
}

void ChildRows::Renumber(std::size_t chunk) {
    int first = chunk == 0 ? 0 : m_firstRows[chunk - 1] + int(m_chunks[chunk - 1].size());
    for (std::size_t c = chunk; c < m_chunks.size(); ++c) {
        m_firstRows[c] = first;
        first += int(m_chunks[c].size());
    }
}

}  // namespace quillon
