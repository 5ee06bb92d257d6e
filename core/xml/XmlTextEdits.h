// SPDX-License-Identifier: GPL-3.0-or-later
// A change to a parsed document said as edits of the text it was parsed
// from: nodes taken out by their place in the text, nodes put in as
// written. Writing a large file back then costs what changed, not the
// file, and every byte outside the edits stays as it was read.
#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace parvane {

class XmlTextEdits {
public:
    // Takes out the siblings from first up to end (end stays). Both must be
    // nodes as parsed, in the same list; otherwise the edits are given up.
    void CutNodes(pugi::xml_node first, pugi::xml_node end);
    // Puts the nodes from first to last (siblings, as they are now) in the
    // text before at, a node as parsed.
    void InsertNodesBefore(pugi::xml_node at, pugi::xml_node first, pugi::xml_node last);
    // A change these edits cannot say: the document is written whole.
    void GiveUp() { m_fGivenUp = true; }
    void Clear();

    // Something recorded and nothing given up.
    bool Usable() const { return !m_fGivenUp && !m_edits.empty(); }

    // strText with the edits made, when it is the UTF-8 text the nodes were
    // parsed from and the edits fit it; nothing otherwise (the caller then
    // writes the document whole).
    std::optional<std::string> Apply(const std::string& strText) const;

private:
    struct Edit {
        std::size_t iFrom = 0;
        std::size_t iTo = 0;  // == iFrom for an insertion
        std::string strText;  // what goes in at iFrom
        // What the text must hold at iFrom ('<' where an element starts), 0
        // for no check.
        char chAtFrom = 0;
        char chAtTo = 0;
    };
    // Where a node starts in the text as parsed; nothing for a node made
    // or renamed since, or one whose place the parse does not tell.
    static std::optional<std::size_t> StartOf(pugi::xml_node node, char* pchFirst);

    std::vector<Edit> m_edits;
    bool m_fGivenUp = false;
};

}  // namespace parvane
