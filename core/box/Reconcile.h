// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing a keyed list in step with the entries of a box file.
#pragma once

#include <vector>

#include "lists/ListItems.h"
#include "xml/Xml.h"

namespace parvane {

// Meets each node's text (adding the names not listed yet at the end, in
// node order), marks met items "C", and removes the items no node named.
// For documents the icon follows the entry: 2 when its "new" attribute is
// exactly "yes", else 1, for new and listed items alike; boxes get 1.
void ReconcileList(ListItems& list, const std::vector<XmlElement>& nodes, bool fDocuments,
                   ListChanges* pChanges = nullptr);

// The same over the entries at "pszList/pszEntry" below root, in document
// order (as SelectNodes gives them), walked once. With fPlainOnly an entry
// that holds more than one run of plain text leaves the list as it was and
// gives false: a reading parse may have dropped white space inside it.
// pChanges, when given, is told what changed.
bool ReconcileEntries(ListItems& list, const XmlElement& root, const char* pszList,
                      const char* pszEntry, bool fDocuments, bool fPlainOnly,
                      ListChanges* pChanges = nullptr);

// True when every node holds nothing or one run of plain text (no markup, no
// CDATA section): its text then reads the same from a document parsed
// without the white space between elements.
bool HoldOnlyText(const std::vector<XmlElement>& nodes);

}  // namespace parvane
