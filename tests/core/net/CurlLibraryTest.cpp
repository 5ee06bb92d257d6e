// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/CurlLibrary.h"

namespace parvane {
namespace {

// Loaded ahead and asked for from several threads at once: one library,
// every function there, usable at once.
TEST(CurlLibrary, LoadsOnceWhereverItIsFirstAskedFor) {
    curllib::LoadAhead();
    std::vector<const curllib::Api*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &curllib::Get(); });
    for (std::thread& thread : threads) thread.join();
    for (const curllib::Api* pApi : seen) EXPECT_EQ(pApi, seen[0]);
    const curllib::Api& curl = *seen[0];
    for (const void* pFunction :
         {reinterpret_cast<const void*>(curl.easy_init),
          reinterpret_cast<const void*>(curl.easy_setopt),
          reinterpret_cast<const void*>(curl.multi_poll),
          reinterpret_cast<const void*>(curl.url_get), reinterpret_cast<const void*>(curl.getdate),
          reinterpret_cast<const void*>(curl.free)}) {
        EXPECT_NE(pFunction, nullptr);
    }
    CURL* easy = curl.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    curl.easy_cleanup(easy);
    EXPECT_EQ(curl.getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr), 784111777);
}

// The loading thread takes one piece of work while it loads, runs it once
// libcurl is there, and takes none after. (Should the load have ended
// before the work was offered, the work is refused instead.)
TEST(CurlLibrary, RunsWorkOfferedWhileLoadingOnTheLoadingThreadOnceLoaded) {
    curllib::LoadAhead();
    std::atomic<int> iRuns{0};
    std::atomic<bool> fElsewhere{false}, fLoaded{false};
    const std::thread::id self = std::this_thread::get_id();
    const bool fTaken = curllib::RunAfterLoadAhead([&] {
        fElsewhere = std::this_thread::get_id() != self;
        fLoaded = curllib::Get().easy_init != nullptr;
        ++iRuns;
    });
    RecordProperty("taken", fTaken ? "yes" : "no");
    if (fTaken) {
        EXPECT_FALSE(curllib::RunAfterLoadAhead([] {})) << "a second piece taken";
    }
    for (int i = 0; i < 500 && fTaken && iRuns == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(iRuns, fTaken ? 1 : 0);
    if (fTaken) {
        EXPECT_TRUE(fElsewhere);
        EXPECT_TRUE(fLoaded);
    }
    // Loaded (the work runs only after): nothing more is taken.
    EXPECT_FALSE(curllib::RunAfterLoadAhead([&] { ++iRuns; }));
    EXPECT_EQ(iRuns, fTaken ? 1 : 0);
}

}  // namespace
}  // namespace parvane
