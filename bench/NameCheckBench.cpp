// SPDX-License-Identifier: GPL-3.0-or-later
// The name check before a send: CheckDocPresence on a small and on a large
// document must cost the same (a HEAD, never the body). The reference is a
// bare libcurl HEAD of the same URL, which shows what the server itself
// spends on it.
#include <curl/curl.h>

#include <cstdio>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "TempDir.h"

namespace parvane::bench {

int RunNameCheckBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const std::string strLabel = args.Get("label", "server");
    const int iReps = static_cast<int>(args.GetInt("reps", 50));
    test::TempDir temp;
    ByteCountingProxy proxy(PortOfURL(strURL));
    BenchInbox bench(temp.Path() / "check", proxy.URL(), "alice");
    Inbox& inbox = *bench.inbox;

    std::vector<std::pair<std::string, std::string>> fields = {{"bench", "namecheck"},
                                                               {"server", strLabel}};
    for (const std::string strKind : {"small", "big"}) {
        const std::string strName = args.Get(strKind);
        inbox.CheckDocPresence(strName);  // connection made once
        std::vector<double> times;
        proxy.ResetCounters();
        for (int i = 0; i < iReps; ++i) {
            const auto start = Clock::now();
            const DocPresence presence = inbox.CheckDocPresence(strName);
            times.push_back(SecondsSince(start));
            if (presence != DocPresence::Present) {
                std::fprintf(stderr, "namecheck: %s is not found present on %s\n", strName.c_str(),
                             strLabel.c_str());
                return 1;
            }
        }
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, inbox.GetFullDocPath(strName).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        std::vector<double> refTimes;
        for (int i = 0; i < iReps; ++i) {
            const auto start = Clock::now();
            curl_easy_perform(curl);
            refTimes.push_back(SecondsSince(start));
        }
        curl_easy_cleanup(curl);
        fields.emplace_back(strKind + "_s", Fixed(Median(times)));
        fields.emplace_back(strKind + "_ref_s", Fixed(Median(refTimes)));
        fields.emplace_back(strKind + "_p90_s", Fixed(Percentile(times, 0.9)));
        fields.emplace_back(strKind + "_wire_down", std::to_string(proxy.BytesDown() / iReps));
    }
    PrintResult(fields);
    return 0;
}

}  // namespace parvane::bench
