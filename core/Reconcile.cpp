#include "Reconcile.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// New when the entry's "new" attribute is exactly "yes", else opened.
int IconOf(pugi::xml_node node) {
    // The attribute is the entry's only one in every box file written here:
    // looked at first, before a search by name. A missing attribute has
    // the empty value.
    pugi::xml_attribute attrNew = node.first_attribute();
    const char* pszName = attrNew.name();
    if (!(pszName[0] == 'n' && pszName[1] == 'e' && pszName[2] == 'w' && pszName[3] == '\0')) {
        attrNew = node.attribute("new");
    }
    const char* pszValue = attrNew.value();
    return PickValue(pszValue[0] == 'y' && pszValue[1] == 'e' && pszValue[2] == 's' && pszValue[3] == '\0', kIconNew, kIconOpened);
}

// True when the element holds nothing or one run of plain text (no markup,
// no CDATA section).
bool IsPlain(pugi::xml_node node) {
    const pugi::xml_node first = node.first_child();
    return !first || (!first.next_sibling() && first.type() == pugi::node_pcdata && !*node.value());
}

// The one pass of a reconciliation over the entries that forEach gives, in
// file order, which is nearly always the list's own order: each entry is
// met and its item marked; then the icons that differ from the file are
// set, the items no entry named leave and the new names are appended, as
// one change. Nothing is changed before the last entry was seen, so a
// refusing forEach (false) leaves the list as it was. Marking is not a
// change a view shows, so an unchanged box file leaves the views without a
// notice.
template <typename ForEach>
bool Reconcile(ListItems& list, bool fDocuments, ForEach forEach) {
    const int n = list.Count();
    std::vector<bool> fUnmet(static_cast<std::size_t>(n), true);
    // A name the file gives twice is collected twice; Update keeps the
    // first, and the first entry decides the icon of a listed item.
    std::vector<ListItem> added;
    std::vector<std::pair<int, int>> icons;  // position, icon
    std::vector<int> unmarked;
    std::string strBuffer;
    const bool fAll = forEach([&](const XmlElement& element) {
        const std::string_view strName = NameOf(element, strBuffer);
        const int iIcon = fDocuments ? IconOf(element.Node()) : kIconBox;
        int iPos = 0;
        if (ListItem* pItem = list.Item(strName, &iPos)) {
            const std::size_t iIndex = static_cast<std::size_t>(iPos - 1);
            if (!fUnmet[iIndex]) return;
            fUnmet[iIndex] = false;
            if (pItem->Tag != "C") unmarked.push_back(iPos);
            if (pItem->Icon != iIcon) icons.emplace_back(iPos, iIcon);
            return;
        }
        added.push_back(ListItem{std::string(strName), std::string(strName), iIcon, "C"});
    });
    if (!fAll) return false;
    for (int iPos : unmarked) list.Item(iPos)->Tag = "C";
    for (const auto& [iPos, iIcon] : icons) list.SetIconAt(iPos, iIcon);
    list.Update(fUnmet, std::move(added));
    return true;
}

}  // namespace

bool HoldOnlyText(const std::vector<XmlElement>& nodes) {
    for (const XmlElement& element : nodes) {
        if (!IsPlain(element.Node())) return false;
    }
    return true;
}

void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments) {
    Reconcile(list, fDocuments, [&](const auto& meet) {
        for (const XmlElement& element : nodes) meet(element);
        return true;
    });
}

bool ReconcileEntries(ListItems& list, const XmlElement& root, const char* pszList, const char* pszEntry,
                      bool fDocuments, bool fPlainOnly) {
    return Reconcile(list, fDocuments, [&](const auto& meet) {
        const pugi::xml_node rootNode = root.Node();
        if (rootNode.type() != pugi::node_element) return true;
        for (pugi::xml_node group = rootNode.first_child(); group; group = group.next_sibling()) {
            if (group.type() != pugi::node_element || std::strcmp(group.name(), pszList) != 0) continue;
            for (pugi::xml_node entry = group.first_child(); entry; entry = entry.next_sibling()) {
                if (std::strcmp(entry.name(), pszEntry) != 0 || entry.type() != pugi::node_element) continue;
                if (fPlainOnly && entry.first_child() && !IsPlain(entry)) return false;
                meet(XmlElement(entry));
            }
        }
        return true;
    });
}

}  // namespace parvane
