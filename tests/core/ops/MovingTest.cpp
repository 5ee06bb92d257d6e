// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a document of the own box into another box, on the dev server:
// listed in the target first, then taken out of the own box; a failure on
// the way never leaves it in no box.
#include <gtest/gtest.h>

#include "ServerInboxFixture.h"
#include "ops/Moving.h"

namespace parvane::test {
namespace {

using MovingTest = ServerInboxFixture;

TEST_F(MovingTest, ADocumentGoesFromTheOwnBoxToTheTarget) {
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "carol");
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_EQ(EntryState("carol", "welcome.txt"), "yes");
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "");
}

TEST_F(MovingTest, ATargetThatFailsLeavesTheDocumentWhereItWas) {
    m_server.InjectFault("status 500 prefix=/boxes/carol.box count=all");
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "carol");
    EXPECT_FALSE(result);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    m_server.ClearFaults();
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
    EXPECT_EQ(EntryState("carol", "welcome.txt"), "");
}

TEST_F(MovingTest, ARemovalThatFailsIsReportedAndKeepsItInBoth) {
    m_server.InjectFault("status 500 method=PUT prefix=/boxes/alice.box count=all");
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "carol");
    EXPECT_FALSE(result);
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("carol"), std::string::npos);
    m_server.ClearFaults();
    EXPECT_EQ(EntryState("carol", "welcome.txt"), "yes");
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
}

// Onto the own box's entry: listed again as new in one update, and no news
// to this client's own announcements.
TEST_F(MovingTest, OntoTheOwnBoxItIsListedAgainAsNew) {
    ASSERT_TRUE(m_inbox->UpdateDocStatus("alice", "welcome.txt", false, false));
    ASSERT_EQ(EntryState("alice", "welcome.txt"), "no");
    m_server.ClearRequestLog();
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "alice");
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
    EXPECT_EQ(Puts().size(), 1u) << m_server.RequestLog();
    EXPECT_TRUE(m_inbox->docsListedHere().contains("welcome.txt"));
}

// With a place for the words, a failure is kept there and not shown: a move
// of several tells once for all.
TEST_F(MovingTest, AFailureIsKeptUntoldWhenAskedTo) {
    m_server.InjectFault("status 500 prefix=/boxes/carol.box count=all");
    std::string strUntold;
    const UpdateResult result = MoveDocumentTo(*m_inbox, "welcome.txt", "carol", &strUntold);
    m_server.ClearFaults();
    EXPECT_FALSE(result);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_NE(strUntold.find("carol"), std::string::npos) << strUntold;
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
}

TEST_F(MovingTest, ABoxNameThatCannotBeUsedIsRefusedBeforeAnyRequest) {
    const UpdateResult result = m_inbox->MoveDocument("welcome.txt", "../carol");
    EXPECT_FALSE(result);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(m_server.RequestLog().empty()) << m_server.RequestLog();
    EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
}

}  // namespace
}  // namespace parvane::test
