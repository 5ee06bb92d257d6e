// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "net/TransferFailure.h"

namespace parvane {
namespace {

HttpResponse Answer(const std::string& strHeader) {
    HttpResponse response;
    response.strHeader = strHeader;
    response.iStatus = std::stol(strHeader.substr(9, 3));
    return response;
}

// A redirect names where it points (through the terminal filter, cut when
// long) and what to do; other answers give their status line alone.
TEST(TransferFailure, RedirectsNameTheirLocation) {
    struct Case {
        const char* szHeader;
        const char* szExpected;
    };
    const Case cases[] = {
        {"HTTP/1.1 301 Moved Permanently\r\nLocation: https://files.example.org/inbox/\r\n",
         "the server answered 301 Moved Permanently, pointing to https://files.example.org/inbox/ "
         "(not followed; if that is the right address, put it in server_root)"},
        {"HTTP/1.1 302 Found\r\nlocation: /inbox/\r\n",
         "the server answered 302 Found, pointing to /inbox/ (not followed; if that is the right "
         "address, put it in server_root)"},
        {"HTTP/1.1 301 Moved Permanently\r\n", "the server answered 301 Moved Permanently"},
        {"HTTP/1.1 308 Permanent Redirect\r\nLocation: http://a/\x1b]0;owned\x07\r\n",
         "the server answered 308 Permanent Redirect, pointing to http://a/?]0;owned? (not "
         "followed; if that is the right address, put it in server_root)"},
        {"HTTP/1.1 404 Not Found\r\nLocation: http://elsewhere/\r\n",
         "the server answered 404 Not Found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeTransferFailure(Answer(c.szHeader)), c.szExpected);

    const std::string strLong(1000, 'a');
    const std::string strText = DescribeTransferFailure(
        Answer("HTTP/1.1 301 Moved\r\nLocation: http://" + strLong + "\r\n"));
    EXPECT_LT(strText.size(), 450u) << strText;
    EXPECT_NE(strText.find("... (not followed"), std::string::npos) << strText;
}

}  // namespace
}  // namespace parvane
