#include "ListItems.h"

namespace parvane {
// TODO: stub
struct ListItems::Impl {};
ListItems::ListItems() : m_impl(std::make_unique<Impl>()) {}
ListItems::~ListItems() = default;
int ListItems::Count() const { return 0; }
ListItem* ListItems::Item(int) { return nullptr; }
const ListItem* ListItems::Item(int) const { return nullptr; }
ListItem* ListItems::Item(const std::string&) { return nullptr; }
const ListItem* ListItems::Item(const std::string&) const { return nullptr; }
int ListItems::PositionOf(const ListItem*) const { return 0; }
ListItem* ListItems::Add(const std::string&, const std::string&, int) { return nullptr; }
void ListItems::Append(std::vector<ListItem>) {}
void ListItems::Remove(int) {}
void ListItems::RemoveTagged(const std::string&) {}
void ListItems::SetIcon(ListItem*, int) {}
ListItem* ListItems::SelectedItem() { return Item(m_strSelectedKey); }
}  // namespace parvane
