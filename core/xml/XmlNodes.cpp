// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/XmlNodes.h"

#include <cstring>

namespace parvane::xmlnodes {

namespace {

bool Same(const char* pszMirror, const char* pszAccessor) {
    return std::strcmp(pszMirror, pszAccessor) == 0;
}

// Every node of the subtree and every attribute, both ways, with the links
// between them.
bool ReadsAlike(pugi::xml_node node) {
    const Node* p = Of(node);
    if (!p || TypeOf(p) != node.type() || !Same(NameOf(p), node.name()) ||
        !Same(ValueOf(p), node.value()))
        return false;
    if (p->parent != Of(node.parent()) || p->firstChild != Of(node.first_child()) ||
        p->next != Of(node.next_sibling()))
        return false;
    const Attribute* pAttr = p->firstAttribute;
    for (pugi::xml_attribute attr = node.first_attribute(); attr;
         attr = attr.next_attribute(), pAttr = pAttr->next) {
        if (!pAttr || reinterpret_cast<const void*>(pAttr) != attr.internal_object() ||
            !Same(NameOf(pAttr), attr.name()) || !Same(ValueOf(pAttr), attr.value()))
            return false;
    }
    if (pAttr) return false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!ReadsAlike(child)) return false;
    }
    return true;
}

bool Check() {
    static const char kSample[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE box>\n<box a=\"1\" b=\"\">\n  "
        "<box_list><boxname>x</boxname>"
        "</box_list>\n  <documents><document "
        "new=\"yes\">one.pdf</document><document>t<b/>u</document><!--c-->"
        "<?pi d?><document new=\"no\" "
        "extra=\"x\"><![CDATA[two]]></document><document/></documents>\n</box>\n";
    constexpr unsigned kFlagSets[] = {
        pugi::parse_default,
        pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi |
            pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment,
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata |
            pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype |
            pugi::parse_fragment,
    };
    for (unsigned iFlags : kFlagSets) {
        pugi::xml_document doc;
        if (!doc.load_string(kSample, iFlags)) return false;
        if (!ReadsAlike(doc)) return false;
    }
    return true;
}

}  // namespace

bool Usable() {
    // The layout mirrored is that of pugixml 1.x's usual (not compact)
    // build; any other version keeps to the accessors without running the
    // check, which would read through a layout it does not know.
#if defined(PUGIXML_COMPACT) || !defined(PUGIXML_VERSION) || PUGIXML_VERSION < 190 || \
    PUGIXML_VERSION >= 1200
    return false;
#else
    static_assert(sizeof(pugi::xml_node) == sizeof(void*) &&
                  sizeof(pugi::xml_attribute) == sizeof(void*));
    static const bool fUsable = Check();
    return fUsable;
#endif
}

}  // namespace parvane::xmlnodes
