// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/Reconcile.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Utils.h"
#include "xml/XmlNodes.h"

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
    return PickValue(
        pszValue[0] == 'y' && pszValue[1] == 'e' && pszValue[2] == 's' && pszValue[3] == '\0',
        kIconNew, kIconOpened);
}

// True when the element holds nothing or one run of plain text (no markup,
// no CDATA section).
bool IsPlain(pugi::xml_node node) {
    const pugi::xml_node first = node.first_child();
    return !first || (!first.next_sibling() && first.type() == pugi::node_pcdata && !*node.value());
}

// The entry's text and icon read from the nodes directly, as NameOf and
// IconOf read them.
std::string_view NameOfNode(const xmlnodes::Node* p, std::string& strBuffer) {
    const xmlnodes::Node* first = p->firstChild;
    if (!first) return xmlnodes::ValueOf(p);
    const pugi::xml_node_type type = xmlnodes::TypeOf(first);
    if (!first->next && (type == pugi::node_pcdata || type == pugi::node_cdata) &&
        !*xmlnodes::ValueOf(p))
        return xmlnodes::ValueOf(first);
    strBuffer = XmlElement(pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(
                               const_cast<xmlnodes::Node*>(p))))
                    .Text();
    return strBuffer;
}

int IconOfNode(const xmlnodes::Node* p) {
    const xmlnodes::Attribute* pAttr = p->firstAttribute;
    const char* pszName = pAttr ? xmlnodes::NameOf(pAttr) : "";
    if (!(pszName[0] == 'n' && pszName[1] == 'e' && pszName[2] == 'w' && pszName[3] == '\0'))
        return IconOf(pugi::xml_node(
            reinterpret_cast<pugi::xml_node_struct*>(const_cast<xmlnodes::Node*>(p))));
    const char* pszValue = xmlnodes::ValueOf(pAttr);
    return PickValue(
        pszValue[0] == 'y' && pszValue[1] == 'e' && pszValue[2] == 's' && pszValue[3] == '\0',
        kIconNew, kIconOpened);
}

// strcmp(psz, pszWord) == 0, inlined: the entry's name is compared with
// every element of its list.
bool IsWord(const char* psz, const char* pszWord) {
    while (*pszWord && *psz == *pszWord) ++psz, ++pszWord;
    return *psz == *pszWord;
}

bool IsPlainNode(const xmlnodes::Node* p) {
    const xmlnodes::Node* first = p->firstChild;
    return !first ||
           (!first->next && xmlnodes::TypeOf(first) == pugi::node_pcdata && !*xmlnodes::ValueOf(p));
}

// The one pass of a reconciliation over the entries that forEach gives, in
// file order, as a name and an icon each: each entry is met; then the icons
// that differ from the file are set, the items no entry named leave and the
// new names are appended, as one change. Nothing is changed before the last
// entry was seen, so a refusing forEach (false) leaves the list as it was.
// Marking is not a change a view shows, so an unchanged box file leaves the
// views without a notice. A name the file gives twice counts once, and its
// first entry decides the icon.
template <typename ForEach>
bool Reconcile(ListItems& list, ForEach forEach, ListChanges* pChanges) {
    ListItems::Reconciliation reconciliation(list);
    const bool fAll =
        forEach([&](std::string_view strName, int iIcon) { reconciliation.Meet(strName, iIcon); });
    if (!fAll) return false;
    reconciliation.Finish(pChanges);
    return true;
}

}  // namespace

bool HoldOnlyText(const std::vector<XmlElement>& nodes) {
    for (const XmlElement& element : nodes) {
        if (!IsPlain(element.Node())) return false;
    }
    return true;
}

void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments,
                   ListChanges* pChanges) {
    std::string strBuffer;
    Reconcile(
        list,
        [&](const auto& meet) {
            for (const XmlElement& element : nodes)
                meet(NameOf(element, strBuffer), fDocuments ? IconOf(element.Node()) : kIconBox);
            return true;
        },
        pChanges);
}

bool ReconcileEntries(ListItems& list, const XmlElement& root, const char* pszList,
                      const char* pszEntry, bool fDocuments, bool fPlainOnly,
                      ListChanges* pChanges) {
    std::string strBuffer;
    const bool fDirect = xmlnodes::Usable();
    return Reconcile(
        list,
        [&](const auto& meet) {
            const pugi::xml_node rootNode = root.Node();
            if (rootNode.type() != pugi::node_element) return true;
            for (pugi::xml_node group = rootNode.first_child(); group;
                 group = group.next_sibling()) {
                if (group.type() != pugi::node_element || std::strcmp(group.name(), pszList) != 0)
                    continue;
                if (fDirect) {
                    for (const xmlnodes::Node* p = xmlnodes::Of(group)->firstChild; p;
                         p = p->next) {
                        if (!IsWord(xmlnodes::NameOf(p), pszEntry) ||
                            xmlnodes::TypeOf(p) != pugi::node_element)
                            continue;
                        if (fPlainOnly && !IsPlainNode(p)) return false;
                        meet(NameOfNode(p, strBuffer), fDocuments ? IconOfNode(p) : kIconBox);
                    }
                    continue;
                }
                for (pugi::xml_node entry = group.first_child(); entry;
                     entry = entry.next_sibling()) {
                    if (std::strcmp(entry.name(), pszEntry) != 0 ||
                        entry.type() != pugi::node_element)
                        continue;
                    if (fPlainOnly && entry.first_child() && !IsPlain(entry)) return false;
                    const XmlElement element(entry);
                    meet(NameOf(element, strBuffer), fDocuments ? IconOf(entry) : kIconBox);
                }
            }
            return true;
        },
        pChanges);
}

}  // namespace parvane
