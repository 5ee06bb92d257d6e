// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FakeDesktop.h"
#include "net/inetUtils.h"

using namespace parvane;
using parvane::test::FakeEventPump;

TEST(inetUtils, GetStatusCodeReadsTheSecondFieldOfTheFirstLine) {
    struct Case {
        const char* szBlock;
        int iExpected;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200},
        {"HTTP/1.1 401 Authorization Required\r\n", 401},
        {"HTTP/1.0 404\r\n", 404},
        {"HTTP/2 200 \r\n", 200},
        // No carriage return anywhere: the whole block is split.
        {"HTTP/1.1 302 Found\nLocation: http://elsewhere/\n\n", 302},
        {"HTTP/1.1 200\nContent-Length: 0\n\n", 0},  // field runs into the next line
        // Two spaces give an empty second field.
        {"HTTP/1.1  200 OK\r\n", 0},
        {"HTTP/1.1 abc OK\r\n", 0},
        {"HTTP/1.1 20x OK\r\n", 0},
        {"HTTP/1.1\r\n200 OK\r\n", 0},
        {"", 0},
        {"HTTP/1.1 99999999999 Big\r\n", 0},
        // The status line is cut at the first CR even without LF.
        {"HTTP/1.1 500 Oops\rX 201 Y", 500},
    };
    for (const auto& c : cases) EXPECT_EQ(GetStatusCode(c.szBlock), c.iExpected) << c.szBlock;
}

TEST(inetUtils, TransferIsBusyOnlyInsidePumps) {
    FakeEventPump outer, inner;
    std::vector<bool> seen;
    inner.onPump = [&] { seen.push_back(IsTransferBusy()); };
    outer.onPump = [&] {
        seen.push_back(IsTransferBusy());
        PumpEvents(inner);  // a handler that waits for a transfer of its own
        seen.push_back(IsTransferBusy());
    };
    EXPECT_FALSE(IsTransferBusy());
    PumpEvents(outer);
    EXPECT_FALSE(IsTransferBusy());
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(outer.iCalls, 1);
    EXPECT_EQ(inner.iCalls, 1);
}
