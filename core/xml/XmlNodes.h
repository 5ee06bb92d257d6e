// SPDX-License-Identifier: GPL-3.0-or-later
// Direct reads of the nodes of a parsed document. pugixml declares its node
// structures only in its own source, so every accessor is a call into the
// shared library: a walk over the 100,000 entries of a large box file costs
// a dozen calls per entry, as much as the parse. These mirror the layout of
// pugixml's usual build and are used only once a check has found that they
// read a sample document exactly as the accessors do (XmlNodesUsable).
#pragma once

#include <cstdint>
#include <pugixml.hpp>

namespace parvane::xmlnodes {

struct Attribute {
    std::uintptr_t header;
    char* name;  // null for the empty string
    char* value;
    Attribute* prevCyclic;
    Attribute* next;
};

struct Node {
    std::uintptr_t header;  // the low four bits: the node's type
    char* name;
    char* value;
    Node* parent;
    Node* firstChild;
    Node* prevCyclic;
    Node* next;
    Attribute* firstAttribute;
};

// True when the mirror reads pugixml's nodes as its accessors do; checked
// on the first call.
bool Usable();

inline const Node* Of(pugi::xml_node node) {
    return reinterpret_cast<const Node*>(node.internal_object());
}
inline pugi::xml_node_type TypeOf(const Node* p) {
    return static_cast<pugi::xml_node_type>(p->header & 15u);
}
inline const char* NameOf(const Node* p) { return p->name ? p->name : ""; }
inline const char* ValueOf(const Node* p) { return p->value ? p->value : ""; }
inline const char* NameOf(const Attribute* p) { return p->name ? p->name : ""; }
inline const char* ValueOf(const Attribute* p) { return p->value ? p->value : ""; }

}  // namespace parvane::xmlnodes
