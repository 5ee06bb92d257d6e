// SPDX-License-Identifier: GPL-3.0-or-later
// Changes to several entries of the own box at once, against the
// development server: one box-file write for all, the order kept, names no
// longer listed reported, a refusal when none is.
#include <gtest/gtest.h>

#include "ServerInboxFixture.h"
#include "ops/Marking.h"

namespace parvane::test {
namespace {

using Marking = ServerInboxFixture;
using EntryList = std::vector<std::pair<std::string, std::string>>;

TEST_F(Marking, SeveralMarkedInOneWriteInPlace) {
    struct Case {
        const char* pszName;
        std::vector<std::string> names;
        bool fNew;
        EntryList after;
        std::vector<std::string> notListed;
        int nPuts;
    };
    const Case cases[] = {
        {"BothRead",
         {"welcome.txt", "minutes.2024-05.txt"},
         false,
         {{"welcome.txt", "no"}, {"minutes.2024-05.txt", "no"}},
         {},
         1},
        {"BothNewAgain",
         {"welcome.txt", "minutes.2024-05.txt"},
         true,
         {{"welcome.txt", "yes"}, {"minutes.2024-05.txt", "yes"}},
         {},
         1},
        {"AlreadySoWritesNothing",
         {"welcome.txt"},
         true,
         {{"welcome.txt", "yes"}, {"minutes.2024-05.txt", "yes"}},
         {},
         0},
        {"OneGoneTheOtherMarked",
         {"gone.txt", "minutes.2024-05.txt"},
         false,
         {{"welcome.txt", "yes"}, {"minutes.2024-05.txt", "no"}},
         {"gone.txt"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_server.ClearRequestLog();
        const ManyResult result = MarkInMyBox(*m_inbox, c.names, c.fNew);
        EXPECT_TRUE(result.update.fDone) << result.update.strWhy;
        EXPECT_EQ(Entries("alice"), c.after);
        EXPECT_EQ(result.notListed, c.notListed);
        EXPECT_EQ(static_cast<int>(Puts().size()), c.nPuts);
    }
    // None listed: refused, nothing written.
    m_server.ClearRequestLog();
    const ManyResult none = MarkInMyBox(*m_inbox, {"gone.txt", "away.txt"}, false);
    EXPECT_EQ(none.update.outcome, UpdateOutcome::Refused);
    EXPECT_TRUE(Puts().empty());
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_F(Marking, SeveralRemovedInOneWrite) {
    const std::string strBefore = ServerFile("boxes/alice.box");
    ManyResult result = RemoveManyFromMyBox(*m_inbox, {"gone.txt"});
    EXPECT_EQ(result.update.outcome, UpdateOutcome::Refused);
    EXPECT_EQ(ServerFile("boxes/alice.box"), strBefore);

    m_server.ClearRequestLog();
    result = RemoveManyFromMyBox(*m_inbox, {"welcome.txt", "gone.txt", "minutes.2024-05.txt"});
    EXPECT_TRUE(result.update.fDone) << result.update.strWhy;
    EXPECT_EQ(result.notListed, std::vector<std::string>{"gone.txt"});
    EXPECT_TRUE(Entries("alice").empty());
    EXPECT_EQ(Puts().size(), 1u);
    // The documents stay on the server.
    EXPECT_TRUE(ServerHas("documents/welcome.txt"));
}

}  // namespace
}  // namespace parvane::test
