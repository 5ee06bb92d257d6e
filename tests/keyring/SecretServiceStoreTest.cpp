// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring on a real Secret Service, and the inbox's use of it: a login
// is kept only when the user asked and the server accepted it, taken before
// any prompt (and asked for only when the server asks for a login), replaced only by one the server
// accepted, and never written anywhere but into the keyring's own (encrypted) files.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ApacheServer.h"
#include "CliProcess.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "SecretScan.h"
#include "SecretServiceStore.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace parvane;
using namespace parvane::test;

namespace {

fs::path SessionFolder() { return fs::path(std::getenv("PARVANE_KEYRING_SESSION")); }

// How many items the keyring holds for a server root, of any schema.
int ItemsFor(const std::string& strRoot) {
    GHashTable* pAttributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(pAttributes, const_cast<char*>("server_root"),
                        const_cast<char*>(strRoot.c_str()));
    GList* pItems =
        secret_password_searchv_sync(nullptr, pAttributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    g_hash_table_unref(pAttributes);
    const int n = static_cast<int>(g_list_length(pItems));
    g_list_free_full(pItems, g_object_unref);
    return n;
}

std::string MakeUsers(const fs::path& file, const std::string& strUser,
                      const std::string& strPassword) {
    std::string strLine;
    EXPECT_EQ(RunWithInput({"htpasswd", "-niB", strUser}, strPassword + "\n", &strLine), 0);
    WriteFile(file, strLine);
    return file.string();
}

// A seeded dev server that asks ann for her password, and a client of
// alice's box on it.
class RememberedLogin : public ::testing::Test {
protected:
    RememberedLogin()
        : m_strPassword(RandomSecret()),
          m_server({.usersFile = MakeUsers(m_users.Path() / "htpasswd", "ann", m_strPassword),
                    .fSeed = true}) {
        WriteFile(m_app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + m_server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
    }

    // A fresh client, as at a new start.
    std::unique_ptr<Inbox> Start(FakeDesktop& desk) {
        auto inbox = std::make_unique<Inbox>(desk.Services(), m_app.Str());
        inbox->LoadConfig();
        inbox->UseCredentialStore(&m_store);
        inbox->TakeStoredLogin();
        return inbox;
    }
    bool Refreshed(Inbox& inbox) {
        inbox.RefreshBox(inbox.strMyBoxPath());
        return inbox.lvDocs().Count() == 2;
    }

    TempDir m_users;
    std::string m_strPassword;
    DevServer m_server;
    TempDir m_app;
    SecretServiceStore m_store;
};

}  // namespace

TEST(SecretServiceStore, KeepsOneLoginPerServerRootAndUser) {
    SecretServiceStore store;
    ASSERT_TRUE(store.IsAvailable());
    const std::string strRoot = "http://127.0.0.1:9/inbox/";
    EXPECT_FALSE(store.Find(strRoot, "alice"));

    EXPECT_TRUE(store.Store(strRoot, "alice", {"ann", "first"}, ""));
    ASSERT_TRUE(store.Find(strRoot, "alice"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "ann");
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "first");

    // The same user again replaces her entry.
    EXPECT_TRUE(store.Store(strRoot, "alice", {"ann", "second"}, "ann"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "second");
    EXPECT_EQ(ItemsFor(strRoot), 1);

    // Another server root is another entry.
    EXPECT_TRUE(store.Store("http://127.0.0.1:9/other/", "alice", {"bob", "b"}, ""));
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "ann");

    // Another user replacing ann's login: hers goes.
    EXPECT_TRUE(store.Store(strRoot, "alice", {"carl", "third"}, "ann"));
    EXPECT_EQ(ItemsFor(strRoot), 1);
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "carl");
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "third");

    // A password of any bytes comes back whole.
    const std::string strOdd = "sp ace\t\"quote\" ü €";
    EXPECT_TRUE(store.Store(strRoot, "alice", {"carl", strOdd}, "carl"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, strOdd);
}

// A password written into the server's address stays out of what the
// keyring does not keep secret: the item's attributes and its label.
TEST(SecretServiceStore, APasswordInTheAddressIsNeitherAttributeNorLabel) {
    SecretServiceStore store;
    ASSERT_TRUE(store.IsAvailable());
    const std::string strSecretPart = "addr" + RandomSecret();
    const std::string strRoot = "http://ann:" + strSecretPart + "@127.0.0.1:9/inbox/";
    ASSERT_TRUE(store.Store(strRoot, "alice", {"ann", "kept"}, ""));
    ASSERT_TRUE(store.Find(strRoot, "alice"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "kept");
    EXPECT_EQ(ItemsFor(strRoot), 0);

    GHashTable* pNone = g_hash_table_new(g_str_hash, g_str_equal);
    GList* pItems =
        secret_password_searchv_sync(nullptr, pNone, SECRET_SEARCH_ALL, nullptr, nullptr);
    g_hash_table_unref(pNone);
    int nOurs = 0;
    for (GList* p = pItems; p; p = p->next) {
        auto* pItem = static_cast<SecretRetrievable*>(p->data);
        gchar* pszLabel = secret_retrievable_get_label(pItem);
        const std::string strLabel = pszLabel ? pszLabel : "";
        g_free(pszLabel);
        EXPECT_EQ(strLabel.find(strSecretPart), std::string::npos) << strLabel;
        GHashTable* pAttributes = secret_retrievable_get_attributes(pItem);
        GHashTableIter it;
        gpointer pKey = nullptr, pValue = nullptr;
        g_hash_table_iter_init(&it, pAttributes);
        while (g_hash_table_iter_next(&it, &pKey, &pValue)) {
            const std::string strValue = static_cast<const char*>(pValue);
            EXPECT_EQ(strValue.find(strSecretPart), std::string::npos)
                << static_cast<const char*>(pKey) << "=" << strValue;
            nOurs += strValue.find("127.0.0.1:9/inbox/") != std::string::npos &&
                     strValue.find("ann:") != std::string::npos;
        }
        g_hash_table_unref(pAttributes);
    }
    g_list_free_full(pItems, g_object_unref);
    EXPECT_EQ(nOurs, 1);  // the item is there, under the address without it
}

// Two people of one keyring, one server: each box its own login.
TEST(SecretServiceStore, KeepsOneLoginPerServerRootAndBox) {
    SecretServiceStore store;
    ASSERT_TRUE(store.IsAvailable());
    const std::string strRoot = "http://127.0.0.1:9/shared/";
    EXPECT_TRUE(store.Store(strRoot, "alice", {"ann", "hers"}, ""));
    EXPECT_TRUE(store.Store(strRoot, "bob", {"ben", "his"}, ""));
    ASSERT_TRUE(store.Find(strRoot, "alice"));
    ASSERT_TRUE(store.Find(strRoot, "bob"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "ann");
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "hers");
    EXPECT_FALSE(store.Find(strRoot, "alice")->fUnderRootOnly);
    EXPECT_EQ(store.Find(strRoot, "bob")->strUserName, "ben");
    EXPECT_EQ(store.Find(strRoot, "bob")->strPassword, "his");
    EXPECT_FALSE(store.Find(strRoot, "carol"));
    // Another user for bob's box replaces bob's, not alice's.
    EXPECT_TRUE(store.Store(strRoot, "bob", {"bea", "new"}, "ben"));
    EXPECT_EQ(store.Find(strRoot, "bob")->strUserName, "bea");
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "ann");
    EXPECT_EQ(ItemsFor(strRoot), 2);
}

// A login kept by an older version, under the server root alone.
void StoreUnderRootOnly(const std::string& strRoot, const std::string& strUser,
                        const std::string& strPassword) {
    static const SecretSchema older = {"org.parvane.Login",
                                       SECRET_SCHEMA_NONE,
                                       {{"server_root", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    ASSERT_TRUE(secret_password_store_sync(&older, SECRET_COLLECTION_DEFAULT, "older",
                                           strPassword.c_str(), nullptr, nullptr, "server_root",
                                           strRoot.c_str(), "user", strUser.c_str(), nullptr));
}

// Existing users keep their login: the older entry is found for a box that
// has none of its own, and never wins over the box's own.
TEST(SecretServiceStore, ALoginUnderTheOlderKeyIsStillFound) {
    SecretServiceStore store;
    ASSERT_TRUE(store.IsAvailable());
    const std::string strRoot = "http://127.0.0.1:9/older/";
    StoreUnderRootOnly(strRoot, "ann", "kept");
    ASSERT_TRUE(store.Find(strRoot, "alice"));
    EXPECT_EQ(store.Find(strRoot, "alice")->strUserName, "ann");
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "kept");
    EXPECT_TRUE(store.Find(strRoot, "alice")->fUnderRootOnly);
    EXPECT_TRUE(store.Store(strRoot, "alice", {"ann", "own"}, ""));
    EXPECT_EQ(store.Find(strRoot, "alice")->strPassword, "own");
    EXPECT_FALSE(store.Find(strRoot, "alice")->fUnderRootOnly);
}

TEST(SecretServiceStore, WithoutASessionBusThereIsNone) {
    const std::string strAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    SecretServiceStore store;
    EXPECT_FALSE(store.IsAvailable());
    EXPECT_FALSE(store.Find("http://127.0.0.1:9/", "alice"));
    EXPECT_FALSE(store.Store("http://127.0.0.1:9/", "alice", {"ann", "pw"}, ""));
    // The inbox then never offers to remember.
    FakeDesktop desk;
    Inbox inbox(desk.Services(), "/nowhere");
    inbox.UseCredentialStore(&store);
    EXPECT_FALSE(inbox.CanRememberLogin());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", strAddress.c_str(), 1);
}

TEST_F(RememberedLogin, KeptOnlyWhenAskedAndAcceptedByTheServer) {
    // Not asked: nothing kept.
    {
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", m_strPassword, false}};
        auto inbox = Start(desk);
        EXPECT_TRUE(inbox->CanRememberLogin());
        EXPECT_TRUE(Refreshed(*inbox));
        EXPECT_FALSE(m_store.Find(m_server.BaseURL(), "alice"));
    }
    // Asked, but refused by the server, twice: nothing kept.
    {
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", "wrong", true},
                                     LoginAnswer{true, "ann", "wrong2", true}};
        auto inbox = Start(desk);
        EXPECT_FALSE(Refreshed(*inbox));
        EXPECT_FALSE(m_store.Find(m_server.BaseURL(), "alice"));
    }
    // A wrong one, then the right one: the right one is kept once a
    // request with it has been answered (the read gives up after its two
    // prompts; the next one goes with the login last typed).
    {
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", "wrong", true},
                                     LoginAnswer{true, "ann", m_strPassword, true}};
        auto inbox = Start(desk);
        EXPECT_FALSE(Refreshed(*inbox));
        EXPECT_FALSE(m_store.Find(m_server.BaseURL(), "alice"));
        EXPECT_TRUE(Refreshed(*inbox));
        EXPECT_EQ(desk.prompts.iLoginCalls, 2);
        ASSERT_TRUE(m_store.Find(m_server.BaseURL(), "alice"));
        EXPECT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strUserName, "ann");
        EXPECT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strPassword, m_strPassword);
    }
    // The next start asks nothing.
    FakeDesktop desk;
    auto inbox = Start(desk);
    EXPECT_TRUE(Refreshed(*inbox));
    EXPECT_EQ(desk.prompts.iLoginCalls, 0);
}

TEST_F(RememberedLogin, AStaleLoginAsksAgainAndIsReplacedOnlyByAnAcceptedOne) {
    // The password changed on the server since it was remembered.
    ASSERT_TRUE(m_store.Store(m_server.BaseURL(), "alice", {"ann", "old password"}, ""));
    {
        // Asked again; a wrong answer and a cancel leave the old entry.
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", "still wrong", true},
                                     LoginAnswer{false, "", "", false}};
        auto inbox = Start(desk);
        EXPECT_FALSE(Refreshed(*inbox));
        EXPECT_EQ(desk.prompts.iLoginCalls, 2);
        EXPECT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strPassword, "old password");
    }
    {
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", m_strPassword, true}};
        auto inbox = Start(desk);
        EXPECT_TRUE(Refreshed(*inbox));
        EXPECT_EQ(desk.prompts.iLoginCalls, 1);
        EXPECT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strPassword, m_strPassword);
        EXPECT_EQ(ItemsFor(m_server.BaseURL()), 1);
    }
}

// Upgraded from a version that kept the login under the server root: the
// start takes it without a prompt and, once the server accepted it, keeps
// it under the box too.
TEST_F(RememberedLogin, ALoginKeptUnderTheServerRootAloneStillLogsIn) {
    StoreUnderRootOnly(m_server.BaseURL(), "ann", m_strPassword);
    FakeDesktop desk;
    Inbox inbox(desk.Services(), m_app.Str());
    inbox.LoadConfig();
    inbox.UseCredentialStore(&m_store);
    EXPECT_TRUE(Refreshed(inbox));
    EXPECT_EQ(desk.prompts.iLoginCalls, 0);
    ASSERT_TRUE(m_store.Find(m_server.BaseURL(), "alice"));
    EXPECT_FALSE(m_store.Find(m_server.BaseURL(), "alice")->fUnderRootOnly);
    EXPECT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strPassword, m_strPassword);
    EXPECT_EQ(ItemsFor(m_server.BaseURL()), 2);  // the older entry is left for others
}

// The keyring, counted: what the inbox asked of it.
class CountingStore : public CredentialStore {
public:
    explicit CountingStore(CredentialStore& store) : m_store(store) {}
    bool IsAvailable() override {
        ++nQuestions;
        return m_store.IsAvailable();
    }
    std::optional<StoredLogin> Find(const std::string& strServerRoot,
                                    const std::string& strBox) override {
        ++nQuestions;
        ++nFinds;
        return m_store.Find(strServerRoot, strBox);
    }
    bool Store(const std::string& strServerRoot, const std::string& strBox,
               const StoredLogin& login, const std::string& strReplacedUser) override {
        ++nQuestions;
        return m_store.Store(strServerRoot, strBox, login, strReplacedUser);
    }
    int nQuestions = 0;
    int nFinds = 0;

private:
    CredentialStore& m_store;
};

// As the desktop client starts: the keyring given, no login taken before the
// first request. The remembered login goes at the server's first challenge,
// without a prompt; a server that asks for none never has the keyring asked.
TEST_F(RememberedLogin, TheKeyringIsAskedOnlyWhenTheServerAsksForALogin) {
    ASSERT_TRUE(m_store.Store(m_server.BaseURL(), "alice", {"ann", m_strPassword}, ""));
    {
        CountingStore counted(m_store);
        FakeDesktop desk;
        Inbox inbox(desk.Services(), m_app.Str());
        inbox.LoadConfig();
        inbox.UseCredentialStore(&counted);
        EXPECT_TRUE(Refreshed(inbox));
        EXPECT_EQ(desk.prompts.iLoginCalls, 0);
        EXPECT_EQ(counted.nFinds, 1);
        // Later reads go with it; the keyring is not asked again.
        EXPECT_TRUE(Refreshed(inbox));
        EXPECT_EQ(counted.nFinds, 1);
    }
    {
        // A stale entry: the prompt follows the refused one, as before.
        ASSERT_TRUE(m_store.Store(m_server.BaseURL(), "alice", {"ann", "old password"}, "ann"));
        CountingStore counted(m_store);
        FakeDesktop desk;
        desk.prompts.loginAnswers = {LoginAnswer{true, "ann", m_strPassword, false}};
        Inbox inbox(desk.Services(), m_app.Str());
        inbox.LoadConfig();
        inbox.UseCredentialStore(&counted);
        EXPECT_TRUE(Refreshed(inbox));
        EXPECT_EQ(desk.prompts.iLoginCalls, 1);
        EXPECT_EQ(counted.nFinds, 1);
    }
    {
        DevServer open({.fSeed = true});
        TempDir app;
        WriteFile(app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + open.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        CountingStore counted(m_store);
        FakeDesktop desk;
        Inbox inbox(desk.Services(), app.Str());
        inbox.LoadConfig();
        inbox.UseCredentialStore(&counted);
        EXPECT_TRUE(Refreshed(inbox));
        EXPECT_EQ(counted.nQuestions, 0);
    }
}

TEST_F(RememberedLogin, CommandLineTakesTheSameEntryWithKeyring) {
    const std::string strConfig = (m_app.Path() / "ParvaneConfig.xml").string();
    // No terminal and no netrc: without the keyring the login cannot be given.
    const CliResult without = RunCliProgram({"--config", strConfig, "list"});
    EXPECT_NE(without.iExit, 0);
    const CliResult none = RunCliProgram({"--config", strConfig, "--keyring", "list"});
    EXPECT_NE(none.iExit, 0);

    ASSERT_TRUE(m_store.Store(m_server.BaseURL(), "alice", {"ann", m_strPassword}, ""));
    const CliResult with = RunCliProgram({"--config", strConfig, "--keyring", "list"});
    EXPECT_EQ(with.iExit, 0) << with.strErr;
    EXPECT_NE(with.strOut.find("new\twelcome.txt"), std::string::npos) << with.strOut;
    EXPECT_EQ(with.strOut.find(m_strPassword), std::string::npos);
    EXPECT_EQ(with.strErr.find(m_strPassword), std::string::npos);
}

// The security suite's scan, over the keyring's own files too: they hold the
// password encrypted, never in the clear; no other file holds it.
TEST_F(RememberedLogin, ThePasswordIsInNoFileInTheClear) {
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    FakeDesktop desk;
    desk.prompts.loginAnswers = {LoginAnswer{true, "ann", m_strPassword, true}};
    auto inbox = Start(desk);
    EXPECT_TRUE(Refreshed(*inbox));
    ASSERT_EQ(m_store.Find(m_server.BaseURL(), "alice")->strPassword, m_strPassword);
    EXPECT_TRUE(inbox->OpenDocument("welcome.txt", "", false).fMarkedRead);

    const fs::path keyrings = SessionFolder() / "data" / "keyrings";
    ASSERT_TRUE(fs::is_directory(keyrings));
    size_t nKeyringFiles = 0;
    for (const auto& entry : fs::directory_iterator(keyrings))
        nKeyringFiles += entry.is_regular_file();
    EXPECT_GT(nKeyringFiles, 0u);
    const std::vector<std::string> secrets = {m_strPassword, Base64("ann:" + m_strPassword)};
    for (const fs::path& root : {SessionFolder(), m_app.Path(), m_server.Root(),
                                 fs::path(PARVANE_BIN_DIR).parent_path()}) {
        for (const std::string& strFile : FilesHolding(root, secrets, since))
            ADD_FAILURE() << "the password is in the clear in " << strFile;
    }
    for (const std::string& strLine : AllCommandLines())
        EXPECT_EQ(strLine.find(m_strPassword), std::string::npos);
}
