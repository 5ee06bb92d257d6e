// SPDX-License-Identifier: GPL-3.0-or-later
// The demo and test server, driven over real loopback HTTP with libcurl.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "ProjectVersion.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::DevServerOptions;
using parvane::test::Fault;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

// Drives a DevServer over real loopback HTTP and checks what clients see, what reaches the disk
// and what the server logs. A test fills a Call, Perform runs it as one blocking libcurl transfer,
// and the callbacks gather the answer into a Reply; Get, Head, Put, Lock and Unlock are thin
// wrappers around it. Tests of the fixture share its setup of a fault-enabled server with two
// folders, while the others build a server with the options they need. Effects that the server
// finishes after the client has gone, such as an abort being logged, are polled for with
// WaitUntil. Injected faults are consumed or cleared before the normal behaviour is checked again.
struct Reply {
    CURLcode iCode = CURLE_OK;
    // Stays 0 when no status line came in, so a connection cut before the answer can be told from
    // one cut in the middle of a body.
    long iStatus = 0;
    std::string strBody;
    std::map<std::string, std::string> headers;  // names in lower case
    double dSeconds = 0;

    // The name must be given in lower case, as OnHeader stores it. An absent header and one with
    // an empty value both come back as "".
    std::string Header(const std::string& strName) const {
        auto it = headers.find(strName);
        return it == headers.end() ? "" : it->second;
    }
};

// The members have defaults so that callers can name just the ones they need in a designated
// initializer, in the order declared here.
struct Call {
    std::string strMethod = "GET";
    std::string strURL = {};
    std::optional<std::string> body = {};   // PUT body
    std::vector<std::string> headers = {};  // "Name: value"
    std::string strUserPwd = {};            // "user:password" for Basic
    // Upper limit for the whole transfer, in milliseconds. The stall tests lower it so that an
    // answer that never finishes ends as CURLE_OPERATION_TIMEDOUT.
    long iTimeoutMs = 5000;
    // Keeps libcurl from resolving "/../" and "/./" itself before sending. The path test needs
    // this, or the server would never receive those segments.
    bool fPathAsIs = false;
};

// libcurl may deliver a body in many pieces, so each one is appended. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t OnBody(char* p, size_t cb, size_t n, void* pOut) {
    static_cast<std::string*>(pOut)->append(p, cb * n);
    return cb * n;
}

// libcurl calls this once per header line, line ending included. The status line and the closing
// blank line have no colon and are skipped. "ETag: "x"" followed by CR LF is stored as etag with
// the value "x", quotes kept. If a name occurs twice, the later value replaces the earlier one.
size_t OnHeader(char* p, size_t cb, size_t n, void* pOut) {
    std::string strLine(p, cb * n);
    size_t iColon = strLine.find(':');
    if (iColon != std::string::npos) {
        std::string strName = strLine.substr(0, iColon);
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& c : strName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string strValue = strLine.substr(iColon + 1);
        strValue.erase(0, strValue.find_first_not_of(' '));
        while (!strValue.empty() && (strValue.back() == '\r' || strValue.back() == '\n'))
            strValue.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(pOut))[strName] = strValue;
    }
    return cb * n;
}

// Read position in a PUT body. The string is borrowed, so it has to outlive the transfer.
struct UploadSource {
    const std::string* pData;
    size_t iPos = 0;
};

// Hands out the next piece of the body, at most as much as libcurl has room for. Once iPos reaches
// the end the count is 0, which libcurl takes as the end of the upload.
size_t OnRead(char* p, size_t cb, size_t n, void* pIn) {
    auto* pSource = static_cast<UploadSource*>(pIn);
    size_t iCount = std::min(cb * n, pSource->pData->size() - pSource->iPos);
    std::memcpy(p, pSource->pData->data() + pSource->iPos, iCount);
    pSource->iPos += iCount;
    return iCount;
}

// Uses a fresh handle for each request, so no connection, option or login carries over from one
// call to the next and several threads can call it at once. A failed transfer is not an error
// here: the caller finds it in iCode, along with whatever part of the answer had arrived.
Reply Perform(const Call& call) {
    Reply reply;
    CURL* pCurl = curl_easy_init();
    curl_easy_setopt(pCurl, CURLOPT_URL, call.strURL.c_str());
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &reply.strBody);
    curl_easy_setopt(pCurl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(pCurl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, call.iTimeoutMs);
    // Without this libcurl may use signals for its timeouts, which does not go together with the
    // tests that send requests from several threads.
    curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
    if (call.fPathAsIs) curl_easy_setopt(pCurl, CURLOPT_PATH_AS_IS, 1L);
    if (!call.strUserPwd.empty()) {
        curl_easy_setopt(pCurl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(pCurl, CURLOPT_USERPWD, call.strUserPwd.c_str());
    }
    // Points into call.body without copying it. Both the Call and this object live until
    // curl_easy_perform has returned.
    UploadSource source{call.body ? &*call.body : nullptr};
    if (call.strMethod == "HEAD") {
        // Sends HEAD and tells libcurl to expect no body. If only the method word were changed,
        // libcurl would wait for the bytes that Content-Length announces.
        curl_easy_setopt(pCurl, CURLOPT_NOBODY, 1L);
    } else if (call.strMethod == "PUT") {
        curl_easy_setopt(pCurl, CURLOPT_UPLOAD, 1L);
        static const std::string strEmpty;
        // A PUT with no body set is sent as a PUT of zero bytes, since OnRead needs a string to
        // read from.
        if (!source.pData) source.pData = &strEmpty;
        curl_easy_setopt(pCurl, CURLOPT_READFUNCTION, &OnRead);
        curl_easy_setopt(pCurl, CURLOPT_READDATA, &source);
        // With the size known, libcurl announces it as Content-Length rather than sending the body
        // in chunks.
        curl_easy_setopt(pCurl, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(source.pData->size()));
    } else if (call.strMethod != "GET") {
        // Changes the method word alone, so DELETE, POST, MKCOL, OPTIONS, LOCK and UNLOCK go out
        // without a body, even if the Call has one.
        curl_easy_setopt(pCurl, CURLOPT_CUSTOMREQUEST, call.strMethod.c_str());
    }
    // A header name with nothing after the colon removes that header. libcurl would otherwise add
    // "Expect: 100-continue" to larger uploads and hold the body back while waiting for an interim
    // answer.
    curl_slist* pHeaders = curl_slist_append(nullptr, "Expect:");
    for (const std::string& strHeader : call.headers)
        pHeaders = curl_slist_append(pHeaders, strHeader.c_str());
    // libcurl keeps the pointer and does not copy the list, so the list may be freed only after
    // the transfer.
    curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders);
    reply.iCode = curl_easy_perform(pCurl);
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &reply.iStatus);
    curl_easy_getinfo(pCurl, CURLINFO_TOTAL_TIME, &reply.dSeconds);
    curl_slist_free_all(pHeaders);
    curl_easy_cleanup(pCurl);
    return reply;
}

Reply Get(const std::string& strURL, std::vector<std::string> headers = {}) {
    return Perform({.strMethod = "GET", .strURL = strURL, .headers = std::move(headers)});
}
Reply Head(const std::string& strURL, std::vector<std::string> headers = {}) {
    return Perform({.strMethod = "HEAD", .strURL = strURL, .headers = std::move(headers)});
}
// Sets the body even when strBody is empty, so an empty file is uploaded with a Content-Length of
// 0.
Reply Put(const std::string& strURL, const std::string& strBody,
          std::vector<std::string> headers = {}) {
    return Perform(
        {.strMethod = "PUT", .strURL = strURL, .body = strBody, .headers = std::move(headers)});
}

// Gives iRepeat * 256 + 5 bytes, so 1029 for a repeat of 4. Code that stops at a NUL or converts
// line ends would change the length or the content.
std::string AllByteValues(int iRepeat) {
    std::string str;
    for (int r = 0; r < iRepeat; ++r)
        for (int i = 0; i < 256; ++i) str += static_cast<char>(i);
    // The explicit length is needed because the literal starts with a NUL; without it the string
    // would be built empty.
    str += std::string("\0\0\r\n\0", 5);
    return str;
}

// Every file below folder, as paths relative to it.
std::set<std::string> ListTree(const fs::path& folder) {
    // Folders are entries of their own next to the files, so a test can also see that no folder
    // was created. An empty result means that nothing at all is there.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// Sends raw bytes and closes without reading an answer.
void SendRawAndClose(int iPort, const std::string& strBytes) {
    // Goes around libcurl because the test needs a request that breaks its own promise about the
    // length. An ASSERT that fails in here returns from this function alone, not from the test
    // that called it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(iPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // MSG_NOSIGNAL turns a connection closed by the peer into an error result; otherwise SIGPIPE
    // would end the whole test process.
    ASSERT_EQ(send(fd, strBytes.data(), strBytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(strBytes.size()));
    close(fd);
}

// Polls every 10 ms and returns as soon as the condition holds. The condition runs on the caller's
// thread and may run many times, so it must be repeatable.
template <typename F>
bool WaitUntil(F condition, int iMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so a condition that became true during the final sleep
    // still counts.
    return condition();
}

// Returns standard output alone and drops the exit status. A command that cannot be started gives
// an empty string, just like one that prints nothing, so callers check for text they expect.
std::string RunCommand(const std::string& strCommand) {
    std::string strOut;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe) return strOut;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pPipe)) > 0) strOut.append(buf, n);
    pclose(pPipe);
    return strOut;
}

// GoogleTest builds the fixture anew for each test, so every test talks to its own DevServer and
// starts without fault rules or locks from another one.
class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders have to be there first, because the server answers 409 to a PUT into a
        // folder that does not exist and does not create it.
        fs::create_directories(m_server.Root() / "boxes");
        fs::create_directories(m_server.Root() / "documents");
    }
    DevServer m_server{DevServerOptions{.fFaults = true}};
};

// --- Files -------------------------------------------------------------

TEST_F(DevServerTest, PutGetHeadRoundTripIsByteExact) {
    // 1029 bytes that include NUL, CR and LF, compared on disk as well as over HTTP, so two
    // conversions that cancel each other out would still show.
    const std::string strBody = AllByteValues(4);
    const std::string strURL = m_server.URL("documents/bytes.bin");

    Reply put = Put(strURL, strBody);
    EXPECT_EQ(put.iStatus, 201);
    EXPECT_EQ(ReadFile(m_server.Root() / "documents" / "bytes.bin"), strBody);

    Reply get = Get(strURL);
    EXPECT_EQ(get.iStatus, 200);
    EXPECT_EQ(get.strBody, strBody);
    EXPECT_EQ(get.Header("content-length"), std::to_string(strBody.size()));
    // The tag in the answer to the PUT has to be the one later reads report. A client can then use
    // it in If-Match for its next write without reading the file again.
    EXPECT_EQ(get.Header("etag"), put.Header("etag"));

    Reply head = Head(strURL);
    EXPECT_EQ(head.iStatus, 200);
    EXPECT_EQ(head.strBody, "");
    // HEAD announces the size of the body that it leaves out.
    EXPECT_EQ(head.Header("content-length"), std::to_string(strBody.size()));
    EXPECT_EQ(head.Header("etag"), put.Header("etag"));

    // 201 means that the file is new, 204 that an existing one was replaced. The new body is
    // shorter, so bytes left over from the old one would show.
    Reply replace = Put(strURL, "short");
    EXPECT_EQ(replace.iStatus, 204);
    EXPECT_EQ(Get(strURL).strBody, "short");

    Reply empty = Put(m_server.URL("documents/empty.txt"), "");
    EXPECT_EQ(empty.iStatus, 201);
    Reply getEmpty = Get(m_server.URL("documents/empty.txt"));
    EXPECT_EQ(getEmpty.iStatus, 200);
    EXPECT_EQ(getEmpty.Header("content-length"), "0");
}

// Sends one request per row and checks the status. Folders answer 405 to both reads and writes, a
// PUT below a missing folder gets 409, and methods the server does not offer get 405 whether or
// not the target exists.
TEST_F(DevServerTest, StatusesForMissingFilesFoldersAndOtherMethods) {
    fs::create_directories(m_server.Root() / "documents" / "sub");
    struct Case {
        std::string strMethod, strPath;
        long iStatus;
    } cases[] = {
        {"GET", "documents/missing.txt", 404},
        {"HEAD", "documents/missing.txt", 404},
        {"GET", "documents/sub", 405},
        {"GET", "documents/", 405},
        {"GET", "", 405},
        {"PUT", "documents/sub", 405},
        {"PUT", "nofolder/x.txt", 409},
        {"DELETE", "documents/x.txt", 405},
        {"POST", "documents/x.txt", 405},
        {"MKCOL", "documents/new", 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strMethod + " " + c.strPath);
        Call call{.strMethod = c.strMethod, .strURL = m_server.URL(c.strPath)};
        if (c.strMethod == "PUT") call.body = "body";
        Reply reply = Perform(call);
        EXPECT_EQ(reply.iCode, CURLE_OK);
        EXPECT_EQ(reply.iStatus, c.iStatus);
        // HTTP requires a 405 to name the methods that are allowed, so each of them is checked for
        // the same list.
        if (c.iStatus == 405) {
            EXPECT_EQ(reply.Header("allow"), "GET, HEAD, PUT, OPTIONS, LOCK, UNLOCK");
        }
    }
    // The refused PUT did not create its parent folder, and none of the other requests left a file
    // or folder behind.
    EXPECT_FALSE(fs::exists(m_server.Root() / "nofolder"));
    EXPECT_EQ(ListTree(m_server.Root() / "documents"), std::set<std::string>{"sub"});
}

TEST_F(DevServerTest, ReplaceIsAtomicAndAbortedUploadsLeaveNoTrace) {
    // The bodies differ in both length and letter, so a mix of the two and a body cut short each
    // match neither string.
    const std::string strA(100000, 'a'), strB(200000, 'b');
    const std::string strURL = m_server.URL("documents/big.bin");
    ASSERT_EQ(Put(strURL, strA).iStatus, 201);

    // Readers see the old or the new body whole, never a mix or a part.
    std::atomic<bool> fDone{false};
    std::thread writer([&] {
        // Even rounds write strB and odd rounds strA. The last round is 29, so strA is what
        // remains, and the checks further down rely on that.
        for (int i = 0; i < 30; ++i) Put(strURL, i % 2 ? strA : strB);
        fDone = true;
    });
    int iReads = 0, iBad = 0;
    // Reads for as long as the writer is busy, and at least 10 times even if the writer finishes
    // early.
    while (!fDone || iReads < 10) {
        Reply get = Get(strURL);
        ++iReads;
        if (get.iStatus != 200 || (get.strBody != strA && get.strBody != strB)) ++iBad;
    }
    writer.join();
    EXPECT_EQ(iBad, 0) << "of " << iReads << " reads";
    EXPECT_EQ(ReadFile(m_server.Root() / "documents" / "big.bin"), strA);  // the last write

    // A client that promises 1000 bytes, sends 500 and goes leaves the file as it was.
    SendRawAndClose(m_server.Port(),
                    "PUT /documents/big.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" +
                        std::string(500, 'z'));
    // The server notices the closed connection some time after the client has gone. Waiting for
    // its log line makes sure that the abort has been handled before the folder is examined.
    EXPECT_TRUE(WaitUntil([&] {
        return m_server.RequestLog().find("PUT /documents/big.bin client-abort") !=
               std::string::npos;
    }));
    EXPECT_EQ(ReadFile(m_server.Root() / "documents" / "big.bin"), strA);
    // With big.bin as the sole entry, the half-received body has left no temporary file either.
    EXPECT_EQ(ListTree(m_server.Root() / "documents"), std::set<std::string>{"big.bin"});
}

// --- Entity tags and preconditions ---------------------------------------

TEST_F(DevServerTest, ETagIsStrongAndChangesOnEveryWrite) {
    // Four quick writes have to give four different tags. The second and third write the same
    // bytes, so a tag made from size, content or a time in whole seconds would repeat and the set
    // would hold fewer than 4.
    const std::string strURL = m_server.URL("boxes/alice.box");
    std::set<std::string> tags;
    // Same size, and even the same content, within well under a second.
    for (const char* psz : {"<a>1</a>", "<a>2</a>", "<a>2</a>", "<a>3</a>"}) {
        Reply put = Put(strURL, psz);
        ASSERT_TRUE(put.iStatus == 201 || put.iStatus == 204);
        std::string strTag = Head(strURL).Header("etag");
        EXPECT_EQ(strTag, put.Header("etag"));
        // A strong tag begins with the quote itself, a weak one with W/. Calling rfind with
        // position 0 tests for a prefix.
        EXPECT_EQ(strTag.rfind("\"", 0), 0u) << "strong tags only: " << strTag;
        tags.insert(strTag);
    }
    EXPECT_EQ(tags.size(), 4u);
    // A read does not change the tag.
    EXPECT_EQ(Get(strURL).Header("etag"), Get(strURL).Header("etag"));
}

// Runs one conditional request per row. Two writes at the start provide a tag that is out of date
// and one that is current, and the rows are built from these two.
TEST_F(DevServerTest, PreconditionsOnPutGetAndHead) {
    const std::string strURL = m_server.URL("boxes/bob.box");
    const std::string strMissing = m_server.URL("boxes/nobody.box");
    ASSERT_EQ(Put(strURL, "v1").iStatus, 201);
    const std::string strOld = Get(strURL).Header("etag");
    ASSERT_EQ(Put(strURL, "v2").iStatus, 204);
    const std::string strTag = Get(strURL).Header("etag");
    ASSERT_NE(strOld, strTag);

    // A failed condition gives 412, except that a matching If-None-Match on GET or HEAD gives 304.
    // If-Match compares strongly, so W/ in front of the current tag fails, while If-None-Match on
    // GET compares weakly and still matches. The star stands for any existing file.
    struct Case {
        const char* pszName;
        std::string strMethod, strURL, strHeader;
        long iStatus;
        bool fWrites;
    } cases[] = {
        {"If-Match current", "PUT", strURL, "If-Match: " + strTag, 204, true},
        {"If-Match in a list", "PUT", strURL, "If-Match: \"nope\", " + strTag, 204, true},
        {"If-Match stale", "PUT", strURL, "If-Match: " + strOld, 412, false},
        {"If-Match weak form", "PUT", strURL, "If-Match: W/" + strTag, 412, false},
        {"If-Match * on missing", "PUT", strMissing, "If-Match: *", 412, false},
        {"If-Match tag on missing", "PUT", strMissing, "If-Match: " + strTag, 412, false},
        {"If-Match * on existing", "PUT", strURL, "If-Match: *", 204, true},
        {"If-None-Match * on existing", "PUT", strURL, "If-None-Match: *", 412, false},
        {"If-None-Match * on missing", "PUT", strMissing, "If-None-Match: *", 201, true},
        {"GET If-None-Match current", "GET", strURL, "If-None-Match: " + strTag, 304, false},
        {"GET If-None-Match weak current", "GET", strURL, "If-None-Match: W/" + strTag, 304, false},
        {"GET If-None-Match stale", "GET", strURL, "If-None-Match: " + strOld, 200, false},
        {"HEAD If-None-Match current", "HEAD", strURL, "If-None-Match: " + strTag, 304, false},
        {"GET If-Match stale", "GET", strURL, "If-Match: " + strOld, 412, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Every case starts from a known state: bob.box at strTag, nobody.box absent.
        fs::remove(m_server.Root() / "boxes" / "nobody.box");
        const std::string strBefore = ReadFile(m_server.Root() / "boxes" / "bob.box");
        const std::string strTagBefore = Get(strURL).Header("etag");
        std::string strHeader = c.strHeader;
        // After the first row has written, strTag is no longer current. In the row with the list,
        // just the part equal to strTag is exchanged, so "nope" stays in front, and the W/ prefix
        // survives in the same way. Rows with strOld do not contain strTag and stay out of date on
        // purpose; rows for the missing file are left as they are.
        if (c.strURL == strURL && strHeader.find(strTag) != std::string::npos &&
            strTagBefore != strTag) {
            // A write case before this one moved the tag on: aim at the current one.
            strHeader.replace(strHeader.find(strTag), strTag.size(), strTagBefore);
        }
        Call call{.strMethod = c.strMethod, .strURL = c.strURL, .headers = {strHeader}};
        if (c.strMethod == "PUT") call.body = "new body";
        Reply reply = Perform(call);
        EXPECT_EQ(reply.iStatus, c.iStatus);
        const fs::path path = c.strURL == strURL ? m_server.Root() / "boxes" / "bob.box"
                                                 : m_server.Root() / "boxes" / "nobody.box";
        // Three outcomes: a write that took effect, an existing file left as it was, and a missing
        // file that is still missing.
        if (c.fWrites) {
            EXPECT_EQ(ReadFile(path), "new body");
        } else if (c.strURL == strURL) {
            EXPECT_EQ(ReadFile(path), strBefore);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
        if (c.iStatus == 304) {
            EXPECT_EQ(reply.strBody, "");
        }
    }
}

// All eight writers send the tag they saw before any of them wrote. The first to get through
// changes the tag, so the other seven have to fail. This holds only if the server compares the tag
// and replaces the file as one step.
TEST_F(DevServerTest, IfMatchLetsOnlyOneOfConcurrentWritersThrough) {
    const std::string strURL = m_server.URL("boxes/carol.box");
    ASSERT_EQ(Put(strURL, "start").iStatus, 201);
    const std::string strTag = Get(strURL).Header("etag");
    std::vector<std::thread> writers;
    std::atomic<int> iWon{0}, iRefused{0};
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([&, i] {
            long iStatus =
                Put(strURL, "writer " + std::to_string(i), {"If-Match: " + strTag}).iStatus;
            // A status other than 204 or 412 is counted in neither total, so the sums of 1 and 7
            // also show that nothing else was answered.
            if (iStatus == 204) ++iWon;
            if (iStatus == 412) ++iRefused;
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(iWon, 1);
    EXPECT_EQ(iRefused, 7);
}

// --- Locks ---------------------------------------------------------------

Reply Lock(const std::string& strURL, const std::string& strTimeout = "Second-30") {
    // Sent without a body; the lifetime asked for travels in the Timeout header.
    return Perform({.strMethod = "LOCK",
                    .strURL = strURL,
                    .headers = {"Timeout: " + strTimeout, "Content-Type: application/xml"}});
}
// The header holds the token in angle brackets: "<opaquelocktoken:x>" gives "opaquelocktoken:x". A
// missing header, missing brackets or a bare "<>" gives "".
std::string TokenOf(const Reply& reply) {
    const std::string str = reply.Header("lock-token");
    return str.size() > 2 && str.front() == '<' && str.back() == '>' ? str.substr(1, str.size() - 2)
                                                                     : "";
}
// Puts back the brackets that TokenOf removed, so a token can be passed on as it was returned.
Reply Unlock(const std::string& strURL, const std::string& strToken) {
    return Perform(
        {.strMethod = "UNLOCK", .strURL = strURL, .headers = {"Lock-Token: <" + strToken + ">"}});
}

// One exclusive write lock per file: a write needs its token, a second lock
// waits, UNLOCK needs the token too, and a lock ends by its timeout.
TEST_F(DevServerTest, LocksAreExclusiveAndEndByUnlockOrTimeout) {
    const std::string strURL = m_server.URL("boxes/carol.box");
    ASSERT_EQ(Put(strURL, "start").iStatus, 201);
    const Reply options = Perform({.strMethod = "OPTIONS", .strURL = strURL});
    EXPECT_EQ(options.iStatus, 200);
    // Class 2 in the DAV header is what announces locking; the server without locks reports class
    // 1 alone.
    EXPECT_EQ(options.Header("dav"), "1,2");

    const Reply locked = Lock(strURL);
    ASSERT_EQ(locked.iStatus, 200);
    const std::string strToken = TokenOf(locked);
    ASSERT_EQ(strToken.rfind("opaquelocktoken:", 0), 0u) << strToken;
    // The token appears both in the Lock-Token header and in the body, and the two must agree.
    EXPECT_NE(locked.strBody.find("<D:href>" + strToken + "</D:href>"), std::string::npos)
        << locked.strBody;
    EXPECT_NE(locked.strBody.find("<D:timeout>Second-30</D:timeout>"), std::string::npos)
        << locked.strBody;
    EXPECT_EQ(Lock(strURL).iStatus, 423);
    EXPECT_EQ(Put(strURL, "other").iStatus, 423);
    // A token that is well formed but not the one given out is refused just like no token at all.
    EXPECT_EQ(Put(strURL, "other", {"If: (<opaquelocktoken:not-it>)"}).iStatus, 423);
    EXPECT_EQ(ReadFile(m_server.Root() / "boxes/carol.box"), "start");
    EXPECT_EQ(Put(strURL, "mine", {"If: (<" + strToken + ">)"}).iStatus, 204);
    EXPECT_EQ(ReadFile(m_server.Root() / "boxes/carol.box"), "mine");
    // Other files are not locked by it.
    EXPECT_EQ(Put(m_server.URL("boxes/dave.box"), "free").iStatus, 201);
    // A wrong token gets 409 and the lock stays, which is why the unlock with the right token can
    // still succeed. After that there is no lock left, so the same token now fails as well.
    EXPECT_EQ(Unlock(strURL, "opaquelocktoken:not-it").iStatus, 409);
    EXPECT_EQ(Unlock(strURL, strToken).iStatus, 204);
    EXPECT_EQ(Unlock(strURL, strToken).iStatus, 409);
    EXPECT_EQ(Put(strURL, "after").iStatus, 204);

    // A client that never gives its lock back: the lock ends by its timeout.
    const Reply forgotten = Lock(strURL, "Second-1");
    ASSERT_EQ(forgotten.iStatus, 200);
    EXPECT_EQ(Put(strURL, "blocked").iStatus, 423);
    // 100 ms more than the one second the lock was asked for, so it has run out by the next write.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Put(strURL, "expired").iStatus, 204);
    // The token of a lock that timed out is worth as much as a wrong one.
    EXPECT_EQ(Unlock(strURL, TokenOf(forgotten)).iStatus, 409);
}

// With locking off, the server no longer announces class 2, answers LOCK with 405 like any other
// method it does not offer, and still takes plain writes.
TEST(DevServerLocks, NoneWithNoLocks) {
    DevServer server{DevServerOptions{.fLocks = false}};
    fs::create_directories(server.Root() / "boxes");
    const std::string strURL = server.URL("boxes/carol.box");
    ASSERT_EQ(Put(strURL, "start").iStatus, 201);
    const Reply options = Perform({.strMethod = "OPTIONS", .strURL = strURL});
    EXPECT_EQ(options.iStatus, 200);
    EXPECT_EQ(options.Header("dav"), "1");
    EXPECT_EQ(Lock(strURL).iStatus, 405);
    EXPECT_EQ(Put(strURL, "plain").iStatus, 204);
}

// --- Paths ---------------------------------------------------------------

TEST(DevServerPaths, TraversalIsRefusedAndNothingLandsOutsideTheRoot) {
    TempDir outer;
    // Two levels below the temporary folder, so targets that climb out still end up where the test
    // looks. "/documents/../../../escape.txt" would reach the temporary folder itself and
    // "/../escape.txt" would reach srv.
    const fs::path root = outer.Path() / "srv" / "root";
    fs::create_directories(root / "boxes");
    fs::create_directories(root / "documents");
    DevServer server({.root = root});
    // Covers dot segments written plainly and as escapes in either letter case, escaped slashes,
    // an escaped NUL, and escapes that are malformed or cut off. The last target would stay inside
    // the root, but a "." segment is refused too.
    const char* const targets[] = {
        "/../escape.txt",
        "/boxes/../../escape.txt",
        "/documents/../../../escape.txt",
        "/%2e%2e/escape.txt",
        "/%2E%2E/escape.txt",
        "/.%2e/escape.txt",
        "/documents/%2e%2e/%2e%2e/escape.txt",
        "/documents/..%2f..%2fescape.txt",
        "/documents/%2F..%2F..%2Fescape.txt",
        "/%2Ftmp%2Fescape.txt",
        "/documents%2f..%2f..%2fescape.txt",
        "/documents/a%00b",
        "/documents/escape.txt%00.box",
        "/documents/bad%zzescape",
        "/documents/trailing%2",
        "/./documents/escape.txt",
    };
    for (const char* pszTarget : targets) {
        SCOPED_TRACE(pszTarget);
        for (const char* pszMethod : {"PUT", "GET"}) {
            // Together with fPathAsIs this sends the target exactly as it stands in the list.
            Call call{.strMethod = pszMethod,
                      .strURL = "http://127.0.0.1:" + std::to_string(server.Port()) + pszTarget,
                      .fPathAsIs = true};
            if (std::string(pszMethod) == "PUT") call.body = "escaped";
            Reply reply = Perform(call);
            EXPECT_TRUE(reply.iStatus == 400 || reply.iStatus == 403)
                << pszMethod << " got " << reply.iStatus;
        }
    }
    // These are the four folders made above. Any addition means that a refused PUT still wrote
    // something, inside the root or beside it.
    std::set<std::string> expected = {"srv", "srv/root", "srv/root/boxes", "srv/root/documents"};
    std::set<std::string> onDisk = ListTree(outer.Path());
    EXPECT_EQ(onDisk, expected);
    EXPECT_FALSE(fs::exists("/tmp/escape.txt"));

    // Names with characters a URL escapes are one file each, in their folder.
    for (const char* pszName : {"a%20b.txt", "a%3Fb", "a%23b", "a%5Cb", "%C3%A9t%C3%A9.txt"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Put(server.URL(std::string("documents/") + pszName), "x").iStatus, 201);
    }
    // Each escape is decoded exactly once, so %3F ends up as a question mark in the name rather
    // than starting a query, and %C3%A9 becomes the two UTF-8 bytes of one letter.
    EXPECT_EQ(ListTree(root / "documents"),
              (std::set<std::string>{"a b.txt", "a?b", "a#b", "a\\b", "\xC3\xA9t\xC3\xA9.txt"}));
}

// --- Login ---------------------------------------------------------------

TEST(DevServerAuth, HtpasswdBcryptAndShaCrypt) {
    TempDir dir;
    const fs::path users = dir.Path() / "users";
    // htpasswd -nbB writes "user:$2y$...", -nb5 "user:$6$..."; each line ends in an empty line.
    std::string strUsers =
        RunCommand("htpasswd -nbB alice 'open sesame' && htpasswd -nb5 bob 'b0b:pass'");
    // These checks stop the test at once if htpasswd is not installed or writes another format.
    // Otherwise the logins below would fail for a reason that is hard to see.
    ASSERT_NE(strUsers.find("alice:$2y$"), std::string::npos) << strUsers;
    ASSERT_NE(strUsers.find("bob:$6$"), std::string::npos) << strUsers;
    // The entry for carol has a hash format that cannot be checked. It must lead to a refused
    // login and must not keep the other users out.
    WriteFile(users, strUsers + "carol:$apr1$abc$notsupported\n");
    DevServer server({.usersFile = users, .fSeed = true});
    const std::string strURL = server.URL("boxes/alice.box");

    // Basic credentials are split at the first colon, so "bob:b0b:pass" is the user bob with the
    // password "b0b:pass". An empty string makes Perform send no credentials at all.
    struct Case {
        const char* pszName;
        std::string strUserPwd;
        long iStatus;
    } cases[] = {
        {"no credentials", "", 401},
        {"wrong password", "alice:open", 401},
        {"unknown user", "mallory:open sesame", 401},
        {"bcrypt entry", "alice:open sesame", 200},
        {"sha512 entry, colon in password", "bob:b0b:pass", 200},
        {"other user's password", "bob:open sesame", 401},
        {"hash format crypt cannot check", "carol:anything", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Reply reply = Perform({.strURL = strURL, .strUserPwd = c.strUserPwd});
        EXPECT_EQ(reply.iStatus, c.iStatus);
        if (c.iStatus == 401) {
            // The challenge is the same for a missing login, a wrong password and an unknown user,
            // so the answer does not tell which of them it was.
            EXPECT_EQ(reply.Header("www-authenticate"), "Basic realm=\"Parvane\"");
        } else {
            EXPECT_NE(reply.strBody.find("<box_list>"), std::string::npos);
        }
    }
    // Writes need a login too, and refused ones store nothing.
    EXPECT_EQ(
        Perform({.strMethod = "PUT", .strURL = server.URL("documents/x.txt"), .body = "x"}).iStatus,
        401);
    EXPECT_FALSE(fs::exists(server.Root() / "documents" / "x.txt"));
    EXPECT_EQ(Perform({.strMethod = "PUT",
                       .strURL = server.URL("documents/x.txt"),
                       .body = "x",
                       .strUserPwd = "alice:open sesame"})
                  .iStatus,
              201);
    EXPECT_EQ(Perform({.strMethod = "HEAD", .strURL = strURL}).iStatus, 401);

    server.Stop();
    const std::string strLog = server.Log();
    // Finding the successful request first shows that the log has content. On an empty log the
    // checks for absent passwords would pass without meaning anything.
    EXPECT_NE(strLog.find("GET /boxes/alice.box 200"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("open sesame"), std::string::npos);
    EXPECT_EQ(strLog.find("b0b:pass"), std::string::npos);
    EXPECT_EQ(strLog.find("Authorization"), std::string::npos);
}

// --- Sample data -----------------------------------------------------------

TEST(DevServerSeed, WritesBoxesDocumentsAndInformationFiles) {
    DevServer server({.fSeed = true});
    const fs::path root = server.Root();
    std::set<std::string> boxes = {"alice", "bob", "carol"};
    // Counted over all three boxes, since a single box need not hold both kinds of document.
    int iNew = 0, iOpened = 0;
    for (const std::string& strBox : boxes) {
        SCOPED_TRACE(strBox);
        Reply get = Get(server.URL("boxes/" + strBox + ".box"));
        ASSERT_EQ(get.iStatus, 200);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(get.strBody.c_str()));
        pugi::xml_node rootElement = doc.document_element();
        std::set<std::string> others;
        // The path is relative to the root element, so it does not depend on the name of that
        // element.
        for (pugi::xpath_node node : rootElement.select_nodes("box_list/boxname"))
            others.insert(node.node().text().get());
        // A box lists the other two and never itself: for bob that is alice and carol.
        std::set<std::string> expected = boxes;
        expected.erase(strBox);
        EXPECT_EQ(others, expected);
        ASSERT_TRUE(rootElement.child("documents"));
        for (pugi::xpath_node node : rootElement.select_nodes("documents/document")) {
            std::string strDoc = node.node().text().get();
            std::string strNew = node.node().attribute("new").value();
            EXPECT_TRUE(strNew == "yes" || strNew == "no") << strNew;
            (strNew == "yes" ? iNew : iOpened)++;
            EXPECT_EQ(Get(server.URL("documents/" + strDoc)).iStatus, 200) << strDoc;

            // The information file is named after the document with every dot turned into an
            // underscore and ".log" added, so "plan.txt" leads to "plan_txt.log".
            std::string strInfoName = strDoc;
            for (char& c : strInfoName)
                if (c == '.') c = '_';
            Reply info = Get(server.URL("documents/" + strInfoName + ".log"));
            ASSERT_EQ(info.iStatus, 200) << strInfoName;
            EXPECT_EQ(info.strBody.rfind("<document_info>", 0), 0u)
                << "no declaration: " << info.strBody;
            // Searches from the end of the description onwards, because the text of a description
            // may well contain spaces.
            EXPECT_EQ(info.strBody.find_first_of(" \n\t", info.strBody.find("</description>")),
                      std::string::npos)
                << "no whitespace between elements: " << info.strBody;
            pugi::xml_document infoDoc;
            ASSERT_TRUE(infoDoc.load_string(info.strBody.c_str()));
            std::vector<std::string> names;
            for (pugi::xml_node child : infoDoc.document_element().children())
                names.push_back(child.name());
            // Compared as a vector, so the order of the elements counts as well as their names.
            EXPECT_EQ(names,
                      (std::vector<std::string>{"file_name", "description", "owner", "sender"}));
            EXPECT_EQ(infoDoc.document_element().child_value("file_name"), strDoc);
            EXPECT_EQ(infoDoc.document_element().child_value("owner"), strBox);
            EXPECT_TRUE(boxes.count(infoDoc.document_element().child_value("sender")));
        }
    }
    // The samples have to offer both states, so that a client has unread as well as opened
    // documents to show.
    EXPECT_GE(iNew, 2);
    EXPECT_GE(iOpened, 1);
}

TEST(DevServerSeed, LeavesExistingFilesAlone) {
    TempDir dir;
    fs::create_directories(dir.Path() / "boxes");
    WriteFile(dir.Path() / "boxes" / "alice.box", "<mine/>");
    DevServer server({.root = dir.Path(), .fSeed = true});
    // Seeding fills in what is missing and goes on past a file that exists: alice.box keeps its
    // content while bob.box is added.
    EXPECT_EQ(ReadFile(dir.Path() / "boxes" / "alice.box"), "<mine/>");
    EXPECT_TRUE(fs::exists(dir.Path() / "boxes" / "bob.box"));
    // A restart does not bring back what a test removed.
    fs::remove(dir.Path() / "boxes" / "bob.box");
    server.Stop();
    server.Start();
    EXPECT_FALSE(fs::exists(dir.Path() / "boxes" / "bob.box"));
}

// --- Faults ----------------------------------------------------------------

TEST_F(DevServerTest, FaultModesDoWhatTheySay) {
    const std::string strDoc(4000, 'd');
    WriteFile(m_server.Root() / "documents" / "doc.txt", strDoc);
    WriteFile(m_server.Root() / "boxes" / "alice.box", "<box/>");

    // Each row pairs a fault with what the client sees and what the disk holds. With fApply the
    // upload is stored although the client is told that it failed; without it the file must not
    // appear. A reset on HEAD has no body to cut, so not even a status line arrives.
    struct Case {
        const char* pszName;
        Fault fault;
        std::string strMethod, strPath;
        CURLcode iCode;  // what the client sees
        long iStatus;    // 0: no status line
        bool fStored;    // for PUT: did the body reach the disk
    } cases[] = {
        {"status 503",
         {.kind = Fault::Status, .iStatus = 503},
         "GET",
         "documents/doc.txt",
         CURLE_OK,
         503,
         false},
        {"status 500 on PUT",
         {.kind = Fault::Status, .iStatus = 500},
         "PUT",
         "documents/new.txt",
         CURLE_OK,
         500,
         false},
        {"status 500 on PUT, applied",
         {.kind = Fault::Status, .iStatus = 500, .fApply = true},
         "PUT",
         "documents/new.txt",
         CURLE_OK,
         500,
         true},
        {"reset on GET",
         {.kind = Fault::Reset},
         "GET",
         "documents/doc.txt",
         CURLE_RECV_ERROR,
         200,
         false},
        {"reset on HEAD",
         {.kind = Fault::Reset},
         "HEAD",
         "documents/doc.txt",
         CURLE_RECV_ERROR,
         0,
         false},
        {"truncate on GET",
         {.kind = Fault::Truncate},
         "GET",
         "documents/doc.txt",
         CURLE_PARTIAL_FILE,
         200,
         false},
        {"truncate on PUT",
         {.kind = Fault::Truncate},
         "PUT",
         "documents/new.txt",
         CURLE_PARTIAL_FILE,
         200,
         false},
        {"truncate on PUT, applied",
         {.kind = Fault::Truncate, .fApply = true},
         "PUT",
         "documents/new.txt",
         CURLE_PARTIAL_FILE,
         200,
         true},
        {"stall on GET",
         {.kind = Fault::Stall},
         "GET",
         "documents/doc.txt",
         CURLE_OPERATION_TIMEDOUT,
         200,
         false},
        {"stall on PUT",
         {.kind = Fault::Stall},
         "PUT",
         "documents/new.txt",
         CURLE_OPERATION_TIMEDOUT,
         200,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Removed before each row so that its existence afterwards depends on this row alone;
        // fs::remove does not mind if the file is not there.
        fs::remove(m_server.Root() / "documents" / "new.txt");
        m_server.InjectFault(c.fault);
        // The short timeout ends the stalled rows after 700 ms instead of the usual 5 seconds.
        Call call{.strMethod = c.strMethod, .strURL = m_server.URL(c.strPath), .iTimeoutMs = 700};
        if (c.strMethod == "PUT") call.body = std::string(100000, 'p');
        Reply reply = Perform(call);
        EXPECT_EQ(reply.iCode, c.iCode) << curl_easy_strerror(reply.iCode);
        EXPECT_EQ(reply.iStatus, c.iStatus);
        // Selects the three truncated rows and the reset on GET. The reset on HEAD is left out
        // because it delivers no headers to check.
        if (c.iCode == CURLE_PARTIAL_FILE ||
            (c.iCode == CURLE_RECV_ERROR && c.strMethod == "GET")) {
            // Half the promised body, then the end.
            EXPECT_EQ(reply.Header("content-length"), c.strMethod == "GET" ? "4000" : "1024");
            EXPECT_GT(reply.strBody.size(), 0u);
            EXPECT_LT(reply.strBody.size(), c.strMethod == "GET" ? 4000u : 1024u);
            if (c.strMethod == "GET") {
                // What did arrive must be the true beginning of the file, not other bytes of the
                // same number.
                EXPECT_EQ(reply.strBody, strDoc.substr(0, reply.strBody.size()));
            }
        }
        // A stalled answer sends its headers, hence the status 200, and then not one byte of the
        // body.
        if (c.iCode == CURLE_OPERATION_TIMEDOUT) {
            EXPECT_EQ(reply.strBody, "");
        }
        if (c.strMethod == "PUT") {
            EXPECT_EQ(fs::exists(m_server.Root() / "documents" / "new.txt"), c.fStored);
            if (c.fStored) {
                EXPECT_EQ(ReadFile(m_server.Root() / "documents" / "new.txt"), *call.body);
            }
        }
        // The fault was used up: the same request now succeeds.
        Reply again = Perform(
            {.strMethod = c.strMethod,
             .strURL = m_server.URL(c.strPath),
             .body = c.strMethod == "PUT" ? std::optional<std::string>("ok") : std::nullopt});
        EXPECT_EQ(again.iCode, CURLE_OK);
        // 200 is for the reads, 201 for a PUT after a fault that stored nothing, and 204 for a PUT
        // after a fault that had stored the file already.
        EXPECT_TRUE(again.iStatus == 200 || again.iStatus == 201 || again.iStatus == 204)
            << again.iStatus;
        // No temporary file is left behind by the faulted upload.
        std::set<std::string> files = ListTree(m_server.Root() / "documents");
        files.erase("doc.txt");
        files.erase("new.txt");
        // The message is evaluated only when the check fails, so begin() is never dereferenced on
        // an empty set.
        EXPECT_TRUE(files.empty()) << *files.begin();
    }
    // One faulted line per case, the first being the 503. A stalled request
    // is logged when its thread notices that the client left.
    std::string strLog;
    // Fetches the log anew on each call and leaves it in strLog, so the failure message and the
    // check after the wait use the latest text.
    auto CountFaulted = [&] {
        strLog = m_server.RequestLog();
        size_t iFaulted = 0;
        for (size_t i = strLog.find(" fault-"); i != std::string::npos;
             i = strLog.find(" fault-", i + 1))
            ++iFaulted;
        return iFaulted;
    };
    EXPECT_TRUE(WaitUntil([&] { return CountFaulted() == std::size(cases); })) << strLog;
    // "GET /documents/doc.txt" has 22 characters, so this holds only if the first fault in the log
    // directly follows that request.
    EXPECT_EQ(strLog.find(" fault-"), strLog.find("GET /documents/doc.txt fault-503") + 22);
}

// The faults that act only in a situation: a PUT meeting another PUT of the
// same file (423), a GET meeting a PUT of its file (a body cut short), and
// the reads of a file just written (reset).
TEST_F(DevServerTest, SituationalFaultsActOnlyInTheirSituation) {
    const std::string strBox = "<box><documents/></box>" + std::string(3000, ' ');
    WriteFile(m_server.Root() / "boxes" / "alice.box", strBox);
    const std::string strURL = m_server.URL("boxes/alice.box");
    // A slow write of alice.box, in the background; true once it is under way.
    auto slowWrite = [&](std::thread& writer, Reply& reply) {
        writer = std::thread([&] { reply = Put(strURL, strBox); });
        // Under way: the temporary file it is stored from is there.
        return WaitUntil([&] {
            for (const std::string& strFile : ListTree(m_server.Root() / "boxes"))
                if (strFile.find(".alice.box.upload-") != std::string::npos) return true;
            return false;
        });
    };
    {
        SCOPED_TRACE("locked");
        m_server.InjectFault("locked count=all hold=400");
        std::thread writer;
        Reply first;
        ASSERT_TRUE(slowWrite(writer, first));
        // These three requests have to be sent while the first write is still held: the same file
        // is refused, another file is not, and reading goes on. Their results are checked after
        // the join.
        const Reply second = Put(strURL, "<box><documents/></box>");
        const Reply other = Put(m_server.URL("boxes/bob.box"), "<box/>");
        const Reply read = Get(strURL);
        writer.join();
        EXPECT_EQ(second.iStatus, 423);
        EXPECT_EQ(other.iStatus, 201) << "another file is not locked";
        EXPECT_EQ(read.iStatus, 200);
        EXPECT_EQ(read.strBody, strBox) << "a read is not locked";
        EXPECT_EQ(first.iStatus, 204);
        EXPECT_EQ(Put(strURL, strBox).iStatus, 204) << "free once the first is done";
        m_server.ClearFaults();
    }
    {
        SCOPED_TRACE("torn");
        m_server.InjectFault("torn count=all hold=400");
        std::thread writer;
        Reply first;
        ASSERT_TRUE(slowWrite(writer, first));
        const Reply torn = Get(strURL);
        // HEAD has no body that could be cut short, so it succeeds even during the write.
        const Reply head = Head(strURL);
        writer.join();
        EXPECT_EQ(torn.iCode, CURLE_PARTIAL_FILE) << curl_easy_strerror(torn.iCode);
        EXPECT_EQ(torn.iStatus, 200);
        EXPECT_EQ(torn.Header("content-length"), std::to_string(strBox.size()));
        EXPECT_LT(torn.strBody.size(), strBox.size());
        EXPECT_EQ(head.iStatus, 200);
        EXPECT_EQ(first.iStatus, 204);
        const Reply whole = Get(strURL);
        EXPECT_EQ(whole.iCode, CURLE_OK) << "whole again once no write is in progress";
        EXPECT_EQ(whole.strBody, strBox);
        m_server.ClearFaults();
    }
    {
        SCOPED_TRACE("readback");
        // The rule is armed by a write to the file and then fails the next two reads of it. A read
        // before that write goes through untouched.
        m_server.InjectFault("readback fails=2 prefix=/boxes/alice.box");
        EXPECT_EQ(Get(strURL).iCode, CURLE_OK) << "not armed before a write";
        EXPECT_EQ(Put(strURL, strBox).iStatus, 204);
        EXPECT_EQ(ReadFile(m_server.Root() / "boxes" / "alice.box"), strBox)
            << "the write itself went well";
        // bob.box was created in the block for the locked fault, so this block depends on that one
        // having run.
        EXPECT_EQ(Get(m_server.URL("boxes/bob.box")).iCode, CURLE_OK);
        for (int i = 0; i < 2; ++i) {
            const Reply failed = Get(strURL);
            EXPECT_NE(failed.iCode, CURLE_OK);
            // No status line arrives, unlike the torn read above, which reports 200 before it
            // breaks off.
            EXPECT_EQ(failed.iStatus, 0);
        }
        // The third read after the write succeeds, because the two failures are spent.
        EXPECT_EQ(Get(strURL).strBody, strBox);
        // Cleared, an armed read-back fails no more.
        EXPECT_EQ(Put(strURL, strBox).iStatus, 204);
        m_server.ClearFaults();
        EXPECT_EQ(Get(strURL).iCode, CURLE_OK);
    }
    const std::string strLog = m_server.RequestLog();
    EXPECT_NE(strLog.find("PUT /boxes/alice.box fault-423"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("GET /boxes/alice.box fault-torn"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("GET /boxes/alice.box fault-readback"), std::string::npos) << strLog;
}

TEST_F(DevServerTest, PutResetWhileTheBodyComesInStoresNothing) {
    m_server.InjectFault(Fault{.kind = Fault::Reset, .strMethod = "PUT"});
    // Two million bytes keep the upload going for a while, so the reset meets a client that is
    // still sending.
    Reply reply = Put(m_server.URL("documents/upload.bin"), std::string(2000000, 'u'));
    // Which of the two errors libcurl reports depends on whether it was writing or reading when it
    // noticed the reset.
    EXPECT_TRUE(reply.iCode == CURLE_SEND_ERROR || reply.iCode == CURLE_RECV_ERROR)
        << curl_easy_strerror(reply.iCode);
    EXPECT_EQ(reply.iStatus, 0);
    // The client learns of the reset before the server has necessarily tidied up, so the folder is
    // polled until it is empty.
    EXPECT_TRUE(WaitUntil([&] { return ListTree(m_server.Root() / "documents").empty(); }));
}

TEST_F(DevServerTest, FaultCountsMethodsAndPrefixes) {
    WriteFile(m_server.Root() / "boxes" / "alice.box", "<box/>");
    WriteFile(m_server.Root() / "documents" / "doc.txt", "doc");
    // Two rules are active at the same time: the first is limited to two requests below /boxes/,
    // the second matches every PUT and has a count of 0, which sets no limit. Neither of them
    // touches the GET of doc.txt.
    m_server.InjectFault(
        Fault{.kind = Fault::Status, .iStatus = 503, .iCount = 2, .strPrefix = "/boxes/"});
    m_server.InjectFault(
        Fault{.kind = Fault::Status, .iStatus = 401, .iCount = 0, .strMethod = "PUT"});

    EXPECT_EQ(Get(m_server.URL("documents/doc.txt")).iStatus, 200);  // other prefix
    EXPECT_EQ(Get(m_server.URL("boxes/alice.box")).iStatus, 503);
    EXPECT_EQ(Get(m_server.URL("boxes/alice.box")).iStatus, 503);
    EXPECT_EQ(Get(m_server.URL("boxes/alice.box")).iStatus, 200);  // count used up
    for (int i = 0; i < 3; ++i) {
        Reply put = Put(m_server.URL("documents/doc.txt"), "changed");
        EXPECT_EQ(put.iStatus, 401);
        // An injected 401 carries the same challenge as a real one, so a client takes the same
        // path for both.
        EXPECT_EQ(put.Header("www-authenticate"), "Basic realm=\"Parvane\"");
    }
    EXPECT_EQ(ReadFile(m_server.Root() / "documents" / "doc.txt"), "doc");
    EXPECT_NE(m_server.RequestLog().find("PUT /documents/doc.txt fault-401"), std::string::npos);

    m_server.ClearFaults();
    EXPECT_EQ(Put(m_server.URL("documents/doc.txt"), "changed").iStatus, 204);
    // Text that is not a known rule is reported as an exception, so a misspelt rule cannot pass as
    // a test without a fault.
    EXPECT_THROW(m_server.InjectFault("explode now"), std::runtime_error);
}

TEST_F(DevServerTest, DelayHoldsEveryRequestUntilCleared) {
    WriteFile(m_server.Root() / "documents" / "doc.txt", "doc");
    m_server.InjectFault(Fault{.kind = Fault::Delay, .iDelayMs = 300});
    for (int i = 0; i < 2; ++i) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Get(m_server.URL("documents/doc.txt")).iStatus, 200);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    }
    // Cleared, even a delay of ten minutes holds nothing: the request is
    // answered well within its own two minutes.
    m_server.InjectFault(Fault{.kind = Fault::Delay, .iDelayMs = 600000});
    m_server.ClearFaults();
    EXPECT_EQ(m_server.FaultRules(), "");
    EXPECT_EQ(Perform({.strURL = m_server.URL("documents/doc.txt"), .iTimeoutMs = 120000}).iStatus,
              200);
}

TEST(DevServerFaultControl, OnlyWithTheFlag) {
    DevServer server;
    WriteFile(server.Root() / "doc.txt", "doc");
    // Without --faults the reserved path is an ordinary file name.
    EXPECT_EQ(
        Perform({.strMethod = "PUT", .strURL = server.URL("__faults"), .body = "status 500\n"})
            .iStatus,
        201);
    EXPECT_EQ(Get(server.URL("doc.txt")).iStatus, 200);
    // A logic_error, as the server was started without fault control; a rule that cannot be read
    // gives a runtime_error.
    EXPECT_THROW(server.InjectFault("status 500"), std::logic_error);
}

// --- Lifetime --------------------------------------------------------------

TEST(DevServerLifetime, ListensOnLoopbackOnly) {
    DevServer server;
    char szPort[8];
    // The kernel tables show ports as four upper-case hex digits, so port 8080 would be looked for
    // as 1F90.
    std::snprintf(szPort, sizeof szPort, "%04X", server.Port());
    // Reads the IPv6 table as well, so a second listener there would raise the count.
    std::string strTable = ReadFile("/proc/net/tcp") + ReadFile("/proc/net/tcp6");
    int iListening = 0;
    std::istringstream in(strTable);
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::istringstream fields(strLine);
        std::string strSlot, strLocal, strRemote, strState;
        fields >> strSlot >> strLocal >> strRemote >> strState;
        // State 0A is a listening socket. The heading line of each table fails this test too and
        // is passed over.
        if (strState != "0A" || strLocal.size() < 5 ||
            strLocal.substr(strLocal.size() - 4) != szPort)
            continue;
        ++iListening;
        EXPECT_EQ(strLocal, std::string("0100007F:") + szPort);
    }
    EXPECT_EQ(iListening, 1);
}

TEST(DevServerLifetime, SignalsStopItCleanlyEvenWithAStalledClient) {
    for (int iSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(iSignal);
        DevServer server({.fFaults = true});
        WriteFile(server.Root() / "doc.txt", "doc");
        server.InjectFault(Fault{.kind = Fault::Stall});
        // The client would wait far longer than the fixture's grace before
        // SIGKILL: only a server that stops by itself exits with 0.
        std::thread stalled(
            [&] { Perform({.strURL = server.URL("doc.txt"), .iTimeoutMs = 60000}); });
        // The rule is used up once the stalled request is in.
        ASSERT_TRUE(WaitUntil([&] { return server.FaultRules() == "stall count=0\n"; }));
        EXPECT_EQ(server.Stop(iSignal), 0);
        stalled.join();
        EXPECT_NE(server.Log().find("stopped"), std::string::npos);
    }
}

TEST(DevServerLifetime, RestartsOnTheSamePortWithTheSameFiles) {
    DevServer server({.fSeed = true});
    const std::string strURL = server.URL("boxes/alice.box");
    const int iPort = server.Port();
    ASSERT_EQ(Put(strURL, "<changed/>").iStatus, 204);
    EXPECT_EQ(server.Stop(), 0);
    // Shows that the port was really closed, so the request after the restart is answered by the
    // new process.
    EXPECT_EQ(Get(strURL).iCode, CURLE_COULDNT_CONNECT);
    server.Start();
    EXPECT_EQ(server.Port(), iPort);
    // The server seeds its sample data, and the changed alice.box has to survive the restart all
    // the same.
    EXPECT_EQ(Get(strURL).strBody, "<changed/>");
}

TEST(DevServerLifetime, HelpPrintsTheUsageAndExitsZero) {
    const std::string strBin = std::string(PARVANE_BIN_DIR) + "/parvane-devserver";
    TempDir dir;
    const std::string strOut =
        RunCommand(strBin + " --help 2>" + (dir.Path() / "err").string() + "; echo \"exit $?\"");
    EXPECT_EQ(strOut.rfind("Usage: parvane-devserver ", 0), 0u) << strOut;
    EXPECT_NE(strOut.find("--faults"), std::string::npos);
    EXPECT_NE(strOut.find("\nexit 0\n"), std::string::npos) << strOut;
    EXPECT_EQ(ReadFile(dir.Path() / "err"), "");
}

TEST(DevServerLifetime, VersionIsTheProjects) {
    const std::string strBin = std::string(PARVANE_BIN_DIR) + "/parvane-devserver";
    ASSERT_NE(parvane::test::ProjectVersion(), "");
    const std::string strOut = RunCommand(strBin + " --version; echo \"exit $?\"");
    EXPECT_EQ(strOut, "parvane-devserver " + parvane::test::ProjectVersion() + "\nexit 0\n");
    EXPECT_NE(RunCommand(strBin + " --help").find("  --version "), std::string::npos);
}

TEST(DevServerLifetime, RefusesBadArguments) {
    const std::string strBin = std::string(PARVANE_BIN_DIR) + "/parvane-devserver";
    // Among these are no arguments at all, a root without a port, a port that is not a number, a
    // users file that does not exist and an unknown option.
    for (const char* pszArgs :
         {"", "--root /nonexistent/folder --port 0", "--root /tmp", "--root /tmp --port x",
          "--root /tmp --port 0 --users /nonexistent/users", "--bogus"}) {
        SCOPED_TRACE(pszArgs);
        int iStatus = std::system((strBin + " " + pszArgs + " >/dev/null 2>&1").c_str());
        // std::system returns a wait status, not the exit code. The first macro has to confirm a
        // normal exit before the second one has a meaning.
        EXPECT_TRUE(WIFEXITED(iStatus));
        EXPECT_NE(WEXITSTATUS(iStatus), 0);
    }
}

}  // namespace
