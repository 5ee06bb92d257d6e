// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/XmlTextEdits.h"

#include <algorithm>

namespace parvane {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& str) : m_str(str) {}
    void write(const void* pData, std::size_t iSize) override {
        m_str.append(static_cast<const char*>(pData), iSize);
    }

private:
    std::string& m_str;
};

}  // namespace

std::optional<std::size_t> XmlTextEdits::StartOf(pugi::xml_node node, char* pchFirst) {
    if (!node) return std::nullopt;
    // pugixml tells where a node's name or value lies in the one buffer it
    // parsed, as long as that was not replaced: an element's name follows
    // its '<', a text's value is where the text starts.
    const std::ptrdiff_t iAt = node.offset_debug();
    if (iAt < 0) return std::nullopt;
    switch (node.type()) {
        case pugi::node_element:
            if (iAt < 1) return std::nullopt;
            *pchFirst = '<';
            return static_cast<std::size_t>(iAt - 1);
        case pugi::node_pcdata:
            *pchFirst = 0;
            return static_cast<std::size_t>(iAt);
        default:
            return std::nullopt;
    }
}

void XmlTextEdits::CutNodes(pugi::xml_node first, pugi::xml_node end) {
    if (m_fGivenUp) return;
    Edit edit;
    const std::optional<std::size_t> from = StartOf(first, &edit.chAtFrom);
    const std::optional<std::size_t> to = StartOf(end, &edit.chAtTo);
    if (!from || !to || *to <= *from || first.parent() != end.parent()) {
        GiveUp();
        return;
    }
    edit.iFrom = *from;
    edit.iTo = *to;
    m_edits.push_back(std::move(edit));
}

void XmlTextEdits::InsertNodesBefore(pugi::xml_node at, pugi::xml_node first, pugi::xml_node last) {
    if (m_fGivenUp) return;
    Edit edit;
    const std::optional<std::size_t> where = StartOf(at, &edit.chAtFrom);
    if (!where || !first || !last) {
        GiveUp();
        return;
    }
    edit.iFrom = edit.iTo = *where;
    StringWriter writer(edit.strText);
    for (pugi::xml_node node = first;; node = node.next_sibling()) {
        if (!node) {
            GiveUp();
            return;
        }
        // As the whole document would be written (Xml()).
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        if (node == last) break;
    }
    m_edits.push_back(std::move(edit));
}

void XmlTextEdits::Clear() {
    m_edits.clear();
    m_fGivenUp = false;
}

std::optional<std::string> XmlTextEdits::Apply(const std::string& strText) const {
    if (!Usable()) return std::nullopt;
    std::vector<const Edit*> order;
    order.reserve(m_edits.size());
    for (const Edit& edit : m_edits) order.push_back(&edit);
    // In the order of the text; an insertion before a cut that starts at the
    // same place.
    std::stable_sort(order.begin(), order.end(), [](const Edit* a, const Edit* b) {
        if (a->iFrom != b->iFrom) return a->iFrom < b->iFrom;
        return (a->iTo == a->iFrom) && (b->iTo != b->iFrom);
    });
    std::size_t iGrows = 0;
    std::size_t iDone = 0;  // the text before this is accounted for
    for (const Edit* pEdit : order) {
        // Overlapping or out of the text: not the text these were made on.
        if (pEdit->iFrom < iDone || pEdit->iTo > strText.size() || pEdit->iFrom >= strText.size())
            return std::nullopt;
        if (pEdit->chAtFrom && strText[pEdit->iFrom] != pEdit->chAtFrom) return std::nullopt;
        if (pEdit->chAtTo && (pEdit->iTo >= strText.size() || strText[pEdit->iTo] != pEdit->chAtTo))
            return std::nullopt;
        iGrows += pEdit->strText.size();
        iDone = pEdit->iTo;
    }
    std::string strOut;
    strOut.reserve(strText.size() + iGrows);
    std::size_t iAt = 0;
    for (const Edit* pEdit : order) {
        strOut.append(strText, iAt, pEdit->iFrom - iAt);
        strOut += pEdit->strText;
        iAt = pEdit->iTo;
    }
    strOut.append(strText, iAt, std::string::npos);
    return strOut;
}

}  // namespace parvane
