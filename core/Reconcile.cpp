#include "Reconcile.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Utils.h"

namespace parvane {

namespace {

bool IsCharacterData(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The entry's text. The usual entry, one run of character data, is read
// where the parser left it (the element's own value after a reading parse,
// else its one text node); anything else is gathered into the buffer.
std::string_view NameOf(const XmlElement& element, std::string& strBuffer) {
    const pugi::xml_node node = element.Node();
    const pugi::xml_node first = node.first_child();
    if (!first) return node.value();
    if (!first.next_sibling() && IsCharacterData(first) && !*node.value()) return first.value();
    strBuffer = element.Text();
    return strBuffer;
}

}  // namespace

bool HoldOnlyText(const std::vector<XmlElement>& nodes) {
    for (const XmlElement& element : nodes) {
        const pugi::xml_node node = element.Node();
        const pugi::xml_node first = node.first_child();
        if (first && (first.next_sibling() || first.type() != pugi::node_pcdata || *node.value())) return false;
    }
    return true;
}

void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments) {
    // Marking is not a change a view shows, so an unchanged box file leaves
    // the views without a single notice. The items met are noted by
    // position as well, so that finding the rest needs no second walk
    // through the items (a large box has them all over the heap).
    const int n = list.Count();
    std::vector<bool> fUnmet(static_cast<std::size_t>(n), true);

    // Names not listed yet are collected and appended in one batch. A name
    // the file gives twice is collected twice; Append keeps the first.
    std::vector<ListItem> added;
    std::string strBuffer;
    for (const XmlElement& element : nodes) {
        const std::string_view strName = NameOf(element, strBuffer);
        int iPos = 0;
        if (ListItem* pItem = list.Item(strName, &iPos)) {
            pItem->Tag = "C";
            fUnmet[static_cast<std::size_t>(iPos - 1)] = false;
            continue;
        }
        int iIcon = 1;
        if (fDocuments) {
            const pugi::xml_attribute attrNew = element.Node().attribute("new");
            iIcon = PickValue(attrNew && std::strcmp(attrNew.value(), "yes") == 0, 2, 1);
        }
        ListItem item;
        item.Key = strName;
        item.Text = strName;
        item.Icon = iIcon;
        item.Tag = "C";
        added.push_back(std::move(item));
    }
    if (!added.empty()) {
        list.Append(std::move(added));
    }

    // Every item left is marked "C"; the ones the file no longer names go.
    list.RemoveFlagged(fUnmet);
}

}  // namespace parvane
