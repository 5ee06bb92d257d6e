// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFile.h"

#include "Utils.h"

namespace parvane {

namespace {

// Whether an entry names that document, without copying its name: an
// entry is most often one text and nothing else.
bool Names(pugi::xml_node entry, const std::string& strDocName) {
    const pugi::xml_node text = entry.first_child();
    if (*entry.value() == '\0' && text && !text.next_sibling() && !text.first_child() &&
        (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata))
        return strDocName == text.value();
    if (*entry.value() != '\0' && !text) return strDocName == entry.value();
    return XmlElement(entry).Text() == strDocName;
}

// The entries, walked in place; fn may take out the entry it is given.
template <class Fn>
void ForEachEntry(const XmlElement& documents, Fn&& fn) {
    for (pugi::xml_node entry = documents.Node().child("document"); entry;) {
        const pugi::xml_node next = entry.next_sibling("document");
        fn(entry);
        entry = next;
    }
}

bool IsBlank(const pugi::xml_node& node) {
    if (node.type() != pugi::node_pcdata) return false;
    const std::string strText = node.value();
    return strText.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsLineBreak(const pugi::xml_node& node) {
    return IsBlank(node) && std::string(node.value()).find('\n') != std::string::npos;
}

// The white space after the last line break of the text before node, when
// that text lies on a line of its own; "" for a node not indented so.
std::string IndentBefore(const pugi::xml_node& node) {
    const pugi::xml_node before = node.previous_sibling();
    if (!IsLineBreak(before)) return {};
    const std::string strText = before.value();
    return strText.substr(strText.rfind('\n') + 1);
}

// Takes an entry out together with the line break that put it on a line of
// its own, so that an indented file keeps one entry a line.
void RemoveEntry(XmlElement& documents, const XmlElement& entry, XmlTextEdits* pEdits) {
    pugi::xml_node node = entry.Node();
    pugi::xml_node before = node.previous_sibling();
    pugi::xml_node after = node.next_sibling();
    if (IsLineBreak(before) && before.previous_sibling()) {
        if (pEdits) pEdits->CutNodes(before, after);
        documents.Node().remove_child(before);
    } else if (IsLineBreak(after) && after.next_sibling()) {
        if (pEdits) pEdits->CutNodes(node, after.next_sibling());
        documents.Node().remove_child(after);
    } else if (pEdits) {
        pEdits->CutNodes(node, after);
    }
    documents.RemoveChild(entry);
}

// Appends an entry. A file with one entry a line gets the new one on a line
// of its own with the same indentation; a compact file stays compact.
// *pBefore: the node the entry and its line break went before, when they
// went in before one and changed nothing else.
XmlElement AppendEntry(XmlElement& documents, pugi::xml_node* pBefore) {
    *pBefore = pugi::xml_node();
    pugi::xml_node list = documents.Node();
    pugi::xml_node lastEntry;
    for (pugi::xml_node child = list.last_child(); child; child = child.previous_sibling()) {
        if (child.type() == pugi::node_element) {
            lastEntry = child;
            break;
        }
    }
    std::string strIndent;
    bool fIndented = false;
    if (lastEntry && IsLineBreak(lastEntry.previous_sibling())) {
        strIndent = IndentBefore(lastEntry);
        fIndented = true;
    } else if (!lastEntry) {
        // No entry to copy: one step deeper than the list itself, the step
        // being what the list's own indentation shows per level.
        const std::string strOuter = IndentBefore(list);
        if (IsLineBreak(list.previous_sibling())) {
            int iDepth = 0;
            for (pugi::xml_node up = list.parent(); up && up.type() == pugi::node_element;
                 up = up.parent())
                ++iDepth;
            const std::size_t iStep = iDepth > 0 ? strOuter.size() / iDepth : 0;
            strIndent = strOuter + (iStep > 0 ? strOuter.substr(0, iStep) : std::string("  "));
            fIndented = true;
            // The closing tag on a line of its own, as the opening one is.
            if (!IsLineBreak(list.last_child())) {
                for (pugi::xml_node child = list.first_child(); child;) {
                    pugi::xml_node next = child.next_sibling();
                    if (IsBlank(child)) list.remove_child(child);
                    child = next;
                }
                list.append_child(pugi::node_pcdata).set_value(("\n" + strOuter).c_str());
            }
        }
    }
    if (!fIndented) return documents.AppendChild("document");
    // Before the white space that closes the list, when there is some.
    pugi::xml_node closing = IsLineBreak(list.last_child()) ? list.last_child() : pugi::xml_node();
    pugi::xml_node lineBreak = closing ? list.insert_child_before(pugi::node_pcdata, closing)
                                       : list.append_child(pugi::node_pcdata);
    lineBreak.set_value(("\n" + strIndent).c_str());
    if (lastEntry) *pBefore = closing;
    return XmlElement(list.insert_child_after("document", lineBreak));
}

}  // namespace

void ApplyStatus(XmlElement& documents, const std::string& strDocName, bool fRemove, bool fNew,
                 XmlTextEdits* pEdits) {
    // The matches are decided on the entries as they stand before the first
    // removal.
    bool fRemoved = false;
    ForEachEntry(documents, [&](pugi::xml_node entry) {
        if (Names(entry, strDocName)) {
            RemoveEntry(documents, XmlElement(entry), pEdits);
            fRemoved = true;
        }
    });
    if (fRemoved &&
        !documents.Node().find_child([](pugi::xml_node node) { return !IsBlank(node); })) {
        // Emptied: only the white space that puts the closing tag in place.
        pugi::xml_node list = documents.Node();
        while (list.first_child() && list.first_child() != list.last_child())
            list.remove_child(list.first_child());
        if (pEdits) pEdits->GiveUp();
    }
    if (!fRemove) {
        pugi::xml_node before;
        XmlElement entry = AppendEntry(documents, &before);
        entry.SetText(strDocName);
        entry.SetAttribute("new", PickValue(fNew, "yes", "no"));
        if (pEdits) {
            if (before)
                pEdits->InsertNodesBefore(before, entry.Node().previous_sibling(), entry.Node());
            else
                pEdits->GiveUp();
        }
    }
}

bool HoldsStatus(const XmlElement& documents, const std::string& strDocName, bool fRemove,
                 bool fNew) {
    const std::string strMark = PickValue(fNew, "yes", "no");
    for (pugi::xml_node entry = documents.Node().child("document"); entry;
         entry = entry.next_sibling("document")) {
        if (!Names(entry, strDocName)) continue;
        if (fRemove) return false;
        if (XmlElement(entry).GetAttribute("new") == strMark) return true;
    }
    return fRemove;
}

bool ListsDocument(const XmlElement& documents, const std::string& strDocName) {
    for (pugi::xml_node entry = documents.Node().child("document"); entry;
         entry = entry.next_sibling("document")) {
        if (Names(entry, strDocName)) return true;
    }
    return false;
}

}  // namespace parvane
