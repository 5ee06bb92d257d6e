// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/Xml.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Utils.h"
#include "xml/XmlNodes.h"

namespace parvane {

namespace {

// Keep everything a rewrite must pass through: white space between
// elements (also around the root, hence fragment mode), comments, processing
// instructions, the declaration and the document type. pugixml never expands
// entities of a DTD, only the five predefined ones and character references.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                 pugi::parse_doctype | pugi::parse_fragment;
// For reading: white-space-only text only where it is an element's whole
// content, and an element's leading text kept as the element's value rather
// than a node of its own. A box file's entries then cost one node each.
constexpr unsigned kReadFlags = (kParseFlags & ~pugi::parse_ws_pcdata) |
                                pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

bool IsElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

// The next node after `node` in document order within `root`'s subtree,
// walking without recursion so deep documents cannot exhaust the stack.
pugi::xml_node NextInSubtree(pugi::xml_node node, pugi::xml_node root) {
    if (node.first_child()) return node.first_child();
    while (node && node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// True when an element gives one attribute name twice. Elements rarely carry
// more than a few attributes: those are compared pairwise, and a set takes
// over for more, so that a hostile element cannot make the check quadratic.
bool HasRepeatedAttribute(pugi::xml_attribute first) {
    constexpr int kPairwiseLimit = 16;
    int iCount = 0;
    for (pugi::xml_attribute attr = first; attr && iCount <= kPairwiseLimit;
         attr = attr.next_attribute())
        ++iCount;
    if (iCount > kPairwiseLimit) {
        std::unordered_set<std::string_view> names;
        for (pugi::xml_attribute attr = first; attr; attr = attr.next_attribute()) {
            if (!names.insert(attr.name()).second) return true;
        }
        return false;
    }
    for (pugi::xml_attribute attr = first.next_attribute(); attr; attr = attr.next_attribute()) {
        for (pugi::xml_attribute before = first; before != attr; before = before.next_attribute()) {
            if (std::strcmp(before.name(), attr.name()) == 0) return true;
        }
    }
    return false;
}

// Visits every node through pugixml's own walk, which is the cheapest way
// over a large tree; only elements have attributes.
class RepeatedAttributeFinder : public pugi::xml_tree_walker {
public:
    bool fFound = false;
    bool for_each(pugi::xml_node& node) override {
        const pugi::xml_attribute first = node.first_attribute();
        if (first && first.next_attribute() && HasRepeatedAttribute(first)) {
            fFound = true;
            return false;
        }
        return true;
    }
};

// The same walk over the nodes read directly, in document order and without
// recursion: a large box file has as many elements as entries.
bool HasRepeatedAttributeBelow(const xmlnodes::Node* root) {
    for (const xmlnodes::Node* p = root->firstChild; p;) {
        const xmlnodes::Attribute* pAttr = p->firstAttribute;
        if (pAttr && pAttr->next &&
            HasRepeatedAttribute(pugi::xml_attribute(reinterpret_cast<pugi::xml_attribute_struct*>(
                const_cast<xmlnodes::Attribute*>(pAttr)))))
            return true;
        if (p->firstChild) {
            p = p->firstChild;
            continue;
        }
        while (p != root && !p->next) p = p->parent;
        p = p == root ? nullptr : p->next;
    }
    return false;
}

// What pugixml lets through but a well-formed document may not have: other
// than exactly one root element, text outside it, a declaration that is not
// first, or an attribute given twice on one element.
bool IsWellFormedDocument(pugi::xml_document& doc) {
    int iElements = 0;
    for (pugi::xml_node node : doc.children()) {
        if (IsElement(node)) {
            ++iElements;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (node.type() == pugi::node_cdata) return false;
            for (const char* psz = node.value(); *psz; ++psz) {
                if (*psz != ' ' && *psz != '\t' && *psz != '\r' && *psz != '\n') return false;
            }
        } else if (node.type() == pugi::node_declaration && node != doc.first_child()) {
            return false;
        }
    }
    if (iElements != 1) return false;

    if (xmlnodes::Usable()) return !HasRepeatedAttributeBelow(xmlnodes::Of(doc));
    RepeatedAttributeFinder finder;
    doc.traverse(finder);
    return !finder.fFound;
}

// Reading drops white space before a declaration, which must come first of
// all. Unless the text plainly starts with it, the whole parse decides.
bool DeclarationNeedsWholeParse(const pugi::xml_document& doc, const std::string& strText) {
    if (doc.first_child().type() != pugi::node_declaration) return false;
    std::string_view strStart(strText);
    if (strStart.substr(0, 3) == "\xEF\xBB\xBF") strStart.remove_prefix(3);
    return strStart.substr(0, 5) != "<?xml";
}

}  // namespace

std::string XmlElement::Name() const { return m_node.name(); }

std::string XmlElement::Text() const {
    // An element's value is text only a reading parse puts there: the text
    // before its first child.
    std::string strText;
    if (!*this) return strText;
    strText = m_node.value();
    for (pugi::xml_node node = NextInSubtree(m_node, m_node); node;
         node = NextInSubtree(node, m_node)) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_element)
            strText += node.value();
    }
    return strText;
}

void XmlElement::SetText(const std::string& strText) {
    if (!*this) return;
    while (m_node.first_child()) m_node.remove_child(m_node.first_child());
    if (*m_node.value()) {
        m_node.text().set(strText.c_str());  // the element's own value
    } else if (!strText.empty()) {
        m_node.append_child(pugi::node_pcdata).set_value(strText.c_str());
    }
}

std::optional<std::string> XmlElement::GetAttribute(const std::string& strName) const {
    pugi::xml_attribute attr = m_node.attribute(strName.c_str());
    if (!attr) return std::nullopt;
    return std::string(attr.value());
}

void XmlElement::SetAttribute(const std::string& strName, const std::string& strValue) {
    if (!*this) return;
    pugi::xml_attribute attr = m_node.attribute(strName.c_str());
    if (!attr) attr = m_node.append_attribute(strName.c_str());
    attr.set_value(strValue.c_str());
}

XmlElement XmlElement::SelectSingleNode(const std::string& strChildName) const {
    for (pugi::xml_node child : m_node.children()) {
        if (IsElement(child) && strChildName == child.name()) return XmlElement(child);
    }
    return {};
}

std::vector<XmlElement> XmlElement::SelectNodes(const std::string& strPath) const {
    std::vector<pugi::xml_node> current;
    if (*this) current.push_back(m_node);
    std::size_t iStart = 0;
    while (true) {
        const std::size_t iSlash = strPath.find('/', iStart);
        const std::string strStep = strPath.substr(
            iStart, iSlash == std::string::npos ? std::string::npos : iSlash - iStart);
        std::vector<pugi::xml_node> next;
        // Children of nodes in document order, each node's children in
        // order: the result stays in document order.
        for (pugi::xml_node node : current) {
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (IsElement(child) && std::strcmp(child.name(), strStep.c_str()) == 0)
                    next.push_back(child);
            }
        }
        current.swap(next);
        if (iSlash == std::string::npos) break;
        iStart = iSlash + 1;
    }
    static_assert(sizeof(XmlElement) == sizeof(pugi::xml_node));
    std::vector<XmlElement> result;
    result.reserve(current.size());
    for (pugi::xml_node node : current) result.emplace_back(node);
    return result;
}

std::vector<XmlElement> XmlElement::GetElementsByTagName(const std::string& strName) const {
    std::vector<XmlElement> result;
    if (!m_node) return result;
    for (pugi::xml_node node = NextInSubtree(m_node, m_node); node;
         node = NextInSubtree(node, m_node)) {
        if (IsElement(node) && strName == node.name()) result.emplace_back(node);
    }
    return result;
}

XmlElement XmlElement::AppendChild(const std::string& strName) {
    if (!*this) return {};
    return XmlElement(m_node.append_child(strName.c_str()));
}

void XmlElement::RemoveChild(const XmlElement& child) {
    if (child.m_node && child.m_node.parent() == m_node) m_node.remove_child(child.m_node);
}

XmlDocument::XmlDocument() : m_doc(std::make_unique<pugi::xml_document>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

bool XmlDocument::Load(const std::string& strFile) {
    std::string strText;
    if (!ReadRegularFile(strFile, strText)) {
        m_doc->reset();
        m_fParsed = false;
        m_fUtf8 = false;
        return false;
    }
    return LoadXML(strText);
}

bool XmlDocument::LoadXMLInPlace(std::string& strText) {
    // A declaration anywhere but at the very start needs the whole parse,
    // from the text as it was: only a text that starts with one is read in
    // place (the result is then the same as LoadXML's).
    std::string_view strStart(strText);
    if (strStart.substr(0, 3) == "\xEF\xBB\xBF") strStart.remove_prefix(3);
    if (strStart.substr(0, 5) != "<?xml") return LoadXML(strText, XmlKeep::Content);
    m_doc->reset();
    m_pText = std::make_unique<std::string>(std::move(strText));
    strText.clear();
    const bool fMarked = m_pText->rfind("\xEF\xBB\xBF", 0) == 0;
    const pugi::xml_parse_result result = m_doc->load_buffer_inplace(
        m_pText->data(), m_pText->size(), kReadFlags, pugi::encoding_auto);
    return Finish(result, fMarked);
}

bool XmlDocument::LoadXML(const std::string& strText, XmlKeep keep) {
    const unsigned iFlags = keep == XmlKeep::Content ? kReadFlags : kParseFlags;
    m_doc->reset();
    m_pText.reset();
    const pugi::xml_parse_result result =
        m_doc->load_buffer(strText.data(), strText.size(), iFlags, pugi::encoding_auto);
    if (result && keep == XmlKeep::Content && DeclarationNeedsWholeParse(*m_doc, strText)) {
        return LoadXML(strText, XmlKeep::All);
    }
    return Finish(result, strText.rfind("\xEF\xBB\xBF", 0) == 0);
}

bool XmlDocument::Finish(const pugi::xml_parse_result& result, bool fMarked) {
    m_fParsed = result && IsWellFormedDocument(*m_doc);
    if (!m_fParsed) m_doc->reset();
    m_fUtf8 = m_fParsed && result.encoding == pugi::encoding_utf8 && !fMarked;
    // Xml() writes UTF-8 without a byte order mark whatever the text came
    // in. A declaration the text was not read by (a mark outweighs it), or
    // that made it be read otherwise (pugixml takes "encoding" anywhere in
    // it), would have every reader decode the written names wrongly: it
    // becomes a plain UTF-8 one.
    pugi::xml_node first = m_doc->first_child();
    if (m_fParsed && (result.encoding != pugi::encoding_utf8 || fMarked) &&
        first.type() == pugi::node_declaration) {
        const std::string strVersion = first.attribute("version").value();
        while (first.first_attribute()) first.remove_attribute(first.first_attribute());
        first.append_attribute("version").set_value(strVersion == "1.1" ? "1.1" : "1.0");
        first.append_attribute("encoding").set_value("UTF-8");
    }
    return m_fParsed;
}

XmlElement XmlDocument::DocumentElement() const { return XmlElement(m_doc->document_element()); }

XmlElement XmlDocument::SelectFirstAnywhere(const std::string& strName) const {
    pugi::xml_node root = *m_doc;
    for (pugi::xml_node node = NextInSubtree(root, root); node; node = NextInSubtree(node, root)) {
        if (IsElement(node) && strName == node.name()) return XmlElement(node);
    }
    return {};
}

XmlElement XmlDocument::CreateRoot(const std::string& strName) {
    if (m_doc->document_element()) return {};
    return XmlElement(m_doc->append_child(strName.c_str()));
}

namespace {

// Straight into the string: a stream would copy the whole text once more.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* pData, std::size_t iSize) override {
        m_str.append(static_cast<const char*>(pData), iSize);
    }
    std::string Take() { return std::move(m_str); }

private:
    std::string m_str;
};

}  // namespace

std::string XmlDocument::Xml() const {
    auto save = [this] {
        StringWriter writer;
        // A declaration node that came with the parsed text is written as
        // it is; none is added.
        m_doc->save(writer, "", pugi::format_raw | pugi::format_no_declaration,
                    pugi::encoding_utf8);
        return writer.Take();
    };
    // A carriage return in a text came from a reference ("&#13;"): every raw
    // one was made a line feed when the text was read, as XML reads it.
    // pugixml writes it raw, and the next reader would make it a line feed
    // and the name another one; it goes out as the reference it came as.
    // (In an attribute pugixml writes the reference itself; a raw one kept
    // in a document type or a processing instruction stays raw.)
    // Without one anywhere in the text written, there is none in a text
    // node either: no walk of the whole document.
    std::string strPlain = save();
    if (strPlain.find('\r') == std::string::npos) return strPlain;
    std::vector<std::pair<pugi::xml_node, std::string>> texts;
    const pugi::xml_node root = *m_doc;
    for (pugi::xml_node node = NextInSubtree(root, root); node; node = NextInSubtree(node, root)) {
        if (node.type() == pugi::node_pcdata && std::strchr(node.value(), '\r'))
            texts.emplace_back(node, node.value());
    }
    if (texts.empty()) return strPlain;
    // Written as a mark the text does not hold (a noncharacter), which then
    // becomes the reference.
    std::string strMark;
    for (unsigned cp = 0xFDD0; cp <= 0xFDEF && strMark.empty(); ++cp) {
        const std::string strTry = {static_cast<char>(0xEF), static_cast<char>(0xB7),
                                    static_cast<char>(0x80 | (cp & 0x3F))};
        if (strPlain.find(strTry) == std::string::npos) strMark = strTry;
    }
    if (strMark.empty()) return strPlain;
    for (auto& [node, strValue] : texts) {
        std::string strMarked;
        for (char ch : strValue) {
            if (ch == '\r')
                strMarked += strMark;
            else
                strMarked += ch;
        }
        node.set_value(strMarked.c_str());
    }
    const std::string strMarked = save();
    for (auto& [node, strValue] : texts) node.set_value(strValue.c_str());
    std::string strOut;
    strOut.reserve(strMarked.size());
    for (std::size_t i = 0; i < strMarked.size();) {
        if (strMarked.compare(i, strMark.size(), strMark) == 0) {
            strOut += "&#13;";
            i += strMark.size();
        } else {
            strOut += strMarked[i++];
        }
    }
    return strOut;
}

}  // namespace parvane
