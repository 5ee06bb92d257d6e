// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxEditCheck.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "box/BoxFile.h"
#include "box/BoxFileUpdate.h"
#include "xml/Xml.h"
#include "xml/XmlTextEdits.h"

namespace parvane::test {

namespace {

// Where a node's markup starts in the text it was parsed from (with all its
// white space); nothing for a node whose place pugixml does not know.
std::optional<std::size_t> MarkupStart(pugi::xml_node node) {
    if (!node) return std::nullopt;
    const std::ptrdiff_t iAt = node.offset_debug();
    std::ptrdiff_t iBack = 0;
    switch (node.type()) {
        case pugi::node_element:
            iBack = 1;
            break;  // "<"
        case pugi::node_pcdata:
            iBack = 0;
            break;  // the text itself
        case pugi::node_cdata:
            iBack = 9;
            break;  // "<![CDATA["
        case pugi::node_comment:
            iBack = 4;
            break;  // "<!--"
        case pugi::node_pi:
            iBack = 2;
            break;  // "<?"
        default:
            return std::nullopt;
    }
    if (iAt < iBack) return std::nullopt;
    return static_cast<std::size_t>(iAt - iBack);
}

// The documents list's content in the text: from its first child's markup
// to its end tag. Nothing for a list without children or places unknown.
struct Content {
    std::size_t iFrom = 0;
    std::size_t iTo = 0;
};

std::optional<Content> ContentOf(const std::string& strText, pugi::xml_node list) {
    const std::optional<std::size_t> from = MarkupStart(list.first_child());
    if (!from) return std::nullopt;
    // Past the list only end tags and white space come before the next
    // node in document order, so its end tag is the last one before that.
    pugi::xml_node after = list;
    while (after && !after.next_sibling()) after = after.parent();
    // pugixml reads up to the first 0 byte: what follows is no node's.
    std::size_t iBoundary = std::min(strText.size(), strText.find('\0'));
    if (after) {
        const std::optional<std::size_t> next = MarkupStart(after.next_sibling());
        if (!next) return std::nullopt;
        iBoundary = *next;
    }
    const std::string strEnd = std::string("</") + list.name();
    const std::size_t iEnd = strText.rfind(strEnd, iBoundary);
    if (iEnd == std::string::npos || iEnd < *from || iEnd + strEnd.size() > iBoundary)
        return std::nullopt;
    return Content{*from, iEnd};
}

bool NamedInSteps(pugi::xml_node node, const std::vector<BoxEditStep>& steps) {
    if (node.type() != pugi::node_element || std::string_view(node.name()) != "document")
        return false;
    const std::string strName = XmlElement(node).Text();
    for (const BoxEditStep& step : steps)
        if (step.strDocName == strName) return true;
    return false;
}

// The bytes of each child of the list but its texts that no step names (an
// entry of such a name is taken out or is the one put in), and its texts'
// bytes run together without white space: a text beside an entry taken
// out becomes one with the next.
struct Kept {
    std::vector<std::string> nodes;
    std::string strText;
    bool operator==(const Kept&) const = default;
};

std::optional<Kept> KeptOf(const std::string& strText, pugi::xml_node list, const Content& content,
                           const std::vector<BoxEditStep>& steps) {
    Kept kept;
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
        if (NamedInSteps(child, steps)) continue;
        const std::optional<std::size_t> from = MarkupStart(child);
        const std::optional<std::size_t> to =
            child.next_sibling() ? MarkupStart(child.next_sibling()) : content.iTo;
        if (!from || !to || *to < *from) return std::nullopt;
        const std::string strBytes = strText.substr(*from, *to - *from);
        if (child.type() != pugi::node_pcdata) {
            kept.nodes.push_back(strBytes);
            continue;
        }
        for (char ch : strBytes)
            if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') kept.strText += ch;
    }
    return kept;
}

// Whether the text holds a character reference to one of codes. To 0:
// pugixml ends a text at it, so the rest of that text (an attribute's value
// too, a declaration's among them) is lost to every reader and to the
// rewrite, while the edits keep its bytes; the rewrite is then no measure
// for the text written. To white space: such a text is white space to the
// rewrite, which takes it out beside an entry, and a text to the edits,
// which keep it; the lists read the same, only the trees written again
// differ.
bool References(const std::string& strText, std::initializer_list<unsigned long> codes) {
    for (std::size_t i = strText.find("&#"); i != std::string::npos;
         i = strText.find("&#", i + 2)) {
        std::size_t j = i + 2;
        const bool fHex = j < strText.size() && (strText[j] == 'x' || strText[j] == 'X');
        if (fHex) ++j;
        unsigned long iCode = 0;
        const std::size_t iDigits = j;
        while (j < strText.size() && j - iDigits < 8 &&
               (std::isdigit(static_cast<unsigned char>(strText[j])) ||
                (fHex && std::isxdigit(static_cast<unsigned char>(strText[j]))))) {
            const int ch = static_cast<unsigned char>(strText[j]);
            const int iDigit = std::isdigit(ch) ? ch - '0' : std::tolower(ch) - 'a' + 10;
            iCode = iCode * (fHex ? 16 : 10) + static_cast<unsigned long>(iDigit);
            ++j;
        }
        if (j == iDigits || j >= strText.size() || strText[j] != ';') continue;
        for (const unsigned long iOne : codes)
            if (iCode == iOne) return true;
    }
    return false;
}

// An element as the lists read it: its name and every attribute.
std::string Described(const XmlElement& element) {
    std::string str = "\"" + element.Text() + "\"";
    for (pugi::xml_attribute attr : element.Node().attributes())
        str += std::string(" ") + attr.name() + "=\"" + attr.value() + "\"";
    return str;
}

std::vector<std::string> ListRead(const XmlDocument& doc) {
    std::vector<std::string> described;
    const XmlElement root = doc.DocumentElement();
    for (const char* pszPath : {"box_list/boxname", "documents/document"}) {
        described.push_back(pszPath);
        for (const XmlElement& element : root.SelectNodes(pszPath))
            described.push_back(Described(element));
    }
    described.push_back("anywhere");
    for (const XmlElement& element : doc.SelectFirstAnywhere("documents").SelectNodes("document"))
        described.push_back(Described(element));
    return described;
}

}  // namespace

std::vector<BoxEditStep> DrawSteps(const std::string& strText, std::minstd_rand& rng) {
    std::vector<std::string> names = {"fuzz-added.doc", "a & <b>", " "};
    XmlDocument whole;
    if (whole.LoadXML(strText)) {
        for (const XmlElement& element : whole.DocumentElement().GetElementsByTagName("document"))
            names.push_back(element.Text());
    }
    auto pick = [&] {
        return names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)];
    };
    std::vector<BoxEditStep> steps;
    for (int i = std::uniform_int_distribution<int>(1, 3)(rng); i > 0; --i) {
        const unsigned iFlags = rng();
        steps.push_back({pick(), (iFlags & 1) != 0, (iFlags & 2) != 0});
    }
    return steps;
}

std::size_t DrawRoom(std::minstd_rand& rng) { return (rng() & 1) != 0 ? 0 : 512; }

BoxEditOutcome CheckBoxEdit(const std::string& strText, const std::vector<BoxEditStep>& steps,
                            std::size_t iRoom) {
    BoxEditOutcome outcome;
    auto fault = [&](std::string strWhat) { outcome.faults.push_back(std::move(strWhat)); };
    XmlDocument read;
    XmlDocument whole;
    if (!read.LoadXML(strText, XmlKeep::Content) || !whole.LoadXML(strText)) return outcome;
    XmlElement documents = read.SelectFirstAnywhere("documents");
    XmlElement wholeDocuments = whole.SelectFirstAnywhere("documents");
    if (!documents || !wholeDocuments) return outcome;
    // As an update reads it: whole where the parse for reading would name
    // an entry otherwise.
    if (!NamesReadAlike(documents)) {
        read.LoadXML(strText);
        documents = read.SelectFirstAnywhere("documents");
    }
    outcome.fRead = true;

    BoxChange change;
    change.apply = [&steps](XmlElement& list, std::string&, XmlTextEdits& edits) {
        for (const BoxEditStep& step : steps)
            ApplyStatus(list, step.strDocName, step.fRemove, step.fNew, &edits);
        return ChangeVerdict::Write;
    };

    // As an update does it: decided on the reading parse, the edits said of
    // the text as it came (a body has room to spare, or none).
    std::string strAsRead;
    strAsRead.reserve(strText.size() + iRoom);
    strAsRead = strText;
    XmlTextEdits edits;
    edits.SetText(&strAsRead);
    std::string strWhy;
    change.apply(documents, strWhy, edits);
    const std::optional<std::string> applied = edits.Apply(strText);
    outcome.strWritten = ChangedBoxText(read, strAsRead, edits, change, &outcome.fEdited);

    XmlTextEdits none;
    change.apply(wholeDocuments, strWhy, none);
    outcome.strRewritten = whole.Xml();

    if (!outcome.fEdited) {
        if (outcome.strWritten != outcome.strRewritten)
            fault("written whole, but not as the rewrite: " + outcome.strWritten);
        return outcome;
    }
    if (!applied || *applied != outcome.strWritten)
        fault("the edits made in the text itself differ from the edits applied to a copy");

    XmlDocument written;
    XmlDocument writtenRead;
    if (!written.LoadXML(outcome.strWritten) ||
        !writtenRead.LoadXML(outcome.strWritten, XmlKeep::Content)) {
        fault("the text written does not parse: " + outcome.strWritten);
        return outcome;
    }
    XmlDocument rewritten;
    if (!rewritten.LoadXML(outcome.strRewritten)) {
        fault("the rewrite does not parse: " + outcome.strRewritten);
        return outcome;
    }
    const bool fNul = References(strText, {0});
    if (!fNul && ListRead(written) != ListRead(rewritten))
        fault("the text written lists other boxes or documents than the rewrite");
    // Read for reading, each beside the other read so: that parse reads an
    // entry with markup inside otherwise than the whole one.
    XmlDocument rewrittenRead;
    rewrittenRead.LoadXML(outcome.strRewritten, XmlKeep::Content);
    if (!fNul && ListRead(writtenRead) != ListRead(rewrittenRead))
        fault("the text written, read for reading, lists other entries than the rewrite");
    // On a parse of its own: writing a text with a carriage return sets its
    // node's value anew, and pugixml then no longer knows its place.
    XmlDocument writtenAgain;
    writtenAgain.LoadXML(outcome.strWritten);
    const std::string strAgain = writtenAgain.Xml();
    if (!References(strText, {0, 9, 10, 13, 32}) && strAgain != outcome.strRewritten)
        fault("the text written, written again, is not the rewrite: " + strAgain + " beside " +
              outcome.strRewritten);

    // Every byte outside the change as read.
    XmlDocument before;
    before.LoadXML(strText);
    const pugi::xml_node listAsRead = before.SelectFirstAnywhere("documents").Node();
    const pugi::xml_node listAfter = written.SelectFirstAnywhere("documents").Node();
    const std::optional<Content> contentBefore = ContentOf(strText, listAsRead);
    const std::optional<Content> contentAfter = ContentOf(outcome.strWritten, listAfter);
    if (!contentBefore || !contentAfter) {
        fault("the documents list's content is not found in the text as read and as written");
        return outcome;
    }
    if (strText.compare(0, contentBefore->iFrom, outcome.strWritten, 0, contentAfter->iFrom) != 0)
        fault("a byte before the documents list's content changed");
    if (strText.compare(contentBefore->iTo, std::string::npos, outcome.strWritten,
                        contentAfter->iTo, std::string::npos) != 0)
        fault("a byte from the documents list's end tag on changed");
    const std::optional<Kept> keptBefore = KeptOf(strText, listAsRead, *contentBefore, steps);
    const std::optional<Kept> keptAfter =
        KeptOf(outcome.strWritten, listAfter, *contentAfter, steps);
    if (!keptBefore || !keptAfter)
        fault(std::string("a node of the documents list has no known place in the text ") +
              (keptBefore ? "written" : "as read"));
    else if (*keptBefore != *keptAfter)
        fault("a node of the documents list that the change does not name changed or moved");
    return outcome;
}

}  // namespace parvane::test
