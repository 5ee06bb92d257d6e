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

// 2 (unread) when the entry's "new" attribute is exactly "yes", else 1.
int IconOf(const XmlElement& element) {
    // The attribute is the entry's only one in every box file written here:
    // looked at first, before a search by name.
    const pugi::xml_attribute first = element.Node().first_attribute();
    const char* pszName = first.name();
    const pugi::xml_attribute attrNew =
        first && pszName[0] == 'n' && pszName[1] == 'e' && pszName[2] == 'w' && pszName[3] == '\0'
            ? first
            : element.Node().attribute("new");
    const char* pszValue = attrNew.value();
    return PickValue(attrNew && pszValue[0] == 'y' && pszValue[1] == 'e' && pszValue[2] == 's' && pszValue[3] == '\0',
                     2, 1);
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
    // One pass over the entries in file order, which is nearly always the
    // list's own: each entry is met, its item marked and its icon brought in
    // line with the file; then the items no entry named leave and the new
    // names are appended, as one change. Marking is not a change a view
    // shows, so an unchanged box file leaves the views without a notice.
    const int n = list.Count();
    std::vector<bool> fUnmet(static_cast<std::size_t>(n), true);

    // A name the file gives twice is collected twice; Update keeps the
    // first, and the first entry decides the icon of a listed item.
    std::vector<ListItem> added;
    std::string strBuffer;
    for (const XmlElement& element : nodes) {
        const std::string_view strName = NameOf(element, strBuffer);
        const int iIcon = fDocuments ? IconOf(element) : 1;
        int iPos = 0;
        if (ListItem* pItem = list.Item(strName, &iPos)) {
            const std::size_t iIndex = static_cast<std::size_t>(iPos - 1);
            if (!fUnmet[iIndex]) continue;
            fUnmet[iIndex] = false;
            if (pItem->Tag != "C") pItem->Tag = "C";
            if (pItem->Icon != iIcon) list.SetIconAt(iPos, iIcon);
            continue;
        }
        added.push_back(ListItem{std::string(strName), std::string(strName), iIcon, "C"});
    }
    list.Update(fUnmet, std::move(added));
}

}  // namespace parvane
