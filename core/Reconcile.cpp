#include "Reconcile.h"

#include <unordered_set>

#include "Utils.h"

namespace parvane {

namespace {

// The entry's text into a buffer that keeps its capacity, so that the usual
// entry, one text node, costs no allocation on a large box.
const std::string& NameOf(const XmlElement& element, std::string& strBuffer) {
    const pugi::xml_node first = element.Node().first_child();
    if (!first) {
        strBuffer.clear();
    } else if (!first.next_sibling() &&
               (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        strBuffer.assign(first.value());
    } else {
        strBuffer = element.Text();
    }
    return strBuffer;
}

}  // namespace

void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments) {
    // Marking is not a change a view shows, so an unchanged box file leaves
    // the views without a single notice.
    const int n = list.Count();
    for (int iPos = 1; iPos <= n; ++iPos) {
        list.Item(iPos)->Tag.clear();
    }

    // Names not listed yet are collected and appended in one batch; the set
    // makes a second occurrence of a name find the pending item.
    std::vector<ListItem> added;
    std::unordered_set<std::string> pending;
    std::string strBuffer;
    for (const XmlElement& element : nodes) {
        const std::string& strName = NameOf(element, strBuffer);
        if (ListItem* pItem = list.Item(strName)) {
            pItem->Tag = "C";
            continue;
        }
        if (!pending.insert(strName).second) {
            continue;
        }
        int iIcon = 1;
        if (fDocuments) {
            const std::optional<std::string> strNew = element.GetAttribute("new");
            iIcon = PickValue(strNew && *strNew == "yes", 2, 1);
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

    list.RemoveTagged("");
}

}  // namespace parvane
