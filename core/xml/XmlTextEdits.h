// SPDX-License-Identifier: GPL-3.0-or-later
// A change to a parsed document said as edits of the text it was parsed
// from: byte ranges taken out, texts put in. Writing a large file back then
// costs what changed, not the file, and every byte outside the edits stays
// as it was read.
#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace parvane {

class XmlTextEdits {
public:
    // The text the document was parsed from: a change that can say itself
    // in edits reads the places of the nodes in it. Without one, nothing is
    // recorded.
    void SetText(const std::string* pText) { m_pText = pText; }
    const std::string* Text() const { return m_pText; }

    // Takes out [iFrom, iTo) of the text.
    void Cut(std::size_t iFrom, std::size_t iTo);
    // Puts strText in before the byte at iAt.
    void Insert(std::size_t iAt, std::string strText);
    // A change these edits cannot say: the document is written whole.
    void GiveUp() { m_fGivenUp = true; }
    bool GivenUp() const { return m_fGivenUp; }
    // The edits gone, the text kept.
    void Clear();

    // A place in the text as it was before the first edit (where a list's
    // content ends), noted by the first change that needs it for the ones
    // after it.
    void NotePlace(std::optional<std::size_t> place) { m_place = place; }
    const std::optional<std::optional<std::size_t>>& Place() const { return m_place; }

    // Something recorded and nothing given up.
    bool Usable() const { return !m_fGivenUp && !m_edits.empty(); }

    // strText with the edits made; nothing when they do not fit it
    // (overlapping, out of it), and the caller then writes the document
    // whole.
    std::optional<std::string> Apply(const std::string& strText) const;
    // The same made in strText itself (no copy of a large text where its
    // room allows); false, strText untouched, where Apply gives nothing.
    bool ApplyInPlace(std::string& strText) const;

    // Where a node starts in the text as parsed ('<' of an element, the
    // first byte of a text); nothing for a node made or renamed since, one
    // of another kind, or a document not parsed from one buffer.
    static std::optional<std::size_t> StartOf(pugi::xml_node node);

private:
    // The edits in the order of the text, when they fit a text of that size.
    struct Edit;
    std::optional<std::vector<const Edit*>> Ordered(std::size_t iSize, std::size_t* piGrows) const;

    struct Edit {
        std::size_t iFrom = 0;
        std::size_t iTo = 0;  // == iFrom for an insertion
        std::string strText;  // what goes in at iFrom
    };

    const std::string* m_pText = nullptr;
    std::optional<std::optional<std::size_t>> m_place;
    std::vector<Edit> m_edits;
    bool m_fGivenUp = false;
};

}  // namespace parvane
