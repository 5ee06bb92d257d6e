// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ListItems.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvane {

namespace {

std::size_t HashOf(std::string_view str) { return std::hash<std::string_view>{}(str); }

// An item with what the list keeps about it. Cells lie in chunks of
// neighbouring memory and never move, so items filled in order (a box file
// read the first time) are read back in order by a refresh, without a jump
// through the heap per item.
struct Cell {
    ListItem item;
    std::size_t iHash = 0;
    std::uint32_t iPos = 0;  // 0-based; exact only before the first place a removal shifted
};

// memcmp(a, b, n) == 0 for the short names of a list, without the call:
// a refresh compares every entry of the file with the one before.
bool SameBytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// The cells of items about to be appended, and whether the key index has
// them already.
struct ListItems::Batch {
    std::vector<std::uint32_t> ids;
    bool fIndexed = false;
};

namespace {
constexpr unsigned kChunkBits = 10;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

class Cells {
public:
    Cell& operator[](std::uint32_t id) { return m_chunks[id >> kChunkBits][id & (kChunkSize - 1)]; }
    const Cell& operator[](std::uint32_t id) const {
        return m_chunks[id >> kChunkBits][id & (kChunkSize - 1)];
    }

    std::uint32_t New() {
        if (!m_free.empty()) {
            const std::uint32_t id = m_free.back();
            m_free.pop_back();
            return id;
        }
        if (m_iUsed == m_chunks.size() * kChunkSize)
            m_chunks.push_back(std::make_unique<Cell[]>(kChunkSize));
        return m_iUsed++;
    }

    // One more than the highest cell number given out so far.
    std::uint32_t Used() const { return m_iUsed; }

    void Free(std::uint32_t id) {
        (*this)[id].item = ListItem{};
        m_free.push_back(id);
    }

private:
    std::vector<std::unique_ptr<Cell[]>> m_chunks;
    std::uint32_t m_iUsed = 0;
    std::vector<std::uint32_t> m_free;
};

// The index from key to cell: open addressing with linear probing over a
// flat table of 8-byte slots (part of the hash beside the cell's number), so
// that a lookup compares keys only on a match of the hash and costs one
// probe at one place. Removal shifts the following cluster back, so no
// tombstones build up.
class KeyIndex {
public:
    explicit KeyIndex(const Cells& cells) : m_cells(cells) {}

    std::size_t Size() const { return m_iSize; }

    std::uint32_t Find(std::string_view strKey, std::size_t iHash) const {
        if (m_table.empty()) return kNone;
        const std::uint32_t iTag = TagOf(iHash);
        for (std::size_t i = iHash & m_iMask;; i = (i + 1) & m_iMask) {
            const Slot slot = m_table[i];
            if (slot.idPlus1 == 0) return kNone;
            if (slot.iTag == iTag && m_cells[slot.idPlus1 - 1].item.Key == strKey)
                return slot.idPlus1 - 1;
        }
    }

    // The key of the cell must not be in the index yet.
    void Insert(std::uint32_t id) {
        if ((m_iSize + 1) * 4 > m_table.size() * 3) Grow(m_iSize + 1);
        const std::size_t iHash = m_cells[id].iHash;
        std::size_t i = iHash & m_iMask;
        while (m_table[i].idPlus1) i = (i + 1) & m_iMask;
        m_table[i] = {TagOf(iHash), id + 1};
        ++m_iSize;
    }

    void Erase(std::uint32_t id) {
        std::size_t i = m_cells[id].iHash & m_iMask;
        while (m_table[i].idPlus1 != id + 1) i = (i + 1) & m_iMask;
        // Move back every later member of the cluster whose home is not
        // between the hole and itself.
        for (std::size_t j = (i + 1) & m_iMask; m_table[j].idPlus1; j = (j + 1) & m_iMask) {
            const std::size_t iHome = m_cells[m_table[j].idPlus1 - 1].iHash & m_iMask;
            const bool fStays = i <= j ? (i < iHome && iHome <= j) : (i < iHome || iHome <= j);
            if (fStays) continue;
            m_table[i] = m_table[j];
            i = j;
        }
        m_table[i] = {};
        --m_iSize;
    }

    void Reserve(std::size_t iCount) {
        if (iCount * 4 > m_table.size() * 3) Grow(iCount);
    }

    // Asks for the home slot of a hash to be brought into the cache.
    void Prefetch(std::size_t iHash) const {
        if (!m_table.empty()) __builtin_prefetch(&m_table[iHash & m_iMask]);
    }

private:
    struct Slot {
        std::uint32_t iTag = 0;
        std::uint32_t idPlus1 = 0;  // 0: empty
    };

    static std::uint32_t TagOf(std::size_t iHash) {
        return static_cast<std::uint32_t>(iHash >> 32) | 1u;
    }

    void Grow(std::size_t iCount) {
        std::size_t iCapacity = 16;
        while (iCount * 4 > iCapacity * 3) iCapacity *= 2;
        std::vector<Slot> old(iCapacity);
        old.swap(m_table);
        m_iMask = iCapacity - 1;
        for (const Slot& slot : old) {
            if (!slot.idPlus1) continue;
            std::size_t i = m_cells[slot.idPlus1 - 1].iHash & m_iMask;
            while (m_table[i].idPlus1) i = (i + 1) & m_iMask;
            m_table[i] = slot;
        }
    }

    const Cells& m_cells;
    std::vector<Slot> m_table;
    std::size_t m_iMask = 0;
    std::size_t m_iSize = 0;
};

}  // namespace

// The order of the items is an array of cell numbers with a gap in it:
// removals that walk through the list (from either end) and the runs of
// RemoveTagged only move the gap, so they cost O(n) together rather than
// O(n) each. A cell's position is renumbered only when asked for after a
// removal moved it.
struct ListItems::Impl {
    mutable Cells cells;  // mutable for the renumbering of positions
    KeyIndex byKey{cells};
    std::vector<std::uint32_t> order;
    std::size_t iGapBegin = 0;  // order[iGapBegin, iGapEnd) holds nothing
    std::size_t iGapEnd = 0;
    mutable std::size_t iExactBelow = 0;   // cells' iPos below this are exact
    mutable std::size_t iNextGuess = 0;    // 0-based; only ever a guess
    mutable std::size_t iResumeGuess = 0;  // where the run left before a jump
    std::uint64_t iVersion = 0;            // counts the changes
    std::vector<int> iconCounts;           // by icon: how many listed items show it

    // The entries of the last finished reconciliation in file order, each
    // with its cell and icon and where its name lies in walkNames: what a
    // refresh compares the next file with, without a visit to the cells.
    // Valid while no other change came after it.
    struct WalkEntry {
        std::uint32_t iOffset = 0;
        std::uint32_t iLength = 0;
        std::uint32_t id = kNone;
        int iIcon = 0;
    };
    struct Walk {
        std::vector<WalkEntry> entries;
        std::uint64_t iVersion = std::numeric_limits<std::uint64_t>::max();
        void Clear() {
            entries.clear();
            iVersion = std::numeric_limits<std::uint64_t>::max();
        }
    };
    Walk walk;
    Walk spareWalk;  // the one before, for its memory
    // The names of the walks side by side. A name met again keeps its
    // place, so a refresh appends only the names new since the last one;
    // the names no walk holds any more are dropped once they fill half.
    std::string walkNames;
    // By cell: its place in walk.entries, made when first needed after the
    // walk changed (a name found away from where the file had it).
    std::vector<std::uint32_t> walkRank;
    bool fWalkRankMade = false;

    std::uint32_t WalkRankOf(std::uint32_t id) {
        if (!fWalkRankMade) {
            walkRank.assign(cells.Used(), kNone);
            for (std::size_t r = 0; r < walk.entries.size(); ++r)
                walkRank[walk.entries[r].id] = static_cast<std::uint32_t>(r);
            fWalkRankMade = true;
        }
        return id < walkRank.size() ? walkRank[id] : kNone;
    }

    std::size_t Size() const { return order.size() - (iGapEnd - iGapBegin); }
    std::uint32_t IdAt(std::size_t iIndex) const {
        return order[iIndex < iGapBegin ? iIndex : iIndex + (iGapEnd - iGapBegin)];
    }
    Cell& At(std::size_t iIndex) { return cells[IdAt(iIndex)]; }
    const Cell& At(std::size_t iIndex) const { return cells[IdAt(iIndex)]; }

    // Positions shift from iIndex on.
    void Shifted(std::size_t iIndex) { iExactBelow = std::min(iExactBelow, iIndex); }

    std::size_t IndexOf(std::uint32_t id) const {
        const Cell& cell = cells[id];
        if (cell.iPos < iExactBelow) return cell.iPos;
        const std::size_t iSize = Size();
        for (std::size_t i = iExactBelow; i < iSize; ++i)
            cells[IdAt(i)].iPos = static_cast<std::uint32_t>(i);
        iExactBelow = iSize;
        return cell.iPos;
    }

    // A refresh looks the names up in file order, which is nearly always the
    // list's own order: the item after the one found last is tried before
    // the index, which saves the hashing and a probe at a random place.
    // A name that moved elsewhere (re-listed at the end, say) sends the
    // guess there; the place the run left is tried next, so one moved name
    // costs one probe, not two.
    std::uint32_t FindKey(std::string_view strKey, std::size_t* piIndex) const {
        const std::size_t iSize = Size();
        if (iNextGuess < iSize) {
            const std::uint32_t id = IdAt(iNextGuess);
            if (cells[id].item.Key == strKey) {
                *piIndex = iNextGuess++;
                return id;
            }
        }
        if (iResumeGuess < iSize && iResumeGuess != iNextGuess) {
            const std::uint32_t id = IdAt(iResumeGuess);
            if (cells[id].item.Key == strKey) {
                *piIndex = iResumeGuess;
                iNextGuess = iResumeGuess + 1;
                return id;
            }
        }
        // An empty list (a first read) has nothing to hash the name for.
        if (byKey.Size() == 0) return kNone;
        const std::uint32_t id = byKey.Find(strKey, HashOf(strKey));
        if (id != kNone) {
            if (iNextGuess < iSize) iResumeGuess = iNextGuess;
            *piIndex = IndexOf(id);
            iNextGuess = *piIndex + 1;
        }
        return id;
    }

    // Moves the gap so that it starts before the item at 0-based iIndex.
    void MoveGap(std::size_t iIndex) {
        if (iGapBegin == iGapEnd) {  // an empty gap moves for free
            iGapBegin = iGapEnd = iIndex;
            return;
        }
        if (iGapBegin > iIndex) {
            const std::size_t n = iGapBegin - iIndex;
            std::copy_backward(order.begin() + static_cast<std::ptrdiff_t>(iIndex),
                               order.begin() + static_cast<std::ptrdiff_t>(iGapBegin),
                               order.begin() + static_cast<std::ptrdiff_t>(iGapEnd));
            iGapBegin -= n;
            iGapEnd -= n;
        } else if (iGapBegin < iIndex) {
            const std::size_t n = iIndex - iGapBegin;
            std::copy(order.begin() + static_cast<std::ptrdiff_t>(iGapEnd),
                      order.begin() + static_cast<std::ptrdiff_t>(iGapEnd + n),
                      order.begin() + static_cast<std::ptrdiff_t>(iGapBegin));
            iGapBegin += n;
            iGapEnd += n;
        }
    }

    // Gap to the end and dropped, ready for appending.
    void CloseGapAtEnd() {
        MoveGap(Size());
        order.resize(iGapBegin);
        iGapEnd = iGapBegin;
    }

    // A cell for a new key, not listed yet.
    std::uint32_t NewCell(ListItem&& item, std::size_t iHash) {
        const std::uint32_t id = cells.New();
        Cell& cell = cells[id];
        cell.item = std::move(item);
        cell.iHash = iHash;
        return id;
    }

    // Lists a new cell at the end; the gap must be closed.
    void Counted(int iIcon, int iBy) {
        if (iIcon < 0) return;
        const std::size_t i = static_cast<std::size_t>(iIcon);
        if (i >= iconCounts.size()) iconCounts.resize(i + 1);
        iconCounts[i] += iBy;
    }

    void PushBack(std::uint32_t id, bool fIndexed = false) {
        Counted(cells[id].item.Icon, 1);
        cells[id].iPos = static_cast<std::uint32_t>(order.size());
        order.push_back(id);
        iGapBegin = iGapEnd = order.size();
        if (iExactBelow + 1 == order.size()) iExactBelow = order.size();
        if (!fIndexed) byKey.Insert(id);
    }

    void Drop(std::uint32_t id) {
        Counted(cells[id].item.Icon, -1);
        byKey.Erase(id);
        cells.Free(id);
    }

    // Removes the items at 0-based [iFirst, iLast].
    void Erase(std::size_t iFirst, std::size_t iLast) {
        MoveGap(iLast + 1);
        for (std::size_t i = iFirst; i <= iLast; ++i) Drop(order[i]);
        iGapBegin = iFirst;
        Shifted(iFirst);
    }

    // The cell of an item of this list, or kNone.
    std::uint32_t Find(const ListItem* pItem, std::size_t* piIndex) const {
        if (!pItem) return kNone;
        const std::uint32_t id = FindKey(pItem->Key, piIndex);
        return id != kNone && &cells[id].item == pItem ? id : kNone;
    }

    // Cells for the n items whose keys are neither listed nor repeated
    // within the batch (the first one counts); nothing is listed yet.
    // keyAt(i) is the key of the i-th, take(i, item) fills a cell's item
    // with it. pIds, when given, gets each item's cell (kNone for one left
    // out).
    template <typename KeyAt, typename Take>
    Batch FreshOf(std::size_t n, KeyAt keyAt, Take take, std::vector<std::uint32_t>* pIds) {
        Batch batch;
        batch.ids.reserve(n);
        if (pIds) pIds->assign(n, kNone);
        // Into an empty list (a first read) the index itself finds the
        // repeats: one index made instead of two. The new keys are then
        // found in it before they are listed, which only the observer told
        // of the insertion could see.
        batch.fIndexed = byKey.Size() == 0;
        KeyIndex own(cells);
        KeyIndex& seen = batch.fIndexed ? byKey : own;
        seen.Reserve(n);
        // The hashes first, so that each key's slot is fetched into the
        // cache a few keys ahead: a large batch's probes land anywhere in
        // an index larger than the cache, and would each wait for memory.
        constexpr std::size_t kAhead = 16;
        std::vector<std::size_t> hashes(n);
        for (std::size_t i = 0; i < n; ++i) hashes[i] = HashOf(keyAt(i));
        for (std::size_t i = 0; i < std::min(n, kAhead); ++i) seen.Prefetch(hashes[i]);
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                seen.Prefetch(hashes[i + kAhead]);
                if (!batch.fIndexed) byKey.Prefetch(hashes[i + kAhead]);
            }
            const std::string_view strKey = keyAt(i);
            const std::size_t iHash = hashes[i];
            if ((!batch.fIndexed && byKey.Find(strKey, iHash) != kNone) ||
                seen.Find(strKey, iHash) != kNone)
                continue;
            const std::uint32_t id = cells.New();
            Cell& cell = cells[id];
            take(i, cell.item);
            cell.iHash = iHash;
            seen.Insert(id);
            batch.ids.push_back(id);
            if (pIds) (*pIds)[i] = id;
        }
        return batch;
    }

    Batch Fresh(std::vector<ListItem>& items) {
        return FreshOf(
            items.size(), [&](std::size_t i) { return std::string_view(items[i].Key); },
            [&](std::size_t i, ListItem& item) { item = std::move(items[i]); }, nullptr);
    }

    void PushAll(const Batch& fresh) {
        CloseGapAtEnd();
        order.reserve(order.size() + fresh.ids.size());
        if (!fresh.fIndexed) byKey.Reserve(byKey.Size() + fresh.ids.size());
        for (std::uint32_t id : fresh.ids) PushBack(id, fresh.fIndexed);
    }
};

ListItems::ListItems() : m_impl(std::make_unique<Impl>()) {}
ListItems::~ListItems() = default;

int ListItems::Count() const { return static_cast<int>(m_impl->Size()); }

int ListItems::CountWithIcon(int iIcon) const {
    const std::vector<int>& counts = m_impl->iconCounts;
    return iIcon >= 0 && static_cast<std::size_t>(iIcon) < counts.size()
               ? counts[static_cast<std::size_t>(iIcon)]
               : 0;
}

std::uint64_t ListItems::Version() const { return m_impl->iVersion; }

ListItem* ListItems::Item(int iPos) {
    if (iPos < 1 || iPos > Count()) return nullptr;
    return &m_impl->At(static_cast<std::size_t>(iPos - 1)).item;
}

const ListItem* ListItems::Item(int iPos) const {
    if (iPos < 1 || iPos > Count()) return nullptr;
    return &m_impl->At(static_cast<std::size_t>(iPos - 1)).item;
}

// Without the position, so never a renumbering after a removal.
ListItem* ListItems::Item(std::string_view strKey) {
    const std::uint32_t id = m_impl->byKey.Find(strKey, HashOf(strKey));
    return id != kNone ? &m_impl->cells[id].item : nullptr;
}

const ListItem* ListItems::Item(std::string_view strKey) const {
    const std::uint32_t id = m_impl->byKey.Find(strKey, HashOf(strKey));
    return id != kNone ? &m_impl->cells[id].item : nullptr;
}

ListItem* ListItems::Item(std::string_view strKey, int* piPos) {
    std::size_t iIndex = 0;
    const std::uint32_t id = m_impl->FindKey(strKey, &iIndex);
    *piPos = id != kNone ? static_cast<int>(iIndex) + 1 : 0;
    return id != kNone ? &m_impl->cells[id].item : nullptr;
}

const ListItem* ListItems::Item(std::string_view strKey, int* piPos) const {
    std::size_t iIndex = 0;
    const std::uint32_t id = m_impl->FindKey(strKey, &iIndex);
    *piPos = id != kNone ? static_cast<int>(iIndex) + 1 : 0;
    return id != kNone ? &m_impl->cells[id].item : nullptr;
}

int ListItems::PositionOf(const ListItem* pItem) const {
    std::size_t iIndex = 0;
    return m_impl->Find(pItem, &iIndex) != kNone ? static_cast<int>(iIndex) + 1 : 0;
}

ListItem* ListItems::Add(const std::string& strKey, const std::string& strText, int iIcon) {
    const std::size_t iHash = HashOf(strKey);
    if (m_impl->byKey.Find(strKey, iHash) != kNone) return nullptr;
    ++m_impl->iVersion;
    const std::uint32_t id = m_impl->NewCell(ListItem{strKey, strText, iIcon, ""}, iHash);
    const int iPos = Count() + 1;
    if (m_pObserver) m_pObserver->ItemsAboutToBeInserted(iPos, iPos);
    m_impl->CloseGapAtEnd();
    m_impl->PushBack(id);
    if (m_pObserver) m_pObserver->ItemsInserted();
    return &m_impl->cells[id].item;
}

void ListItems::Append(std::vector<ListItem> items) {
    AppendFresh([&] { return m_impl->Fresh(items); });
}

void ListItems::AppendFresh(const FreshCells& makeFresh) {
    // Taken keys and repeats are left out before announcing, so the list
    // stays as it was for the observer until then.
    const Batch fresh = makeFresh();
    if (fresh.ids.empty()) return;
    ++m_impl->iVersion;
    const int iFirst = Count() + 1;
    if (m_pObserver)
        m_pObserver->ItemsAboutToBeInserted(iFirst,
                                            iFirst + static_cast<int>(fresh.ids.size()) - 1);
    m_impl->PushAll(fresh);
    if (m_pObserver) m_pObserver->ItemsInserted();
}

void ListItems::Update(const std::vector<bool>& fRemove, std::vector<ListItem> added) {
    Rearrange(fRemove, [&] { return m_impl->Fresh(added); });
}

void ListItems::Rearrange(const std::vector<bool>& fRemove, const FreshCells& makeFresh) {
    const std::size_t iSize = m_impl->Size();
    const std::size_t iFlags = std::min(iSize, fRemove.size());
    const auto itFirst =
        std::find(fRemove.begin(), fRemove.begin() + static_cast<std::ptrdiff_t>(iFlags), true);
    if (itFirst == fRemove.begin() + static_cast<std::ptrdiff_t>(iFlags)) {
        AppendFresh(makeFresh);
        return;
    }
    ++m_impl->iVersion;
    if (m_pObserver) m_pObserver->ItemsAboutToBeRearranged();
    // One pass over the order: the kept cell numbers move up over the
    // removed ones.
    Impl& impl = *m_impl;
    impl.CloseGapAtEnd();
    const std::size_t iFirst = static_cast<std::size_t>(itFirst - fRemove.begin());
    std::vector<int> newPositions;
    if (m_pObserver) {
        newPositions.resize(iSize);
        for (std::size_t i = 0; i < iFirst; ++i) newPositions[i] = static_cast<int>(i) + 1;
    }
    std::size_t iKept = iFirst;
    for (std::size_t i = iFirst; i < iSize; ++i) {
        const std::uint32_t id = impl.order[i];
        if (i < iFlags && fRemove[i]) {
            impl.Drop(id);
            continue;
        }
        if (m_pObserver) newPositions[i] = static_cast<int>(iKept) + 1;
        impl.order[iKept++] = id;
    }
    impl.order.resize(iKept);
    impl.iGapBegin = impl.iGapEnd = iKept;
    impl.Shifted(iFirst);
    impl.PushAll(makeFresh());
    if (m_pObserver) m_pObserver->ItemsRearranged(newPositions);
}

void ListItems::Remove(int iPos) {
    if (iPos < 1 || iPos > Count()) return;
    ++m_impl->iVersion;
    if (m_pObserver) m_pObserver->ItemsAboutToBeRemoved(iPos, iPos);
    m_impl->Erase(static_cast<std::size_t>(iPos - 1), static_cast<std::size_t>(iPos - 1));
    if (m_pObserver) m_pObserver->ItemsRemoved();
}

void ListItems::RemoveTagged(const std::string& strTag) {
    // Runs of neighbouring tagged items, found first.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const std::size_t iSize = m_impl->Size();
    for (std::size_t i = 0; i < iSize; ++i) {
        if (m_impl->At(i).item.Tag != strTag) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    RemoveRuns(runs);
}

void ListItems::RemoveFlagged(const std::vector<bool>& fRemove) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const std::size_t iSize = std::min(m_impl->Size(), fRemove.size());
    for (std::size_t i = 0; i < iSize; ++i) {
        if (!fRemove[i]) continue;
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    RemoveRuns(runs);
}

// From the back, so that the positions of the earlier runs stay valid.
void ListItems::RemoveRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
    if (!runs.empty()) ++m_impl->iVersion;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (m_pObserver)
            m_pObserver->ItemsAboutToBeRemoved(static_cast<int>(it->first) + 1,
                                               static_cast<int>(it->second) + 1);
        m_impl->Erase(it->first, it->second);
        if (m_pObserver) m_pObserver->ItemsRemoved();
    }
}

void ListItems::SetIcon(ListItem* pItem, int iIcon) {
    if (!pItem) return;
    ++m_impl->iVersion;
    m_impl->Counted(pItem->Icon, -1);
    m_impl->Counted(iIcon, 1);
    pItem->Icon = iIcon;
    const int iPos = PositionOf(pItem);
    if (iPos > 0 && m_pObserver) m_pObserver->ItemChanged(iPos);
}

void ListItems::SetIconAt(int iPos, int iIcon) {
    ListItem* pItem = Item(iPos);
    if (!pItem) return;
    ++m_impl->iVersion;
    m_impl->Counted(pItem->Icon, -1);
    m_impl->Counted(iIcon, 1);
    pItem->Icon = iIcon;
    if (m_pObserver) m_pObserver->ItemChanged(iPos);
}

struct ListItems::Reconciliation::State {
    bool fWalkValid = false;           // the list is as the last reconciliation left it
    std::size_t iGuess = 0;            // the next place in that one's entries
    std::vector<std::uint8_t> met;     // by cell
    Impl::Walk next;                   // this file's entries, becoming the list's walk
    std::vector<std::size_t> pending;  // places in next of the names not listed
    std::vector<std::pair<std::uint32_t, int>> icons;  // cell, icon
    std::vector<std::uint32_t> unmarked;               // cells
    std::size_t iLive = 0;                             // bytes of the names in next
};

ListItems::Reconciliation::Reconciliation(ListItems& list)
    : m_list(list), m_state(std::make_unique<State>()) {
    Impl& impl = *list.m_impl;
    State& st = *m_state;
    st.fWalkValid = impl.walk.iVersion == impl.iVersion;
    st.met.assign(impl.cells.Used(), 0);
    st.next = std::move(impl.spareWalk);
    st.next.Clear();
    st.next.entries.reserve(impl.walk.entries.size());
}

ListItems::Reconciliation::~Reconciliation() = default;

void ListItems::Reconciliation::Meet(std::string_view strName, int iIcon) {
    Impl& impl = *m_list.m_impl;
    State& st = *m_state;
    std::uint32_t id = kNone;
    bool fInWalk = false;
    int iListedIcon = 0;
    std::uint32_t iOffset = kNone;  // where the name lies in walkNames, if it does
    if (st.fWalkValid) {
        // The last file's next entry, else the index; a name found there
        // moves the guess to the place after its own in the last file.
        const std::vector<Impl::WalkEntry>& entries = impl.walk.entries;
        if (st.iGuess < entries.size()) {
            const Impl::WalkEntry& entry = entries[st.iGuess];
            if (entry.iLength == strName.size() &&
                SameBytes(impl.walkNames.data() + entry.iOffset, strName.data(), strName.size())) {
                // The usual entry: listed, in its place, its name kept.
                ++st.iGuess;
                if (st.met[entry.id]) return;  // a name given twice: the first counts
                st.met[entry.id] = 1;
                if (entry.iIcon != iIcon) st.icons.emplace_back(entry.id, iIcon);
                st.next.entries.push_back({entry.iOffset, entry.iLength, entry.id, iIcon});
                st.iLive += entry.iLength;
                return;
            }
        }
        // A name replaced in place leaves the next one a step or two ahead
        // in the last file: looked for there before the index.
        constexpr std::size_t kLookAhead = 8;
        std::uint32_t iRank = kNone;
        const std::size_t iEnd = std::min(entries.size(), st.iGuess + kLookAhead);
        for (std::size_t j = st.iGuess + 1; j < iEnd; ++j) {
            if (entries[j].iLength == strName.size() &&
                SameBytes(impl.walkNames.data() + entries[j].iOffset, strName.data(),
                          strName.size())) {
                iRank = static_cast<std::uint32_t>(j);
                id = entries[j].id;
                break;
            }
        }
        if (iRank == kNone) {
            id = impl.byKey.Find(strName, HashOf(strName));
            if (id != kNone) iRank = impl.WalkRankOf(id);
        }
        if (id != kNone && iRank < entries.size() && entries[iRank].id == id) {
            iListedIcon = entries[iRank].iIcon;
            iOffset = entries[iRank].iOffset;
            fInWalk = true;
            st.iGuess = iRank + 1;
        }
    } else {
        std::size_t iIndex = 0;
        id = impl.FindKey(strName, &iIndex);
    }
    if (id != kNone) {
        if (st.met[id]) return;  // a name given twice: the first counts
        st.met[id] = 1;
        // Every item of the last reconciliation was marked by it.
        if (!fInWalk) {
            const ListItem& item = impl.cells[id].item;
            if (item.Tag != "C") st.unmarked.push_back(id);
            iListedIcon = item.Icon;
        }
        if (iListedIcon != iIcon) st.icons.emplace_back(id, iIcon);
    } else {
        // Made an item at the end, from the name kept for the walk.
        st.pending.push_back(st.next.entries.size());
    }
    if (iOffset == kNone) {
        iOffset = static_cast<std::uint32_t>(impl.walkNames.size());
        impl.walkNames.append(strName);
    }
    st.next.entries.push_back({iOffset, static_cast<std::uint32_t>(strName.size()), id, iIcon});
    st.iLive += strName.size();
}

void ListItems::Reconciliation::Finish(ListChanges* pChanges) {
    Impl& impl = *m_list.m_impl;
    State& st = *m_state;
    if (pChanges) pChanges->iVersionBefore = impl.iVersion;
    // Icons first, at the places the items have before the change.
    for (const auto& [id, iIcon] : st.icons) {
        const ListItem& item = impl.cells[id].item;
        if (pChanges && item.Icon == kIconOpened && iIcon == kIconNew)
            pChanges->renewed.push_back(item.Key);
        if (pChanges && item.Icon == kIconNew && iIcon == kIconOpened)
            pChanges->opened.push_back(item.Key);
        m_list.SetIconAt(static_cast<int>(impl.IndexOf(id)) + 1, iIcon);
    }
    const std::string strMark = "C";
    for (std::uint32_t id : st.unmarked) impl.cells[id].item.Tag = strMark;
    const std::size_t iSize = impl.Size();
    std::vector<bool> fRemove(iSize);
    for (std::size_t i = 0; i < iSize; ++i) {
        fRemove[i] = !st.met[impl.IdAt(i)];
        if (pChanges && fRemove[i]) pChanges->removed.push_back(impl.cells[impl.IdAt(i)].item.Key);
    }
    // The new items' cells are made from the names side by side, with no
    // item of their own on the way.
    std::vector<std::uint32_t> ids;
    const std::vector<Impl::WalkEntry>& met = st.next.entries;
    m_list.Rearrange(fRemove, [&] {
        const auto nameAt = [&](std::size_t k) {
            const Impl::WalkEntry& entry = met[st.pending[k]];
            return std::string_view(impl.walkNames).substr(entry.iOffset, entry.iLength);
        };
        return impl.FreshOf(
            st.pending.size(), nameAt,
            [&](std::size_t k, ListItem& item) {
                item.Key = nameAt(k);
                item.Icon = met[st.pending[k]].iIcon;
                item.Tag = strMark;
            },
            &ids);
    });
    if (pChanges) {
        // What was appended: a new name the file gives twice, once. Into an
        // empty list, that is the whole list.
        if (iSize == 0 && impl.Size() > 0) {
            pChanges->fFromEmpty = true;
        } else {
            pChanges->added.reserve(pChanges->added.size() + ids.size());
            for (const std::uint32_t id : ids)
                if (id != kNone) pChanges->added.push_back(impl.cells[id].item.Key);
        }
        pChanges->iVersionAfter = impl.iVersion;
    }

    // This file's entries with their cells are what the next refresh meets
    // first; a repeated new name was left out.
    std::vector<Impl::WalkEntry>& entries = st.next.entries;
    for (std::size_t k = 0; k < st.pending.size(); ++k) entries[st.pending[k]].id = ids[k];
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const Impl::WalkEntry& e) { return e.id == kNone; }),
                  entries.end());
    st.next.iVersion = impl.iVersion;
    impl.spareWalk = std::move(impl.walk);
    impl.walk = std::move(st.next);
    impl.fWalkRankMade = false;
    // The names of the new walk alone, once the others take as much room.
    if (impl.walkNames.size() > 2 * st.iLive + 4096) {
        std::string strNames;
        strNames.reserve(st.iLive);
        for (Impl::WalkEntry& entry : impl.walk.entries) {
            const std::uint32_t iOffset = static_cast<std::uint32_t>(strNames.size());
            strNames.append(impl.walkNames, entry.iOffset, entry.iLength);
            entry.iOffset = iOffset;
        }
        impl.walkNames = std::move(strNames);
    }
}

ListChanges AllAdded(const ListItems& list) {
    ListChanges changes;
    const int n = list.Count();
    changes.added.reserve(static_cast<std::size_t>(n));
    for (int iPos = 1; iPos <= n; ++iPos) changes.added.push_back(list.Item(iPos)->Key);
    return changes;
}

}  // namespace parvane
