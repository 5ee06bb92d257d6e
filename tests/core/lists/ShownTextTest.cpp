// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/ShownText.h"

using namespace parvane;

namespace {

// Every class of control: C0 (tab, line feed, escape, bell), DEL, C1 in
// UTF-8 (CSI, OSC, NEL), a lone C1 byte, the overrides, the embeddings and
// the isolates; plain text and other characters pass.
TEST(ShownText, TerminalTextLeavesNoControlOfAnyClass) {
    struct Case {
        const char* szName;
        std::string strIn;
        std::string strOut;
    };
    const std::vector<Case> cases = {
        {"plain", "plan.doc", "plan.doc"},
        {"letters of other scripts", "\xd9\x85\xd8\xb3\xd9\x88\xd8\xaf\xd9\x87 \xe6\x96\x87.txt",
         "\xd9\x85\xd8\xb3\xd9\x88\xd8\xaf\xd9\x87 \xe6\x96\x87.txt"},
        {"escape sequence", "a\x1b]0;title\x07z", "a?]0;title?z"},
        {"line breaks and tab", "a\r\nb\tc", "a??b?c"},
        {"NUL", std::string("a\0b", 3), "a?b"},
        {"DEL",
         "a\x7f"
         "b",
         "a?b"},
        {"C1 CSI (U+009B)",
         "a\xc2\x9b"
         "2J",
         "a?2J"},
        {"C1 OSC (U+009D)",
         "a\xc2\x9d"
         "0;x",
         "a?0;x"},
        {"C1 NEL (U+0085)",
         "a\xc2\x85"
         "b",
         "a?b"},
        {"U+00A0 is no control",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"lone C1 byte",
         "a\x9b"
         "2J",
         "a?2J"},
        {"invalid UTF-8",
         "a\xff\xfe"
         "b",
         "a??b"},
        {"LRE U+202A",
         "a\xe2\x80\xaa"
         "b",
         "a?b"},
        {"RLE U+202B",
         "a\xe2\x80\xab"
         "b",
         "a?b"},
        {"PDF U+202C",
         "a\xe2\x80\xac"
         "b",
         "a?b"},
        {"LRO U+202D",
         "a\xe2\x80\xad"
         "b",
         "a?b"},
        {"RLO U+202E",
         "invoice\xe2\x80\xae"
         "fdp.sh",
         "invoice?fdp.sh"},
        {"LRI U+2066",
         "a\xe2\x81\xa6"
         "b",
         "a?b"},
        {"RLI U+2067",
         "a\xe2\x81\xa7"
         "b",
         "a?b"},
        {"FSI U+2068",
         "a\xe2\x81\xa8"
         "b",
         "a?b"},
        {"PDI U+2069",
         "a\xe2\x81\xa9"
         "b",
         "a?b"},
        {"U+2065 is no control",
         "a\xe2\x81\xa5"
         "b",
         "a\xe2\x81\xa5"
         "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalText(c.strIn), c.strOut) << c.szName;
}

TEST(ShownText, VisibleBidiShowsEachControlAndLeavesTheRest) {
    EXPECT_EQ(VisibleBidi("invoice\xe2\x80\xae"
                          "fdp.sh"),
              "invoice[U+202E]fdp.sh");
    EXPECT_EQ(VisibleBidi("\xe2\x80\xaa\xe2\x81\xa9"), "[U+202A][U+2069]");
    EXPECT_EQ(VisibleBidi("<b>plan\xc2\x9b.doc"), "<b>plan\xc2\x9b.doc");
    EXPECT_EQ(VisibleBidi("bad\xff"), "bad\xff");
    for (unsigned cp = 0; cp < 0x3000; ++cp)
        EXPECT_EQ(IsBidiControl(cp),
                  (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
            << cp;
}

}  // namespace

namespace {

TEST(ShownText, HidePasswordsMasksTheLoginOfEveryAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://user:pass@host/boxes/a.box", "http://user:***@host/boxes/a.box"},
        {"https://u:p%40ss@h:8443", "https://u:***@h:8443"},
        {"the server answered 404 for http://a:b@h/x and https://c:d@i/y.",
         "the server answered 404 for http://a:***@h/x and https://c:***@i/y."},
        {"http://user@host/", "http://user@host/"},
        {"http://host:8080/a@b", "http://host:8080/a@b"},
        {"http://host/?q=a:b@c", "http://host/?q=a:b@c"},
        {"no address: a:b@c", "no address: a:b@c"},
        {"http://:secret@host/", "http://:***@host/"},
        {"http://a:b:c@d@host/", "http://a:***@host/"},
        {"ends http://", "ends http://"},
    };
    for (const auto& [strIn, strOut] : cases) EXPECT_EQ(HidePasswords(strIn), strOut) << strIn;
}

}  // namespace
