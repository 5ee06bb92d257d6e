// SPDX-License-Identifier: GPL-3.0-or-later
// Text that came from a server, a file or a person (a document's or a box's
// name, a description, a server's words, a path) as the window shows it:
// never read as markup, its direction overrides shown instead of acting.
// Every widget that shows such text takes it through here.
#pragma once

#include <QString>
#include <string>

class QMessageBox;
class QInputDialog;

namespace parvane {

// The text for a widget that shows plain text: a bidirectional control
// becomes "[U+202E]" and the like (VisibleBidi), so that a name shows its
// real extension, and the password of an address in it "***".
QString ShownPlain(const std::string& strText);
QString ShownPlain(const QString& strText);

// Plain text for a place that reads rich text whatever it is given, such
// as a tooltip (Qt takes a text that looks like markup as markup): escaped,
// its line breaks kept. Takes text already made ShownPlain.
QString AsRichText(const QString& strPlain);

// Plain text as a tooltip shows it whole: unchanged when Qt would read it
// as plain text anyway, else AsRichText. Takes text already made ShownPlain.
QString PlainToolTip(const QString& strPlain);

// Plain text for a desktop notice's body on a server that reads the body
// as markup (it announces "body-markup"): '&', '<' and '>' escaped, so that
// "&amp;" and "<b>" in a name show as they are. Takes text already made
// ShownPlain.
QString AsNoticeMarkup(const QString& strPlain);

// Every text of the dialog read as plain text.
void MakePlain(QMessageBox& box);
void MakePlain(QInputDialog& dialog);

}  // namespace parvane
