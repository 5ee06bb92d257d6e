// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs the fuzz targets found, kept as ordinary cases: a box file changed
// the way UpdateDocStatus changes it and read back from its text must keep
// every other entry as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "box/BoxFile.h"
#include "xml/Xml.h"

using namespace parvane;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, mark

Entries EntriesOf(const XmlDocument& doc) {
    Entries entries;
    for (const XmlElement& entry : doc.SelectFirstAnywhere("documents").SelectNodes("document")) {
        entries.emplace_back(entry.Text(), entry.GetAttribute("new").value_or("(none)"));
    }
    return entries;
}

// An ASCII text as UTF-16, little-endian, with its byte order mark.
std::string Utf16LE(const std::string& strAscii) {
    std::string strOut = "\xff\xfe";
    for (char ch : strAscii) {
        strOut += ch;
        strOut += '\0';
    }
    return strOut;
}

struct RewriteCase {
    const char* pszWhat;
    std::string strBox;
    std::string strDocName;
    bool fRemove;
    bool fNew;
    Entries expected;  // the entries read back from the rewritten text
};

}  // namespace

TEST(FuzzRegression, RewrittenBoxFilesReadBackAsWritten) {
    const std::vector<RewriteCase> cases = {
        // The text is written as UTF-8: a declaration that named another
        // encoding made the next reader decode every accented name wrongly.
        {"Latin-1 declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><documents>"
         "<document new=\"yes\">caf\xe9.doc</document><document "
         "new=\"no\">r\xe9sum\xe9.txt</document>"
         "</documents></r>",
         "new.doc",
         false,
         true,
         {{"caf\xc3\xa9.doc", "yes"}, {"r\xc3\xa9sum\xc3\xa9.txt", "no"}, {"new.doc", "yes"}}},
        {"Latin-1 declaration, the accented entry re-marked",
         "<?xml version='1.0' encoding='latin1'?><r><documents><document "
         "new=\"yes\">caf\xe9.doc</document>"
         "<document new=\"no\">b.doc</document></documents></r>",
         "caf\xc3\xa9.doc",
         false,
         false,
         {{"b.doc", "no"}, {"caf\xc3\xa9.doc", "no"}}},
        // pugixml finds "encoding" anywhere in the declaration.
        {"Latin-1 named by another attribute of the declaration",
         "<?xml version=\"1.0\" no-encoding=\"ISO-8859-1\"?><r><documents>"
         "<document new=\"yes\">caf\xe9.doc</document></documents></r>",
         "new.doc",
         false,
         true,
         {{"caf\xc3\xa9.doc", "yes"}, {"new.doc", "yes"}}},
        // A byte order mark outweighs the declaration when reading; the
        // text is written without one.
        {"UTF-8 byte order mark with a Latin-1 declaration",
         "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><documents>"
         "<document new=\"no\">caf\xc3\xa9.doc</document></documents></r>",
         "new.doc",
         false,
         true,
         {{"caf\xc3\xa9.doc", "no"}, {"new.doc", "yes"}}},
        {"UTF-16 with a declaration",
         Utf16LE("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><documents/></r>"),
         "a.doc",
         false,
         true,
         {{"a.doc", "yes"}}},
        // "&#0;" leaves an empty text node that is written as an empty
        // element and then read back without one: the name stays empty.
        {"character reference to NUL",
         "<r><documents><document new=\"no\">&#0;x</document><document "
         "new=\"yes\">b</document></documents></r>",
         "b",
         true,
         false,
         {{"", "no"}}},
        // A carriage return can only come as "&#13;" (a raw one is read as a
        // line end); it is written as a reference again and read back as it
        // was, so that a rewrite leaves other entries as they were.
        {"carriage returns in a name",
         "<r><documents><document "
         "new=\"no\">a&#13;b&#13;&#10;c\r\r&#13;</document></documents></r>",
         "other",
         false,
         true,
         {{"a\rb\r\nc\n\n\r", "no"}, {"other", "yes"}}},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        XmlDocument doc;
        ASSERT_TRUE(doc.LoadXML(c.strBox));
        XmlElement documents = doc.SelectFirstAnywhere("documents");
        ASSERT_TRUE(documents);
        ApplyStatus(documents, c.strDocName, c.fRemove, c.fNew);
        ASSERT_TRUE(HoldsStatus(documents, c.strDocName, c.fRemove, c.fNew));

        const std::string strWritten = doc.Xml();
        XmlDocument reread;
        ASSERT_TRUE(reread.LoadXML(strWritten)) << strWritten;
        EXPECT_EQ(EntriesOf(reread), c.expected) << strWritten;
        EXPECT_TRUE(
            HoldsStatus(reread.SelectFirstAnywhere("documents"), c.strDocName, c.fRemove, c.fNew));

        // From the first rewrite on the text no longer changes.
        XmlDocument again;
        ASSERT_TRUE(again.LoadXML(reread.Xml()));
        EXPECT_EQ(again.Xml(), reread.Xml());
    }
}
