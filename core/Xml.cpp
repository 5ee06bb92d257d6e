#include "Xml.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace parvane {

namespace {

// Keep everything a rewrite must pass through: white space between
// elements (also around the root, hence fragment mode), comments, processing
// instructions, the declaration and the document type. pugixml never expands
// entities of a DTD, only the five predefined ones and character references.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                                 pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype |
                                 pugi::parse_fragment;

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

// What pugixml lets through but a well-formed document may not have: other
// than exactly one root element, text outside it, a declaration that is not
// first, or an attribute given twice on one element.
bool IsWellFormedDocument(const pugi::xml_document& doc) {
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

    std::unordered_set<std::string_view> names;
    for (pugi::xml_node node = NextInSubtree(doc, doc); node; node = NextInSubtree(node, doc)) {
        if (!IsElement(node) || !node.first_attribute() || !node.first_attribute().next_attribute()) continue;
        names.clear();
        for (pugi::xml_attribute attr : node.attributes()) {
            if (!names.insert(attr.name()).second) return false;
        }
    }
    return true;
}

}  // namespace

std::string XmlElement::Name() const { return m_node.name(); }

std::string XmlElement::Text() const {
    std::string strText;
    if (!m_node) return strText;
    for (pugi::xml_node node = NextInSubtree(m_node, m_node); node; node = NextInSubtree(node, m_node)) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) strText += node.value();
    }
    return strText;
}

void XmlElement::SetText(const std::string& strText) {
    if (!*this) return;
    while (m_node.first_child()) m_node.remove_child(m_node.first_child());
    if (!strText.empty()) m_node.append_child(pugi::node_pcdata).set_value(strText.c_str());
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
        const std::string strStep = strPath.substr(iStart, iSlash == std::string::npos ? std::string::npos : iSlash - iStart);
        std::vector<pugi::xml_node> next;
        // Children of nodes in document order, each node's children in
        // order: the result stays in document order.
        for (pugi::xml_node node : current) {
            for (pugi::xml_node child : node.children()) {
                if (IsElement(child) && strStep == child.name()) next.push_back(child);
            }
        }
        current.swap(next);
        if (iSlash == std::string::npos) break;
        iStart = iSlash + 1;
    }
    return std::vector<XmlElement>(current.begin(), current.end());
}

std::vector<XmlElement> XmlElement::GetElementsByTagName(const std::string& strName) const {
    std::vector<XmlElement> result;
    if (!m_node) return result;
    for (pugi::xml_node node = NextInSubtree(m_node, m_node); node; node = NextInSubtree(node, m_node)) {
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
    std::ifstream in(strFile, std::ios::binary);
    if (!in) {
        m_doc->reset();
        m_fParsed = false;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        m_doc->reset();
        m_fParsed = false;
        return false;
    }
    return LoadXML(ss.str());
}

bool XmlDocument::LoadXML(const std::string& strText) {
    const pugi::xml_parse_result result =
        m_doc->load_buffer(strText.data(), strText.size(), kParseFlags, pugi::encoding_auto);
    m_fParsed = result && IsWellFormedDocument(*m_doc);
    if (!m_fParsed) m_doc->reset();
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

std::string XmlDocument::Xml() const {
    std::ostringstream ss;
    // A declaration node that came with the parsed text is written as it
    // is; none is added.
    m_doc->save(ss, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return ss.str();
}

}  // namespace parvane
