#include "ListItems.h"

namespace parvane {

// The items lie in a gap buffer of slots: removals that walk through the
// list (from either end) and the runs of RemoveTagged only move the gap, so
// they cost O(n) together rather than O(n) each. Every entry knows its slot,
// which keeps PositionOf exact and O(1).
struct Entry {
    ListItem item;
    std::size_t iSlot = 0;
};

struct ListItems::Impl {
    std::vector<Entry*> slots;
    std::size_t iGapBegin = 0;  // slots [iGapBegin, iGapEnd) hold nothing
    std::size_t iGapEnd = 0;
    std::unordered_map<std::string, std::unique_ptr<Entry>> byKey;

    std::size_t Size() const { return slots.size() - (iGapEnd - iGapBegin); }
    std::size_t SlotOf(std::size_t iIndex) const {
        return iIndex < iGapBegin ? iIndex : iIndex + (iGapEnd - iGapBegin);
    }
    Entry* At(std::size_t iIndex) const { return slots[SlotOf(iIndex)]; }
    std::size_t IndexOf(const Entry* pEntry) const {
        return pEntry->iSlot < iGapBegin ? pEntry->iSlot : pEntry->iSlot - (iGapEnd - iGapBegin);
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

    void PushBack(std::unique_ptr<Entry> pEntry) {
        Entry* pRaw = pEntry.get();
        slots.push_back(pRaw);
        pRaw->iSlot = slots.size() - 1;
        iGapBegin = iGapEnd = slots.size();
        byKey.emplace(pRaw->item.Key, std::move(pEntry));
    }

    // Removes the items at 0-based [iFirst, iLast].
    void Erase(std::size_t iFirst, std::size_t iLast) {
        MoveGap(iLast + 1);
        for (std::size_t i = iFirst; i <= iLast; ++i) {
            Entry* pEntry = slots[i];
            slots[i] = nullptr;
            byKey.erase(byKey.find(pEntry->item.Key));  // frees the entry
        }
        iGapBegin = iFirst;
    }

    Entry* Find(const ListItem* pItem) const {
        if (!pItem) return nullptr;
        auto it = byKey.find(pItem->Key);
        if (it == byKey.end() || &it->second->item != pItem) return nullptr;
        return it->second.get();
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

ListItem* ListItems::Item(const std::string& strKey) {
    auto it = m_impl->byKey.find(strKey);
    return it == m_impl->byKey.end() ? nullptr : &it->second->item;
}

const ListItem* ListItems::Item(const std::string& strKey) const {
    auto it = m_impl->byKey.find(strKey);
    return it == m_impl->byKey.end() ? nullptr : &it->second->item;
}

int ListItems::PositionOf(const ListItem* pItem) const {
    const Entry* pEntry = m_impl->Find(pItem);
    return pEntry ? static_cast<int>(m_impl->IndexOf(pEntry)) + 1 : 0;
}

ListItem* ListItems::Add(const std::string& strKey, const std::string& strText, int iIcon) {
    if (m_impl->byKey.count(strKey)) return nullptr;
    auto pEntry = std::make_unique<Entry>();
    pEntry->item.Key = strKey;
    pEntry->item.Text = strText;
    pEntry->item.Icon = iIcon;
    ListItem* pItem = &pEntry->item;
    const int iPos = Count() + 1;
    if (m_pObserver) m_pObserver->ItemsAboutToBeInserted(iPos, iPos);
    m_impl->CloseGapAtEnd();
    m_impl->PushBack(std::move(pEntry));
    if (m_pObserver) m_pObserver->ItemsInserted();
    return pItem;
}

void ListItems::Append(std::vector<ListItem> items) {
    // Leave out taken keys and repeats within the batch before announcing.
    std::vector<std::unique_ptr<Entry>> fresh;
    fresh.reserve(items.size());
    std::unordered_map<std::string, bool> seen;
    for (ListItem& item : items) {
        if (m_impl->byKey.count(item.Key) || !seen.emplace(item.Key, true).second) continue;
        auto pEntry = std::make_unique<Entry>();
        pEntry->item = std::move(item);
        fresh.push_back(std::move(pEntry));
    }
    if (fresh.empty()) return;
    const int iFirst = Count() + 1;
    if (m_pObserver) m_pObserver->ItemsAboutToBeInserted(iFirst, iFirst + static_cast<int>(fresh.size()) - 1);
    m_impl->CloseGapAtEnd();
    m_impl->slots.reserve(m_impl->slots.size() + fresh.size());
    for (auto& pEntry : fresh) m_impl->PushBack(std::move(pEntry));
    if (m_pObserver) m_pObserver->ItemsInserted();
}

void ListItems::Remove(int iPos) {
    if (iPos < 1 || iPos > Count()) return;
    if (m_pObserver) m_pObserver->ItemsAboutToBeRemoved(iPos, iPos);
    m_impl->Erase(static_cast<std::size_t>(iPos - 1), static_cast<std::size_t>(iPos - 1));
    if (m_pObserver) m_pObserver->ItemsRemoved();
}

void ListItems::RemoveTagged(const std::string& strTag) {
    // Runs of neighbouring tagged items, found first, removed from the back
    // so that the positions of the earlier runs stay valid.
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
