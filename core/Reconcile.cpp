#include "Reconcile.h"

#include <unordered_set>

#include "Utils.h"

namespace parvane {

void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments) {
    // Marking is not a change a view shows, so an unchanged box file leaves
    // the views without a single notice.
    const int n = list.Count();
    for (int iPos = 1; iPos <= n; ++iPos) {
        list.Item(iPos)->Tag = "";
    }

    // Names not listed yet are collected and appended in one batch; the set
    // makes a second occurrence of a name find the pending item.
    std::vector<ListItem> added;
    std::unordered_set<std::string> pending;
    for (const XmlElement& element : nodes) {
        std::string strName = element.Text();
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
        item.Text = std::move(strName);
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
