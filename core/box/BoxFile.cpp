// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFile.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "Utils.h"
#include "xml/XmlNodes.h"

namespace parvane {

namespace {

pugi::xml_node NodeOf(const xmlnodes::Node* p) {
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(const_cast<xmlnodes::Node*>(p)));
}

// Whether an entry names that document, without copying its name: an
// entry is most often one text and nothing else. Read directly where the
// mirror of pugixml's nodes reads them alike: this runs for every entry of
// a box file in most changes.
bool Names(pugi::xml_node entry, const std::string& strDocName) {
    if (xmlnodes::Usable()) {
        const xmlnodes::Node* p = xmlnodes::Of(entry);
        const xmlnodes::Node* text = p->firstChild;
        const char* pszValue = xmlnodes::ValueOf(p);
        if (*pszValue == '\0' && text && !text->next && !text->firstChild &&
            (xmlnodes::TypeOf(text) == pugi::node_pcdata ||
             xmlnodes::TypeOf(text) == pugi::node_cdata))
            return strDocName == xmlnodes::ValueOf(text);
        if (*pszValue != '\0' && !text) return strDocName == pszValue;
        return XmlElement(entry).Text() == strDocName;
    }
    const pugi::xml_node text = entry.first_child();
    if (*entry.value() == '\0' && text && !text.next_sibling() && !text.first_child() &&
        (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata))
        return strDocName == text.value();
    if (*entry.value() != '\0' && !text) return strDocName == entry.value();
    return XmlElement(entry).Text() == strDocName;
}

// An entry that is one text or none: its name reads the same whatever
// white space a parse keeps. Not one with a CDATA section: the parse for
// reading drops the white space beside it.
bool IsPlainEntry(pugi::xml_node entry) {
    if (xmlnodes::Usable()) {
        // Read directly: this runs for every entry of a box file an update reads.
        const xmlnodes::Node* p = xmlnodes::Of(entry);
        const xmlnodes::Node* text = p->firstChild;
        if (!text) return true;
        return *xmlnodes::ValueOf(p) == '\0' && !text->next && !text->firstChild &&
               xmlnodes::TypeOf(text) == pugi::node_pcdata;
    }
    const pugi::xml_node text = entry.first_child();
    if (!text) return true;
    return *entry.value() == '\0' && !text.next_sibling() && !text.first_child() &&
           text.type() == pugi::node_pcdata;
}

// The entries, walked in place until fn says so (true); fn may take out the
// entry it is given (the next one is found before, and a removal takes out
// no other entry).
template <class Fn>
bool FindEntry(const XmlElement& documents, Fn&& fn) {
    if (xmlnodes::Usable()) {
        auto isEntry = [](const xmlnodes::Node* p) {
            return xmlnodes::TypeOf(p) == pugi::node_element &&
                   std::strcmp(xmlnodes::NameOf(p), "document") == 0;
        };
        const xmlnodes::Node* p = xmlnodes::Of(documents.Node())->firstChild;
        while (p && !isEntry(p)) p = p->next;
        while (p) {
            const xmlnodes::Node* next = p->next;
            while (next && !isEntry(next)) next = next->next;
            if (fn(NodeOf(p))) return true;
            p = next;
        }
        return false;
    }
    for (pugi::xml_node entry = documents.Node().child("document"); entry;) {
        const pugi::xml_node next = entry.next_sibling("document");
        if (fn(entry)) return true;
        entry = next;
    }
    return false;
}

template <class Fn>
void ForEachEntry(const XmlElement& documents, Fn&& fn) {
    FindEntry(documents, [&](pugi::xml_node entry) {
        fn(entry);
        return false;
    });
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
void RemoveEntry(XmlElement& documents, const XmlElement& entry) {
    pugi::xml_node node = entry.Node();
    pugi::xml_node before = node.previous_sibling();
    pugi::xml_node after = node.next_sibling();
    if (IsLineBreak(before) && before.previous_sibling()) {
        documents.Node().remove_child(before);
    } else if (IsLineBreak(after) && after.next_sibling()) {
        documents.Node().remove_child(after);
    }
    documents.RemoveChild(entry);
}

// Appends an entry. A file with one entry a line gets the new one on a line
// of its own with the same indentation; a compact file stays compact.
XmlElement AppendEntry(XmlElement& documents) {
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
    return XmlElement(list.insert_child_after("document", lineBreak));
}

// --- The same change said as edits of the text as read (XmlTextEdits).
// Each edit is the bytes the rewrite of the tree above would drop or add;
// what the places in the text do not show for certain gives up, and the
// file is then written whole.

constexpr std::size_t npos = std::string::npos;

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Whether the text holds what at i (a place past its end holds nothing).
bool HoldsAt(std::string_view text, std::size_t i, std::string_view what) {
    return i <= text.size() && text.substr(i, what.size()) == what;
}

// Where the start tag at iAt ends (past its '>'); *pfEmpty when it closes
// the element itself. npos for what is not a plain start tag.
std::size_t StartTagEnd(std::string_view text, std::size_t iAt, bool* pfEmpty) {
    if (iAt >= text.size() || text[iAt] != '<') return npos;
    std::size_t i = iAt + 1;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    for (;;) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size()) return npos;
        if (text[i] == '>') {
            *pfEmpty = false;
            return i + 1;
        }
        if (text[i] == '/') {
            if (i + 1 >= text.size() || text[i + 1] != '>') return npos;
            *pfEmpty = true;
            return i + 2;
        }
        // An attribute: its value may hold '>' and '/', so it is skipped by
        // its quotes.
        while (i < text.size() && text[i] != '=' && !IsSpace(text[i]) && text[i] != '>') ++i;
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') return npos;
        ++i;
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return npos;
        const std::size_t iClose = text.find(text[i], i + 1);
        if (iClose == npos) return npos;
        i = iClose + 1;
    }
}

// The bytes of an element that is its start tag, a text without markup and
// its end tag (or one empty tag), as an entry is.
struct Span {
    std::size_t iFrom = 0;
    std::size_t iTo = 0;
};

std::optional<Span> SpanOf(std::string_view text, pugi::xml_node node) {
    if (node.type() != pugi::node_element) return std::nullopt;
    const pugi::xml_node child = node.first_child();
    if (child && (child.next_sibling() || child.type() != pugi::node_pcdata)) return std::nullopt;
    const std::optional<std::size_t> from = XmlTextEdits::StartOf(node);
    const std::string_view name = node.name();
    if (!from || !HoldsAt(text, *from, "<") || !HoldsAt(text, *from + 1, name)) return std::nullopt;
    bool fEmpty = false;
    std::size_t i = StartTagEnd(text, *from, &fEmpty);
    if (i == npos || (fEmpty && (child || *node.value()))) return std::nullopt;
    if (!fEmpty) {
        i = text.find('<', i);
        if (i == npos || !HoldsAt(text, i, "</") || !HoldsAt(text, i + 2, name))
            return std::nullopt;
        i += 2 + name.size();
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '>') return std::nullopt;
        ++i;
    }
    return Span{*from, i};
}

// The neighbours in the list, white space between them left out (a parse
// for reading keeps none; one that keeps it has it as text nodes).
pugi::xml_node PreviousOf(pugi::xml_node node) {
    node = node.previous_sibling();
    while (node && IsBlank(node)) node = node.previous_sibling();
    return node;
}

pugi::xml_node NextOf(pugi::xml_node node) {
    node = node.next_sibling();
    while (node && IsBlank(node)) node = node.next_sibling();
    return node;
}

// Where the white space before iAt begins, and whether it holds a line
// break; checked to reach back exactly to the node before (or to the
// list's start tag when there is none), else nothing.
std::optional<std::size_t> WhiteBefore(std::string_view text, pugi::xml_node list,
                                       pugi::xml_node node, std::size_t iAt) {
    std::size_t i = iAt;
    while (i > 0 && IsSpace(text[i - 1])) --i;
    if (const pugi::xml_node before = PreviousOf(node)) {
        const std::optional<Span> span = SpanOf(text, before);
        if (!span || span->iTo != i) return std::nullopt;
        return i;
    }
    const std::optional<std::size_t> listAt = XmlTextEdits::StartOf(list);
    bool fEmpty = false;
    if (!listAt || StartTagEnd(text, *listAt, &fEmpty) != i || fEmpty) return std::nullopt;
    return i;
}

bool HasLineBreak(std::string_view text, std::size_t iFrom, std::size_t iTo) {
    return text.substr(iFrom, iTo - iFrom).find('\n') != std::string_view::npos;
}

// Takes an entry out as RemoveEntry does: with the line break before it,
// else the one after it, else alone.
void CutEntry(XmlTextEdits& edits, pugi::xml_node list, pugi::xml_node entry) {
    const std::string_view text = *edits.Text();
    const std::optional<Span> span = SpanOf(text, entry);
    if (!span) return edits.GiveUp();
    std::size_t iBefore = span->iFrom;
    while (iBefore > 0 && IsSpace(text[iBefore - 1])) --iBefore;
    std::size_t iAfter = span->iTo;
    while (iAfter < text.size() && IsSpace(text[iAfter])) ++iAfter;
    const pugi::xml_node before = PreviousOf(entry);
    const pugi::xml_node after = NextOf(entry);
    if (before && HasLineBreak(text, iBefore, span->iFrom)) {
        if (WhiteBefore(text, list, entry, span->iFrom) != iBefore) return edits.GiveUp();
        return edits.Cut(iBefore, span->iTo);
    }
    if (after && HasLineBreak(text, span->iTo, iAfter)) {
        const std::optional<Span> next = SpanOf(text, after);
        if (!next || next->iFrom != iAfter) return edits.GiveUp();
        return edits.Cut(span->iFrom, iAfter);
    }
    edits.Cut(span->iFrom, span->iTo);
}

// Where the list's content ends, before the white space that puts its end
// tag on a line of its own; nothing where that is not so.
std::optional<std::size_t> ClosingAt(std::string_view text, pugi::xml_node list) {
    pugi::xml_node last = list.last_child();
    while (last && IsBlank(last)) last = last.previous_sibling();
    const std::optional<Span> span = SpanOf(text, last);
    if (!span) return std::nullopt;
    std::size_t i = span->iTo;
    while (i < text.size() && IsSpace(text[i])) ++i;
    const std::string_view name = list.name();
    if (!HoldsAt(text, i, "</") || !HoldsAt(text, i + 2, name) || !HasLineBreak(text, span->iTo, i))
        return std::nullopt;
    return span->iTo;
}

// Puts the appended entry in as AppendEntry does in a file with one entry a
// line: on a line of its own, indented as the last entry, before the white
// space that closes the list (at iClosing, found before any removal).
void InsertEntry(XmlTextEdits& edits, pugi::xml_node list, pugi::xml_node entry,
                 std::optional<std::size_t> closing) {
    const std::string_view text = *edits.Text();
    const pugi::xml_node last = PreviousOf(entry);
    const std::optional<Span> span = SpanOf(text, last);
    if (!closing || !span) return edits.GiveUp();
    const std::optional<std::size_t> white = WhiteBefore(text, list, last, span->iFrom);
    if (!white || !HasLineBreak(text, *white, span->iFrom)) return edits.GiveUp();
    const std::size_t iIndent = text.rfind('\n', span->iFrom) + 1;
    std::string strEntry = "\n";
    strEntry.append(text, iIndent, span->iFrom - iIndent);
    struct Writer : pugi::xml_writer {
        std::string& str;
        explicit Writer(std::string& s) : str(s) {}
        void write(const void* pData, std::size_t iSize) override {
            str.append(static_cast<const char*>(pData), iSize);
        }
    } writer(strEntry);
    // As the whole document would be written (Xml()).
    entry.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // A carriage return in the name goes out raw here, and would read back
    // as a line feed: Xml() writes it as its reference.
    if (strEntry.find('\r') != std::string::npos) return edits.GiveUp();
    edits.Insert(*closing, std::move(strEntry));
}

// ApplyStatus on a tree read with or without its white space, said in
// edits of the text it was read from; the tree changes the same way.
void ApplyStatusInText(XmlElement& documents, const std::string& strDocName, bool fRemove,
                       bool fNew, XmlTextEdits& edits) {
    const std::string_view text = *edits.Text();
    pugi::xml_node list = documents.Node();
    // Found before any entry is taken out, by this call or one before it.
    if (!edits.Place()) edits.NotePlace(ClosingAt(text, list));
    const std::optional<std::size_t> closing = *edits.Place();
    bool fRemoved = false;
    ForEachEntry(documents, [&](pugi::xml_node entry) {
        // A name with markup inside may have lost white space to a parse for
        // reading, and with it which entries match: decided on the whole file.
        if (!IsPlainEntry(entry)) edits.GiveUp();
        if (Names(entry, strDocName)) {
            CutEntry(edits, list, entry);
            list.remove_child(entry);
            fRemoved = true;
        }
    });
    if (fRemoved && !list.find_child([](pugi::xml_node node) { return !IsBlank(node); })) {
        // Emptied: its white space changes too.
        edits.GiveUp();
    }
    if (!fRemove) {
        XmlElement entry(list.append_child("document"));
        entry.SetText(strDocName);
        entry.SetAttribute("new", PickValue(fNew, "yes", "no"));
        InsertEntry(edits, list, entry.Node(), closing);
    }
}

}  // namespace

void ApplyStatus(XmlElement& documents, const std::string& strDocName, bool fRemove, bool fNew,
                 XmlTextEdits* pEdits) {
    if (pEdits && pEdits->Text()) {
        ApplyStatusInText(documents, strDocName, fRemove, fNew, *pEdits);
        return;
    }
    if (pEdits) pEdits->GiveUp();
    // The matches are decided on the entries as they stand before the first
    // removal.
    bool fRemoved = false;
    ForEachEntry(documents, [&](pugi::xml_node entry) {
        if (Names(entry, strDocName)) {
            RemoveEntry(documents, XmlElement(entry));
            fRemoved = true;
        }
    });
    if (fRemoved &&
        !documents.Node().find_child([](pugi::xml_node node) { return !IsBlank(node); })) {
        // Emptied: only the white space that puts the closing tag in place.
        pugi::xml_node list = documents.Node();
        while (list.first_child() && list.first_child() != list.last_child())
            list.remove_child(list.first_child());
    }
    if (!fRemove) {
        XmlElement entry = AppendEntry(documents);
        entry.SetText(strDocName);
        entry.SetAttribute("new", PickValue(fNew, "yes", "no"));
    }
}

bool HoldsStatus(const XmlElement& documents, const std::string& strDocName, bool fRemove,
                 bool fNew) {
    const std::string strMark = PickValue(fNew, "yes", "no");
    bool fListed = false;
    bool fMarked = false;
    FindEntry(documents, [&](pugi::xml_node entry) {
        if (!Names(entry, strDocName)) return false;
        fListed = true;
        fMarked = XmlElement(entry).GetAttribute("new") == strMark;
        return fRemove || fMarked;
    });
    return fRemove ? !fListed : fMarked;
}

bool NamesReadAlike(const XmlElement& documents) {
    return !FindEntry(documents, [](pugi::xml_node entry) { return !IsPlainEntry(entry); });
}

bool ListsDocument(const XmlElement& documents, const std::string& strDocName) {
    return FindEntry(documents, [&](pugi::xml_node entry) { return Names(entry, strDocName); });
}

}  // namespace parvane
