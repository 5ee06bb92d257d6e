// SPDX-License-Identifier: GPL-3.0-or-later
// The change UpdateDocStatus makes to the documents list of a box file, and
// the test by which a file read back is found to hold it.
#pragma once

#include <string>

#include "xml/Xml.h"
#include "xml/XmlTextEdits.h"

namespace parvane {

// Takes out every document entry of that name (the matches decided before
// the first removal) and, unless only removing, appends one with the mark
// "yes" (fNew) or "no". A file laid out one entry a line keeps that layout.
// pEdits, when it has the text the tree was read from (read with its white
// space or without), is told the same change as edits of that text, or
// gives up where the text does not show it for certain; the tree then only
// has the entries taken out and the new one appended, and a rewrite needs
// the change made again on a tree read with all its white space.
void ApplyStatus(XmlElement& documents, const std::string& strDocName, bool fRemove, bool fNew,
                 XmlTextEdits* pEdits = nullptr);

// Whether the documents list holds the change: an entry of that name with
// its mark, or no entry of that name after a removal.
bool HoldsStatus(const XmlElement& documents, const std::string& strDocName, bool fRemove,
                 bool fNew);

// Whether every entry's name reads the same on a parse for reading as on
// the whole one (each is one text or none): else the list is to be decided
// on the whole parse.
bool NamesReadAlike(const XmlElement& documents);

// Whether the documents list has an entry of that name.
bool ListsDocument(const XmlElement& documents, const std::string& strDocName);

}  // namespace parvane
