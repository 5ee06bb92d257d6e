#include "Xml.h"

namespace parvane {
// TODO: stub
std::string XmlElement::Name() const { return m_node.name(); }
std::string XmlElement::Text() const { return {}; }
void XmlElement::SetText(const std::string&) {}
std::optional<std::string> XmlElement::GetAttribute(const std::string&) const { return {}; }
void XmlElement::SetAttribute(const std::string&, const std::string&) {}
XmlElement XmlElement::SelectSingleNode(const std::string&) const { return {}; }
std::vector<XmlElement> XmlElement::SelectNodes(const std::string&) const { return {}; }
std::vector<XmlElement> XmlElement::GetElementsByTagName(const std::string&) const { return {}; }
XmlElement XmlElement::AppendChild(const std::string&) { return {}; }
void XmlElement::RemoveChild(const XmlElement&) {}

XmlDocument::XmlDocument() : m_doc(std::make_unique<pugi::xml_document>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;
bool XmlDocument::Load(const std::string&) { return false; }
bool XmlDocument::LoadXML(const std::string&) { return false; }
XmlElement XmlDocument::DocumentElement() const { return {}; }
XmlElement XmlDocument::SelectFirstAnywhere(const std::string&) const { return {}; }
XmlElement XmlDocument::CreateRoot(const std::string&) { return {}; }
std::string XmlDocument::Xml() const { return {}; }
}  // namespace parvane
