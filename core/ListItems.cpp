#include "ListItems.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvane {

// The items lie in a gap buffer of slots: removals that walk through the
// list (from either end) and the runs of RemoveTagged only move the gap, so
// they cost O(n) together rather than O(n) each. Every entry knows its slot,
// which keeps PositionOf exact and O(1).
struct Entry {
    ListItem item;
    std::size_t iSlot = 0;
    std::size_t iHash = 0;
};

namespace {

std::size_t HashOf(std::string_view str) { return std::hash<std::string_view>{}(str); }

// The index from key to entry: open addressing with linear probing over a
// flat table that keeps each key's hash beside its entry, so a lookup
// compares keys only on a full hash match and a refresh of a large box costs
// one table probe per name instead of a walk through bucket nodes. Removal
// shifts the following cluster back, so no tombstones build up.
class KeyIndex {
public:
    std::size_t Size() const { return m_iSize; }

    Entry* Find(std::string_view strKey, std::size_t iHash) const {
        if (m_table.empty()) return nullptr;
        for (std::size_t i = iHash & m_iMask;; i = (i + 1) & m_iMask) {
            const Slot& slot = m_table[i];
            if (!slot.pEntry) return nullptr;
            if (slot.iHash == iHash && slot.pEntry->item.Key == strKey) return slot.pEntry;
        }
    }

    // The entry must not be in the index yet (its key is new).
    void Insert(Entry* pEntry) {
        if ((m_iSize + 1) * 4 > m_table.size() * 3) Grow(m_iSize + 1);
        std::size_t i = pEntry->iHash & m_iMask;
        while (m_table[i].pEntry) i = (i + 1) & m_iMask;
        m_table[i] = {pEntry->iHash, pEntry};
        ++m_iSize;
    }

    void Erase(const Entry* pEntry) {
        std::size_t i = pEntry->iHash & m_iMask;
        while (m_table[i].pEntry != pEntry) i = (i + 1) & m_iMask;
        // Move back every later member of the cluster whose home is not
        // between the hole and itself.
        for (std::size_t j = (i + 1) & m_iMask; m_table[j].pEntry; j = (j + 1) & m_iMask) {
            const std::size_t iHome = m_table[j].iHash & m_iMask;
            const bool fStays = i <= j ? (i < iHome && iHome <= j) : (i < iHome || iHome <= j);
            if (fStays) continue;
            m_table[i] = m_table[j];
            i = j;
        }
        m_table[i] = {};
        --m_iSize;
    }

    // Room for iCount keys without growing.
    void Reserve(std::size_t iCount) {
        if (iCount * 4 > m_table.size() * 3) Grow(iCount);
    }

    void Clear() {
        m_table.clear();
        m_iMask = 0;
        m_iSize = 0;
    }

    template <typename F>
    void ForEach(F f) const {
        for (const Slot& slot : m_table) {
            if (slot.pEntry) f(slot.pEntry);
        }
    }

private:
    struct Slot {
        std::size_t iHash = 0;
        Entry* pEntry = nullptr;
    };

    void Grow(std::size_t iCount) {
        std::size_t iCapacity = 16;
        while (iCount * 4 > iCapacity * 3) iCapacity *= 2;
        std::vector<Slot> old(iCapacity);
        old.swap(m_table);
        m_iMask = iCapacity - 1;
        for (const Slot& slot : old) {
            if (!slot.pEntry) continue;
            std::size_t i = slot.iHash & m_iMask;
            while (m_table[i].pEntry) i = (i + 1) & m_iMask;
            m_table[i] = slot;
        }
    }

    std::vector<Slot> m_table;
    std::size_t m_iMask = 0;
    std::size_t m_iSize = 0;
};

}  // namespace

struct ListItems::Impl {
    std::vector<Entry*> slots;
    std::size_t iGapBegin = 0;  // slots [iGapBegin, iGapEnd) hold nothing
    std::size_t iGapEnd = 0;
    KeyIndex byKey;  // owns the entries
    mutable std::size_t iNextGuess = 0;  // 0-based; only ever a guess
    mutable std::size_t iResumeGuess = 0;  // where the run left before a jump

    ~Impl() {
        byKey.ForEach([](Entry* pEntry) { delete pEntry; });
    }

    std::size_t Size() const { return slots.size() - (iGapEnd - iGapBegin); }
    std::size_t SlotOf(std::size_t iIndex) const {
        return iIndex < iGapBegin ? iIndex : iIndex + (iGapEnd - iGapBegin);
    }
    Entry* At(std::size_t iIndex) const { return slots[SlotOf(iIndex)]; }
    std::size_t IndexOf(const Entry* pEntry) const {
        return pEntry->iSlot < iGapBegin ? pEntry->iSlot : pEntry->iSlot - (iGapEnd - iGapBegin);
    }

    // A refresh looks the names up in file order, which is nearly always the
    // list's own order: the item after the one found last is tried before
    // the index, which saves the hashing and a probe at a random place.
    // A name that moved elsewhere (re-listed at the end, say) sends the
    // guess there; the place the run left is tried next, so one moved name
    // costs one probe, not two.
    Entry* FindKey(std::string_view strKey) const {
        const std::size_t iSize = Size();
        if (iNextGuess < iSize) {
            Entry* pEntry = At(iNextGuess);
            if (pEntry->item.Key == strKey) {
                ++iNextGuess;
                return pEntry;
            }
        }
        if (iResumeGuess < iSize && iResumeGuess != iNextGuess) {
            Entry* pEntry = At(iResumeGuess);
            if (pEntry->item.Key == strKey) {
                iNextGuess = iResumeGuess + 1;
                return pEntry;
            }
        }
        Entry* pEntry = byKey.Find(strKey, HashOf(strKey));
        if (pEntry) {
            if (iNextGuess < iSize) iResumeGuess = iNextGuess;
            iNextGuess = IndexOf(pEntry) + 1;
        }
        return pEntry;
    }

    void Place(std::size_t iSlot, Entry* pEntry) {
        slots[iSlot] = pEntry;
        pEntry->iSlot = iSlot;
    }

    // Moves the gap so that it starts before the item at 0-based iIndex.
    void MoveGap(std::size_t iIndex) {
        if (iGapBegin == iGapEnd) {  // an empty gap moves for free
            iGapBegin = iGapEnd = iIndex;
            return;
        }
        while (iGapBegin > iIndex) {
            --iGapBegin;
            --iGapEnd;
            Place(iGapEnd, slots[iGapBegin]);
            slots[iGapBegin] = nullptr;
        }
        while (iGapBegin < iIndex) {
            Place(iGapBegin, slots[iGapEnd]);
            slots[iGapEnd] = nullptr;
            ++iGapBegin;
            ++iGapEnd;
        }
    }

    // Gap to the end and dropped, ready for appending.
    void CloseGapAtEnd() {
        MoveGap(Size());
        slots.resize(iGapBegin);
        iGapEnd = iGapBegin;
    }

    // Takes ownership; the key must be new and its hash set.
    void PushBack(Entry* pEntry) {
        slots.push_back(pEntry);
        pEntry->iSlot = slots.size() - 1;
        iGapBegin = iGapEnd = slots.size();
        byKey.Insert(pEntry);
    }

    // Removes the items at 0-based [iFirst, iLast].
    void Erase(std::size_t iFirst, std::size_t iLast) {
        MoveGap(iLast + 1);
        for (std::size_t i = iFirst; i <= iLast; ++i) {
            Entry* pEntry = slots[i];
            slots[i] = nullptr;
            byKey.Erase(pEntry);
            delete pEntry;
        }
        iGapBegin = iFirst;
    }

    Entry* Find(const ListItem* pItem) const {
        if (!pItem) return nullptr;
        Entry* pEntry = FindKey(pItem->Key);
        return pEntry && &pEntry->item == pItem ? pEntry : nullptr;
    }
};

ListItems::ListItems() : m_impl(std::make_unique<Impl>()) {}
ListItems::~ListItems() = default;

int ListItems::Count() const { return static_cast<int>(m_impl->Size()); }

ListItem* ListItems::Item(int iPos) {
    if (iPos < 1 || iPos > Count()) return nullptr;
    return &m_impl->At(static_cast<std::size_t>(iPos - 1))->item;
}

const ListItem* ListItems::Item(int iPos) const {
    if (iPos < 1 || iPos > Count()) return nullptr;
    return &m_impl->At(static_cast<std::size_t>(iPos - 1))->item;
}

ListItem* ListItems::Item(std::string_view strKey) {
    Entry* pEntry = m_impl->FindKey(strKey);
    return pEntry ? &pEntry->item : nullptr;
}

const ListItem* ListItems::Item(std::string_view strKey) const {
    const Entry* pEntry = m_impl->FindKey(strKey);
    return pEntry ? &pEntry->item : nullptr;
}

ListItem* ListItems::Item(std::string_view strKey, int* piPos) {
    Entry* pEntry = m_impl->FindKey(strKey);
    *piPos = pEntry ? static_cast<int>(m_impl->IndexOf(pEntry)) + 1 : 0;
    return pEntry ? &pEntry->item : nullptr;
}

int ListItems::PositionOf(const ListItem* pItem) const {
    const Entry* pEntry = m_impl->Find(pItem);
    return pEntry ? static_cast<int>(m_impl->IndexOf(pEntry)) + 1 : 0;
}

ListItem* ListItems::Add(const std::string& strKey, const std::string& strText, int iIcon) {
    const std::size_t iHash = HashOf(strKey);
    if (m_impl->byKey.Find(strKey, iHash)) return nullptr;
    auto pEntry = std::make_unique<Entry>();
    pEntry->item.Key = strKey;
    pEntry->item.Text = strText;
    pEntry->item.Icon = iIcon;
    pEntry->iHash = iHash;
    ListItem* pItem = &pEntry->item;
    const int iPos = Count() + 1;
    if (m_pObserver) m_pObserver->ItemsAboutToBeInserted(iPos, iPos);
    m_impl->CloseGapAtEnd();
    m_impl->PushBack(pEntry.release());
    if (m_pObserver) m_pObserver->ItemsInserted();
    return pItem;
}

void ListItems::Append(std::vector<ListItem> items) {
    // Leave out taken keys and repeats within the batch before announcing;
    // the batch's own keys go into an index of their own until then, so the
    // list stays as it was for the observer.
    std::vector<std::unique_ptr<Entry>> fresh;
    fresh.reserve(items.size());
    KeyIndex batch;
    batch.Reserve(items.size());
    for (ListItem& item : items) {
        const std::size_t iHash = HashOf(item.Key);
        if (m_impl->byKey.Find(item.Key, iHash) || batch.Find(item.Key, iHash)) continue;
        auto pEntry = std::make_unique<Entry>();
        pEntry->item = std::move(item);
        pEntry->iHash = iHash;
        batch.Insert(pEntry.get());
        fresh.push_back(std::move(pEntry));
    }
    batch.Clear();
    if (fresh.empty()) return;
    const int iFirst = Count() + 1;
    if (m_pObserver) m_pObserver->ItemsAboutToBeInserted(iFirst, iFirst + static_cast<int>(fresh.size()) - 1);
    m_impl->CloseGapAtEnd();
    m_impl->slots.reserve(m_impl->slots.size() + fresh.size());
    m_impl->byKey.Reserve(m_impl->byKey.Size() + fresh.size());
    for (auto& pEntry : fresh) m_impl->PushBack(pEntry.release());
    if (m_pObserver) m_pObserver->ItemsInserted();
}

void ListItems::Remove(int iPos) {
    if (iPos < 1 || iPos > Count()) return;
    if (m_pObserver) m_pObserver->ItemsAboutToBeRemoved(iPos, iPos);
    m_impl->Erase(static_cast<std::size_t>(iPos - 1), static_cast<std::size_t>(iPos - 1));
    if (m_pObserver) m_pObserver->ItemsRemoved();
}

void ListItems::RemoveTagged(const std::string& strTag) {
    // Runs of neighbouring tagged items, found first.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const std::size_t iSize = m_impl->Size();
    for (std::size_t i = 0; i < iSize; ++i) {
        if (m_impl->At(i)->item.Tag != strTag) continue;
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
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (m_pObserver) m_pObserver->ItemsAboutToBeRemoved(static_cast<int>(it->first) + 1,
                                                            static_cast<int>(it->second) + 1);
        m_impl->Erase(it->first, it->second);
        if (m_pObserver) m_pObserver->ItemsRemoved();
    }
}

void ListItems::SetIcon(ListItem* pItem, int iIcon) {
    if (!pItem) return;
    pItem->Icon = iIcon;
    const int iPos = PositionOf(pItem);
    if (iPos > 0 && m_pObserver) m_pObserver->ItemChanged(iPos);
}

ListItem* ListItems::SelectedItem() { return Item(m_strSelectedKey); }

}  // namespace parvane
