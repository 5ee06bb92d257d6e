// SPDX-License-Identifier: GPL-3.0-or-later
// The S3 root without a store: the configuration element, the signed
// requests as a scripted server receives them, a 403 as a login challenge,
// and the policy's answers. The same on a real store: S3Test.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "box/BoxFileStore.h"
#include "config/CredentialStore.h"
#include "net/S3Policy.h"

namespace parvane {
namespace {

using test::ScriptedServer;

HttpResponse Answer(long iStatus, const std::string& strBody = "") {
    HttpResponse response;
    response.iStatus = iStatus;
    response.strBody = strBody;
    return response;
}

TEST(S3Policy, IfMatchSendsTheBareTagAndNothingForWeakOrNone) {
    const S3Policy s3;
    const ServerPolicy& web = BoxFileStore::DefaultPolicy();
    struct Case {
        const char* szTag;
        const char* szS3;
        const char* szWeb;
    };
    for (const Case& c : {Case{"\"51cdd4ea\"", "51cdd4ea", "\"51cdd4ea\""},
                          Case{"51cdd4ea", "51cdd4ea", "51cdd4ea"}, Case{"W/\"51cdd4ea\"", "", ""},
                          Case{"", "", ""}, Case{"\"", "\"", "\""}}) {
        EXPECT_EQ(s3.IfMatchFor(c.szTag), c.szS3) << c.szTag;
        EXPECT_EQ(web.IfMatchFor(c.szTag), c.szWeb) << c.szTag;
    }
}

TEST(S3Policy, LostRacesAre412And500And409FromAStoreOnly) {
    const S3Policy s3;
    const ServerPolicy& web = BoxFileStore::DefaultPolicy();
    struct Case {
        long iStatus;
        bool fS3, fWeb;
    };
    for (const Case& c :
         {Case{412, true, true}, Case{500, true, false}, Case{409, true, false},
          Case{200, false, false}, Case{403, false, false}, Case{503, false, false}}) {
        EXPECT_EQ(s3.IsLostRace(Answer(c.iStatus)), c.fS3) << c.iStatus;
        EXPECT_EQ(web.IsLostRace(Answer(c.iStatus)), c.fWeb) << c.iStatus;
    }
    HttpResponse reset = Answer(500);
    reset.fTransportError = true;
    EXPECT_FALSE(s3.IsLostRace(reset));
}

TEST(S3Policy, RefusalsSayWhichKeyWasWrong) {
    const S3Policy s3;
    auto body = [](const std::string& strCode) {
        return "<?xml version=\"1.0\"?><Error><Code>" + strCode +
               "</Code><Message></Message></Error>";
    };
    struct Case {
        long iStatus;
        std::string strBody;
        const char* szWords;  // "" for no refusal
    };
    const Case cases[] = {
        {403, body("InvalidAccessKeyId"), "does not know the access key"},
        {403, body("SignatureDoesNotMatch"), "refused the secret"},
        {403, body("AccessDenied"), "denied these keys access"},
        {403, "", "refused the access key or its secret"},  // a HEAD: no body
        {404, body("NoSuchKey"), ""},
        {200, "", ""},
    };
    for (const Case& c : cases) {
        const std::string strWords = s3.DescribeRefusal(Answer(c.iStatus, c.strBody));
        if (*c.szWords == '\0') {
            EXPECT_EQ(strWords, "") << c.iStatus;
        } else {
            EXPECT_NE(strWords.find(c.szWords), std::string::npos) << strWords;
        }
        EXPECT_EQ(BoxFileStore::DefaultPolicy().DescribeRefusal(Answer(c.iStatus, c.strBody)), "");
    }
}

// A client of alice against a scripted server, configured from a file.
struct ScriptedRoot {
    explicit ScriptedRoot(ScriptedServer::Handler handler, const std::string& strExtra)
        : server(std::move(handler)) {
        test::WriteFile(app.Path() / "ParvaneConfig.xml",
                        "<config><server_root>" + server.URL("/bucket/team") +
                            "</server_root><boxname>alice</boxname>" + strExtra + "</config>");
        inbox = std::make_unique<Inbox>(desk.Services(false), app.Str());
        inbox->LoadConfig();
    }
    ScriptedServer server;
    test::TempDir app;
    test::FakeDesktop desk;
    std::unique_ptr<Inbox> inbox;
};

TEST(S3Root, TheRegionElementMakesTheRootAnS3Root) {
    auto ok = [](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box/>");
    };
    ScriptedRoot s3(ok, "<s3_region>eu-central-1</s3_region>");
    EXPECT_EQ(s3.inbox->strS3Region(), "eu-central-1");
    EXPECT_EQ(s3.inbox->inet().S3Region, "eu-central-1");
    EXPECT_EQ(s3.inbox->strMyBoxPath(), s3.server.URL("/bucket/team/boxes/alice.box"));
    ScriptedRoot web(ok, "");
    EXPECT_EQ(web.inbox->strS3Region(), "");
    EXPECT_EQ(web.inbox->inet().S3Region, "");
    EXPECT_EQ(&BoxFileStore::PolicyFor(*web.inbox), &BoxFileStore::DefaultPolicy());
    EXPECT_NE(dynamic_cast<const S3Policy*>(&BoxFileStore::PolicyFor(*s3.inbox)), nullptr);
}

// Signed with the keys as user and password, the payload declared unsigned,
// every upload with its length, never Basic auth.
TEST(S3Root, RequestsAreSignedWithSigV4) {
    // Keeps the box file as last written, under one tag.
    auto box = std::make_shared<std::string>("<box><documents/></box>");
    auto mutex = std::make_shared<std::mutex>();
    ScriptedRoot root(
        [box, mutex](const ScriptedServer::Request& req) {
            std::lock_guard<std::mutex> lock(*mutex);
            if (req.strMethod == "PUT" && req.strPath.find("/boxes/") != std::string::npos)
                *box = req.strBody;
            return ScriptedServer::Answer("HTTP/1.1 200 OK", req.strMethod == "GET" ? *box : "",
                                          {"ETag: \"51cdd4ea9f946e884293ab85c1945eba\""});
        },
        "<s3_region>eu-central-1</s3_region>");
    root.inbox->UseLogin("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    const test::TempDir local;
    test::WriteFile(local.Path() / "body.bin", std::string(5000, 'b'));
    HttpRequest put;
    put.strMethod = "PUT";
    put.strURL = root.inbox->GetFullDocPath("body.bin");
    put.strBodyFile = (local.Path() / "body.bin").string();
    put.strIfNoneMatch = "*";
    EXPECT_EQ(root.inbox->PutDocument(put).iStatus, 200);
    EXPECT_TRUE(root.inbox->UpdateDocStatus("bob", "body.bin", false, true))
        << "box written on the bare tag";
    const auto requests = root.server.Requests();
    ASSERT_GE(requests.size(), 3u);
    for (const auto& req : requests) {
        SCOPED_TRACE(req.strMethod + " " + req.strPath);
        const std::string strAuth = req.Header("Authorization");
        EXPECT_EQ(strAuth.rfind("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/", 0), 0u) << strAuth;
        EXPECT_NE(strAuth.find("/eu-central-1/s3/aws4_request"), std::string::npos) << strAuth;
        EXPECT_EQ(strAuth.find("wJalrXUtnFEMI"), std::string::npos)
            << "the secret itself is never sent";
        EXPECT_EQ(req.Header("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
        EXPECT_TRUE(req.HasHeader("x-amz-date"));
        if (req.strMethod == "PUT") {
            EXPECT_TRUE(req.HasHeader("Content-Length"));
            EXPECT_FALSE(req.HasHeader("Transfer-Encoding"));
        }
    }
    EXPECT_EQ(requests[0].Header("Content-Length"), "5000");
    EXPECT_EQ(requests[0].Header("If-None-Match"), "*");
    EXPECT_EQ(requests[2].strMethod, "PUT");
    EXPECT_EQ(requests[2].Header("If-Match"), "51cdd4ea9f946e884293ab85c1945eba");
}

TEST(S3Root, ARegionThatIsNoRegionNameIsRefusedBeforeAnyRequest) {
    ScriptedRoot root(
        [](const ScriptedServer::Request&) { return ScriptedServer::Answer("HTTP/1.1 200 OK"); },
        "<s3_region>us-east-1:evil</s3_region>");
    root.inbox->UseLogin("AKIDEXAMPLE", "secret");
    const HttpResponse response = root.inbox->FetchDocument(root.inbox->strMyBoxPath());
    EXPECT_TRUE(response.fTransportError);
    EXPECT_NE(response.strError.find("is not a region name"), std::string::npos)
        << response.strError;
    EXPECT_EQ(root.server.RequestCount(), 0u);
}

// A store that answers 500 to every conditional write: retried as lost
// races, then given up within the bound, and said so.
TEST(S3Root, A500ForEveryWriteEndsWithinTheBound) {
    ScriptedRoot root(
        [](const ScriptedServer::Request& req) {
            if (req.strMethod == "PUT")
                return ScriptedServer::Answer("HTTP/1.1 500 Internal Server Error");
            return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><documents/></box>",
                                          {"ETag: \"0123\""});
        },
        "<s3_region>us-east-1</s3_region>");
    root.inbox->UseLogin("AKID", "secret");
    const UpdateResult result = root.inbox->UpdateDocStatus("alice", "x.txt", false, true);
    EXPECT_FALSE(result);
    EXPECT_NE(result.strWhy.find("kept changing on the server"), std::string::npos)
        << result.strWhy;
    std::size_t iPuts = 0;
    for (const auto& req : root.server.Requests()) {
        iPuts += req.strMethod == "PUT" ? 1 : 0;
        // An object store is never asked for WebDAV locks.
        EXPECT_TRUE(req.strMethod == "GET" || req.strMethod == "HEAD" || req.strMethod == "PUT")
            << req.strMethod;
    }
    EXPECT_EQ(iPuts, static_cast<std::size_t>(S3Policy().MaxConflicts()));
}

// A keyring that holds one login and counts the questions.
class OneLoginStore : public CredentialStore {
public:
    bool IsAvailable() override { return true; }
    std::optional<StoredLogin> Find(const std::string&, const std::string&) override {
        ++iFinds;
        return StoredLogin{"AKID", "secret"};
    }
    bool Store(const std::string&, const std::string&, const StoredLogin&,
               const std::string&) override {
        return true;
    }
    int iFinds = 0;
};

// A store sends no challenge: the keys the keyring keeps go signed with the
// very first request, never an unsigned one that the store refuses first.
// A web server's challenge still comes before the keyring is asked.
TEST(S3Root, TheKeyringsKeysGoWithTheFirstRequest) {
    struct Case {
        const char* szName;
        std::string strExtra;
        int iFinds;
        bool fSigned;
    };
    for (const Case& c : {Case{"S3 root", "<s3_region>us-east-1</s3_region>", 1, true},
                          Case{"web root", "", 0, false}}) {
        SCOPED_TRACE(c.szName);
        ScriptedRoot root(
            [](const ScriptedServer::Request& req) {
                if (req.HasHeader("Authorization") || req.Header("x-amz-content-sha256").empty())
                    return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><documents/></box>");
                return ScriptedServer::Answer("HTTP/1.1 403 Forbidden",
                                              "<Error><Code>AccessDenied</Code></Error>");
            },
            c.strExtra);
        OneLoginStore store;
        root.inbox->UseCredentialStore(&store);
        ASSERT_TRUE(root.inbox->RefreshBox(root.inbox->strMyBoxPath()).WasRead());
        EXPECT_EQ(store.iFinds, c.iFinds);
        const std::vector<ScriptedServer::Request> requests = root.server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(
            requests[0].Header("Authorization").rfind("AWS4-HMAC-SHA256 Credential=AKID/", 0) == 0,
            c.fSigned)
            << requests[0].Header("Authorization");
        EXPECT_EQ(root.desk.prompts.iLoginCalls, 0);
    }
}

// A store answers 403 to missing or wrong keys: that asks for the login on
// an S3 root, within the same two prompts as a 401; elsewhere a 403 is a
// plain refusal.
TEST(S3Root, A403AsksForTheKeysOnlyOnAnS3Root) {
    struct Case {
        const char* szName;
        std::string strExtra;
        int iPrompts;
    };
    for (const Case& c :
         {Case{"S3 root", "<s3_region>us-east-1</s3_region>", 2}, Case{"web root", "", 0}}) {
        SCOPED_TRACE(c.szName);
        ScriptedRoot root(
            [](const ScriptedServer::Request&) {
                return ScriptedServer::Answer("HTTP/1.1 403 Forbidden",
                                              "<Error><Code>SignatureDoesNotMatch</Code></Error>");
            },
            c.strExtra);
        root.desk.prompts.loginAnswers = {LoginAnswer{true, "AKID", "wrong"},
                                          LoginAnswer{true, "AKID", "wrong again"}};
        const UpdateResult result = root.inbox->UpdateDocStatus("alice", "x.txt", false, true);
        EXPECT_FALSE(result);
        EXPECT_EQ(root.desk.prompts.iLoginCalls, c.iPrompts);
        // One request, and one more after the first prompt (the second
        // prompt's keys stay for the next request).
        EXPECT_EQ(root.server.RequestCount(), c.iPrompts > 0 ? 2u : 1u);
        if (c.iPrompts > 0) {
            EXPECT_NE(result.strWhy.find("refused the secret given for the access key"),
                      std::string::npos)
                << result.strWhy;
        }
    }
}

}  // namespace
}  // namespace parvane
