// SPDX-License-Identifier: GPL-3.0-or-later
// The XML document services: a thin layer over pugixml with just what the
// inbox needs. No DTD is processed and no entity beyond the five predefined
// ones is expanded.
#pragma once

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace parvane {

class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node node) : m_node(node) {}

    explicit operator bool() const { return m_node.type() == pugi::node_element; }
    std::string Name() const;

    // The concatenated character data of the element and its descendants,
    // exactly as parsed (no trimming).
    std::string Text() const;
    // Replaces the whole content by one text node.
    void SetText(const std::string& strText);

    std::optional<std::string> GetAttribute(const std::string& strName) const;
    void SetAttribute(const std::string& strName, const std::string& strValue);

    // The first child element with that name, or none.
    XmlElement SelectSingleNode(const std::string& strChildName) const;
    // A path of child names separated by "/", relative to this element
    // ("box_list/boxname"): every match in document order.
    std::vector<XmlElement> SelectNodes(const std::string& strPath) const;
    // Every descendant element with that name, in document order.
    std::vector<XmlElement> GetElementsByTagName(const std::string& strName) const;

    // Appends a new child element with that name and returns it.
    XmlElement AppendChild(const std::string& strName);
    // Takes a child element out of the tree.
    void RemoveChild(const XmlElement& child);

    pugi::xml_node Node() const { return m_node; }

private:
    pugi::xml_node m_node;
};

// What a parse keeps of a text.
enum class XmlKeep {
    // Everything a rewrite must pass through.
    All,
    // For reading only, never to be written back: white space that is an
    // element's whole content is kept, other white-space-only text (between
    // elements) is not, which takes a third of the nodes out of a typical
    // file. What is accepted or refused is the same as with All.
    Content,
};

class XmlDocument {
public:
    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    // Reads and parses a whole local file. False for a missing file or text
    // that is not well-formed.
    bool Load(const std::string& strFile);
    // Parses a whole text. False when it is not well-formed.
    bool LoadXML(const std::string& strText, XmlKeep keep = XmlKeep::All);
    // The same as LoadXML with XmlKeep::Content, parsing in the text's own
    // memory where it can, which saves copying a large text: strText then
    // moves into the document and is left empty (the parse takes it apart).
    bool LoadXMLInPlace(std::string& strText);
    bool Parsed() const { return m_fParsed; }
    // Parsed from UTF-8 without a byte order mark, so that the nodes' places
    // in the text (XmlTextEdits) are those of the text as given, and a
    // written node's bytes fit in it.
    bool ReadAsUtf8() const { return m_fUtf8; }

    // The root element, or none.
    XmlElement DocumentElement() const;
    // The first element with that name anywhere in the document ("//name").
    XmlElement SelectFirstAnywhere(const std::string& strName) const;
    // Creates the root element of an empty document.
    XmlElement CreateRoot(const std::string& strName);

    // The whole document as XML text, without added whitespace; the XML
    // declaration only when the parsed text had one.
    std::string Xml() const;

private:
    // Well-formedness beyond pugixml's and the declaration a text was read by.
    bool Finish(const pugi::xml_parse_result& result, bool fMarked);
    // Declared first: the parsed nodes may point into it.
    std::unique_ptr<std::string> m_pText;
    std::unique_ptr<pugi::xml_document> m_doc;
    bool m_fParsed = false;
    bool m_fUtf8 = false;
};

}  // namespace parvane
