// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed item lists behind lvBoxes and lvDocs: an ordered collection with
// unique keys, positions 1..Count, and change notices that a view turns into
// batched row signals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvane {

// The icons of the items, 1-based into the list's image list: a box has
// one; a document is opened or new (unread).
constexpr int kIconBox = 1;
constexpr int kIconOpened = 1;
constexpr int kIconNew = 2;

// What a reconciliation changed in a list, by name: items appended, items
// that left, items whose icon went from opened to new (sent anew) and from
// new to opened (read elsewhere). The list's versions before and after tell
// whether these were all the changes since a given version.
struct ListChanges {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> renewed;
    std::vector<std::string> opened;
    // The list was empty and now holds items, every one of them added:
    // added then names none of them (a first read of a large box would
    // copy every name), the list itself does.
    bool fFromEmpty = false;
    std::uint64_t iVersionBefore = 0;
    std::uint64_t iVersionAfter = 0;
    bool Empty() const {
        return !fFromEmpty && added.empty() && removed.empty() && renewed.empty() && opened.empty();
    }
};

class ListItems;
// Every item of the list as added, as a first read of it gives them.
ListChanges AllAdded(const ListItems& list);

struct ListItem {
    std::string Key;
    // What is shown when it differs from the key; empty shows the key (a
    // box file's entries, whose names are their text: one copy of each).
    std::string Text;
    int Icon = 1;     // 1-based index into the list's image list
    std::string Tag;  // kept for the program, not shown; set by the reconciliation only
    const std::string& Shown() const { return Text.empty() ? Key : Text; }
};

// Receives every change of a ListItems. Positions are 1-based and inclusive.
// The About* calls come before the change, with the list still as it was.
class ListObserver {
public:
    virtual ~ListObserver() = default;
    virtual void ItemsAboutToBeInserted(int iFirst, int iLast) = 0;
    virtual void ItemsInserted() = 0;
    virtual void ItemsAboutToBeRemoved(int iFirst, int iLast) = 0;
    virtual void ItemsRemoved() = 0;
    virtual void ItemChanged(int iPos) = 0;
    // Items left and others were appended, all in one change (a refresh).
    // Afterwards newPositions[i] is the position of the item that was at
    // i + 1 before, 0 when it left; the positions past the kept items hold
    // the appended ones.
    virtual void ItemsAboutToBeRearranged() = 0;
    virtual void ItemsRearranged(const std::vector<int>& newPositions) = 0;
};

class ListItems {
public:
    ListItems();
    ~ListItems();
    ListItems(const ListItems&) = delete;
    ListItems& operator=(const ListItems&) = delete;

    void SetObserver(ListObserver* pObserver) { m_pObserver = pObserver; }

    int Count() const;
    // How many items show that icon, kept as the list changes.
    int CountWithIcon(int iIcon) const;
    // Grows with every change of the items or their icons, and only then.
    std::uint64_t Version() const;
    // The item at a 1-based position, or nullptr outside 1..Count. An item
    // stays where it is in memory for as long as it is listed.
    ListItem* Item(int iPos);
    const ListItem* Item(int iPos) const;
    // The item with that key, or nullptr (a hash lookup, no scan, in
    // constant time). The key of a listed item must not be changed.
    ListItem* Item(std::string_view strKey);
    const ListItem* Item(std::string_view strKey) const;
    // The same lookup, also giving the item's 1-based position (0 when
    // there is no such item); the first after a removal renumbers.
    ListItem* Item(std::string_view strKey, int* piPos);
    const ListItem* Item(std::string_view strKey, int* piPos) const;
    // The 1-based position of an item of this list, or 0.
    int PositionOf(const ListItem* pItem) const;

    // Adds one item at the end and returns it; nullptr when the key is taken.
    ListItem* Add(const std::string& strKey, const std::string& strText, int iIcon);
    // Adds several items at the end with one notice. An item whose key is
    // taken is left out, and so is a repeat of a key within the batch (the
    // first one counts).
    void Append(std::vector<ListItem> items);
    // Removes the item at a 1-based position; later items move up one.
    void Remove(int iPos);
    // Removes every item whose Tag equals strTag, keeping the order of the
    // rest, with one notice per run of neighbouring items.
    void RemoveTagged(const std::string& strTag);
    // Removes every item whose flag is set (fRemove[iPos - 1] for the item
    // at iPos; positions past the end of fRemove stay), in the same way.
    void RemoveFlagged(const std::vector<bool>& fRemove);
    // Removes the flagged items and appends the new ones (as Append does)
    // as one change: a single rearrangement notice, or just the insertion
    // when nothing leaves.
    void Update(const std::vector<bool>& fRemove, std::vector<ListItem> added);

    // Changing the shown parts of an item goes through here so views hear it.
    void SetIcon(ListItem* pItem, int iIcon);
    // The same for the item at a 1-based position.
    void SetIconAt(int iPos, int iIcon);

    // A refresh's reconciliation with the entries of a box file, met one by
    // one in file order: a listed name is met (its first meeting counts),
    // another one is new. Nothing changes before Finish, which sets the
    // icons that differ from the file, marks the met items "C", removes the
    // unmet ones and appends the new names (as Update does). The list keeps
    // the entries of the last finished reconciliation in their file order,
    // as long as nothing else changed it, and meets the next file's entries
    // against that first: box files change little between two reads, and
    // that order holds however the list's own order differs from the file.
    class Reconciliation {
    public:
        explicit Reconciliation(ListItems& list);
        ~Reconciliation();
        Reconciliation(const Reconciliation&) = delete;
        Reconciliation& operator=(const Reconciliation&) = delete;

        void Meet(std::string_view strName, int iIcon);
        // pChanges, when given, is told what changed.
        void Finish(ListChanges* pChanges = nullptr);

    private:
        struct State;
        ListItems& m_list;
        std::unique_ptr<State> m_state;
    };

private:
    struct Impl;
    struct Batch;
    // The cells of the items to append, the taken keys and repeats left
    // out, made where the change needs them (after the removals).
    using FreshCells = std::function<Batch()>;
    // Append and Update.
    void AppendFresh(const FreshCells& fresh);
    void Rearrange(const std::vector<bool>& fRemove, const FreshCells& fresh);
    // Removes runs of neighbouring items, 0-based and inclusive, in order.
    void RemoveRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs);
    std::unique_ptr<Impl> m_impl;
    ListObserver* m_pObserver = nullptr;
};

}  // namespace parvane
