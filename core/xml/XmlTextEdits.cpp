// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/XmlTextEdits.h"

#include <algorithm>

namespace parvane {

std::optional<std::size_t> XmlTextEdits::StartOf(pugi::xml_node node) {
    if (!node) return std::nullopt;
    // pugixml tells where a node's name or value lies in the one buffer it
    // parsed, as long as that was not replaced: an element's name follows
    // its '<', a text's value is where the text starts.
    const std::ptrdiff_t iAt = node.offset_debug();
    if (iAt < 0) return std::nullopt;
    switch (node.type()) {
        case pugi::node_element:
            if (iAt < 1) return std::nullopt;
            return static_cast<std::size_t>(iAt - 1);
        case pugi::node_pcdata:
            return static_cast<std::size_t>(iAt);
        default:
            return std::nullopt;
    }
}

void XmlTextEdits::Cut(std::size_t iFrom, std::size_t iTo) {
    if (iTo <= iFrom) {
        GiveUp();
        return;
    }
    m_edits.push_back({iFrom, iTo, {}});
}

void XmlTextEdits::Insert(std::size_t iAt, std::string strText) {
    m_edits.push_back({iAt, iAt, std::move(strText)});
}

void XmlTextEdits::Clear() {
    m_edits.clear();
    m_fGivenUp = false;
    m_place.reset();
}

std::optional<std::vector<const XmlTextEdits::Edit*>> XmlTextEdits::Ordered(
    std::size_t iSize, std::size_t* piGrows) const {
    if (!Usable()) return std::nullopt;
    std::vector<const Edit*> order;
    order.reserve(m_edits.size());
    for (const Edit& edit : m_edits) order.push_back(&edit);
    // In the order of the text; an insertion before a cut that starts at the
    // same place, insertions at one place in the order they were made.
    std::stable_sort(order.begin(), order.end(), [](const Edit* a, const Edit* b) {
        if (a->iFrom != b->iFrom) return a->iFrom < b->iFrom;
        return (a->iTo == a->iFrom) && (b->iTo != b->iFrom);
    });
    std::size_t iGrows = 0;
    std::size_t iDone = 0;  // the text before this is accounted for
    for (const Edit* pEdit : order) {
        if (pEdit->iFrom < iDone || pEdit->iTo > iSize) return std::nullopt;
        iGrows += pEdit->strText.size();
        iDone = pEdit->iTo;
    }
    *piGrows = iGrows;
    return order;
}

std::optional<std::string> XmlTextEdits::Apply(const std::string& strText) const {
    std::size_t iGrows = 0;
    const std::optional<std::vector<const Edit*>> order = Ordered(strText.size(), &iGrows);
    if (!order) return std::nullopt;
    std::string strOut;
    strOut.reserve(strText.size() + iGrows);
    std::size_t iAt = 0;
    for (const Edit* pEdit : *order) {
        strOut.append(strText, iAt, pEdit->iFrom - iAt);
        strOut += pEdit->strText;
        iAt = pEdit->iTo;
    }
    strOut.append(strText, iAt, std::string::npos);
    return strOut;
}

bool XmlTextEdits::ApplyInPlace(std::string& strText) const {
    std::size_t iGrows = 0;
    const std::optional<std::vector<const Edit*>> order = Ordered(strText.size(), &iGrows);
    if (!order) return false;
    if (strText.size() + iGrows > strText.capacity()) {
        std::optional<std::string> strOut = Apply(strText);
        strText = std::move(*strOut);
        return true;
    }
    // From the last place to the first: each edit moves only the text after
    // it, and the places before it stay as they were.
    for (auto it = order->rbegin(); it != order->rend(); ++it)
        strText.replace((*it)->iFrom, (*it)->iTo - (*it)->iFrom, (*it)->strText);
    return true;
}

}  // namespace parvane
