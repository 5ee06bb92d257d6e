// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "TempDir.h"
#include "xml/Xml.h"

using namespace parvane;

namespace {

std::vector<std::string> Texts(const std::vector<XmlElement>& elements) {
    std::vector<std::string> texts;
    for (const auto& e : elements) texts.push_back(e.Text());
    return texts;
}

}  // namespace

TEST(Xml, RewritePassesEverythingThrough) {
    // Declaration, doctype, comments, processing instructions, attributes,
    // white space between elements, CDATA and escapes all survive a rewrite.
    const std::string strText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE anything>\n"
        "<!-- top -->\n"
        "<inbox owner=\"alice\" x='1'>\n"
        "  <box_list><boxname>bob</boxname><!-- c --><boxname> carol </boxname></box_list>\n"
        "  <?app hint?>\n"
        "  <documents><document new=\"yes\">a &amp; b &lt;c&gt;</document>"
        "<document new=\"no\"><![CDATA[x<y]]></document></documents>\n"
        "</inbox>";
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXML(strText));
    EXPECT_TRUE(doc.Parsed());
    const std::string strOut = doc.Xml();
    // pugixml writes attributes with double quotes; otherwise byte for byte.
    std::string strExpected = strText;
    strExpected.replace(strExpected.find("x='1'"), 5, "x=\"1\"");
    EXPECT_EQ(strOut, strExpected);

    XmlDocument again;
    ASSERT_TRUE(again.LoadXML(strOut));
    EXPECT_EQ(again.Xml(), strOut);
    EXPECT_EQ(again.DocumentElement().Name(), "inbox");
    EXPECT_EQ(again.DocumentElement().GetAttribute("owner"), "alice");
}

// What XML would normalise on the next read is written as the reference
// it came in as: a carriage return in text or in an attribute.
TEST(Xml, ACarriageReturnStaysOne) {
    // A document type and a processing instruction keep theirs raw, as they
    // came (no reference can stand there).
    const std::string strText =
        "<!DOCTYPE box [\r\n<!ELEMENT box ANY>\r\n]>\r\n<box>\r\n<d "
        "a=\"1&#13;2\">x&#13;y&#13;&#10;z"
        "</d>\n<![CDATA[c\r\nd]]><?pi a\r\nb?>\xef\xb7\x90</box>";
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXML(strText));
    const std::string strOut = doc.Xml();
    EXPECT_EQ(strOut,
              "<!DOCTYPE box [\r\n<!ELEMENT box ANY>\r\n]>\n<box>\n<d a=\"1&#13;2\">x&#13;y&#13;\nz"
              "</d>\n<![CDATA[c\nd]]><?pi a\r\nb?>\xef\xb7\x90</box>");
    EXPECT_EQ(doc.DocumentElement().SelectSingleNode("d").Text(), "x\ry\r\nz");
    XmlDocument again;
    ASSERT_TRUE(again.LoadXML(strOut));
    EXPECT_EQ(again.DocumentElement().SelectSingleNode("d").Text(), "x\ry\r\nz");
    EXPECT_EQ(again.DocumentElement().SelectSingleNode("d").GetAttribute("a"), "1\r2");
}

TEST(Xml, NoDeclarationIsAdded) {
    XmlDocument parsed;
    ASSERT_TRUE(parsed.LoadXML("<a><b/></a>"));
    EXPECT_EQ(parsed.Xml(), "<a><b/></a>");

    XmlDocument created;
    XmlElement root = created.CreateRoot("document");
    ASSERT_TRUE(root);
    root.AppendChild("name").SetText("plan.doc");
    root.AppendChild("description").SetText("x & <y>");
    EXPECT_EQ(
        created.Xml(),
        "<document><name>plan.doc</name><description>x &amp; &lt;y&gt;</description></document>");
    EXPECT_FALSE(created.CreateRoot("second"));  // one root only
}

TEST(Xml, LoadAndLoadXmlFailures) {
    const std::string cases[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",  // two roots
        "<a/>text",  // text outside the root
        "just text",
        "<a x=\"1\" x=\"2\"/>",
        "<a/><?xml version=\"1.0\"?>",
        "<![CDATA[x]]><a/>",
        "<?xml version=\"1.0\"?>",
    };
    for (const std::string& strText : cases) {
        XmlDocument doc;
        EXPECT_FALSE(doc.LoadXML(strText)) << strText;
        EXPECT_FALSE(doc.Parsed()) << strText;
        EXPECT_FALSE(doc.DocumentElement()) << strText;
    }

    test::TempDir dir;
    XmlDocument doc;
    EXPECT_FALSE(doc.Load((dir.Path() / "missing.xml").string()));
    test::WriteFile(dir.Path() / "bad.xml", "<config><server_root>x</config>");
    EXPECT_FALSE(doc.Load((dir.Path() / "bad.xml").string()));
    test::WriteFile(dir.Path() / "good.xml",
                    "\xEF\xBB\xBF<config><boxname>b\xC3\xA4</boxname></config>");
    ASSERT_TRUE(doc.Load((dir.Path() / "good.xml").string()));
    EXPECT_EQ(doc.DocumentElement().SelectSingleNode("boxname").Text(), "b\xC3\xA4");
    // A failed load leaves nothing behind from the earlier one.
    EXPECT_FALSE(doc.LoadXML("<broken"));
    EXPECT_FALSE(doc.DocumentElement());
}

TEST(Xml, RepeatedAttributesAreFoundAmongMany) {
    // Few attributes are compared pairwise, many through a set: both ways
    // must find the same repeats, in both parses.
    for (int iCount : {3, 16, 17, 5000}) {
        std::string strAttrs;
        for (int i = 0; i < iCount; ++i) strAttrs += " a" + std::to_string(i) + "=\"v\"";
        for (const XmlKeep keep : {XmlKeep::All, XmlKeep::Content}) {
            XmlDocument distinct;
            EXPECT_TRUE(distinct.LoadXML("<r><e" + strAttrs + "/></r>", keep)) << iCount;
            XmlDocument repeated;
            EXPECT_FALSE(repeated.LoadXML("<r><e" + strAttrs + " a0=\"w\"/></r>", keep)) << iCount;
        }
    }
}

TEST(Xml, TextConcatenatesAllCharacterDataUntrimmed) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXML(
        "<r><e>  a<i>b<j>c</j></i><!-- no --><![CDATA[ d ]]>&#65;&amp;\n</e><w> </w></r>"));
    XmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.SelectSingleNode("e").Text(), "  abc d A&\n");
    EXPECT_EQ(root.SelectSingleNode("w").Text(), " ");
    EXPECT_EQ(XmlElement().Text(), "");

    XmlElement e = root.SelectSingleNode("e");
    e.SetText("new");
    EXPECT_EQ(e.Text(), "new");
    EXPECT_EQ(doc.Xml(), "<r><e>new</e><w> </w></r>");
}

TEST(Xml, SelectionsFollowDocumentOrder) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.LoadXML("<inbox>"
                    "<?boxname pi?>"
                    "<box_list><boxname>b1</boxname><other><boxname>nested</boxname></"
                    "other><boxname>b2</boxname></box_list>"
                    "<box_list><boxname>b3</boxname></box_list>"
                    "<documents><document>d1</document><document>d2</document></documents>"
                    "<deep><documents><document>d3</document></documents></deep>"
                    "</inbox>"));
    XmlElement root = doc.DocumentElement();
    EXPECT_EQ(Texts(root.SelectNodes("box_list/boxname")),
              (std::vector<std::string>{"b1", "b2", "b3"}));
    EXPECT_EQ(Texts(root.SelectNodes("documents/document")),
              (std::vector<std::string>{"d1", "d2"}));
    EXPECT_TRUE(root.SelectNodes("nothing/here").empty());
    EXPECT_EQ(Texts(root.GetElementsByTagName("document")),
              (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_EQ(Texts(root.GetElementsByTagName("boxname")),
              (std::vector<std::string>{"b1", "nested", "b2", "b3"}));
    // A processing instruction with the name is not an element.
    EXPECT_EQ(root.SelectSingleNode("boxname").Name(), "");
    EXPECT_FALSE(root.SelectSingleNode("boxname"));
    EXPECT_EQ(root.SelectSingleNode("box_list").SelectSingleNode("boxname").Text(), "b1");
    EXPECT_EQ(doc.SelectFirstAnywhere("documents").Text(), "d1d2");
    EXPECT_FALSE(doc.SelectFirstAnywhere("none"));
}

TEST(Xml, AttributesAndTreeChanges) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.LoadXML("<inbox><documents><document "
                    "new=\"yes\">a</document><document>b</document></documents></inbox>"));
    XmlElement docs = doc.DocumentElement().SelectSingleNode("documents");
    auto list = docs.GetElementsByTagName("document");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetAttribute("new"), "yes");
    EXPECT_EQ(list[1].GetAttribute("new"), std::nullopt);
    list[0].SetAttribute("new", "no");
    list[1].SetAttribute("new", "yes");
    EXPECT_EQ(list[0].GetAttribute("new"), "no");

    // Removing listed nodes while walking the list taken before.
    for (const XmlElement& e : list) docs.RemoveChild(e);
    EXPECT_TRUE(docs.GetElementsByTagName("document").empty());
    // A node that is not a child is left alone.
    doc.DocumentElement().RemoveChild(docs.AppendChild("document"));
    XmlElement added = docs.SelectSingleNode("document");
    ASSERT_TRUE(added);
    added.SetText("c");
    added.SetAttribute("new", "yes");
    EXPECT_EQ(doc.Xml(),
              "<inbox><documents><document new=\"yes\">c</document></documents></inbox>");
}

TEST(Xml, EntityDefinitionsAreNeverExpanded) {
    std::string strBomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    strBomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        strBomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) strBomb += "&lol" + std::to_string(i - 1) + ";";
        strBomb += "\">\n";
    }
    strBomb += "]>\n<lolz><boxname>&lol9;</boxname></lolz>";

    XmlDocument doc;
    // The document type is kept as it is; the reference stays plain text
    // (expanded, it would be a billion characters).
    ASSERT_TRUE(doc.LoadXML(strBomb));
    EXPECT_EQ(doc.DocumentElement().SelectSingleNode("boxname").Text(), "&lol9;");
    EXPECT_LT(doc.Xml().size(), strBomb.size() + 16);
    EXPECT_NE(doc.Xml().find("<!DOCTYPE lolz ["), std::string::npos);
}

TEST(Xml, DeepNestingDoesNotExhaustTheStack) {
    const int iDepth = 200000;
    std::string strText;
    for (int i = 0; i < iDepth; ++i) strText += "<d>";
    strText += "x";
    for (int i = 0; i < iDepth; ++i) strText += "</d>";
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXML(strText));
    EXPECT_EQ(doc.DocumentElement().Text(), "x");
    EXPECT_EQ(doc.DocumentElement().GetElementsByTagName("d").size(),
              static_cast<std::size_t>(iDepth - 1));
    EXPECT_FALSE(doc.SelectFirstAnywhere("none"));
    EXPECT_EQ(doc.Xml(), strText);
}
