// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/inetUtils.h"

#include <algorithm>
#include <thread>

#include "Activity.h"
#include "Utils.h"
#include "net/Inet.h"

namespace parvane {

bool FindHeader(const std::string& strBlock, const char* szName, std::string* pstrValue) {
    const std::string strPrefix = std::string(szName) + ":";
    std::size_t iPos = 0;
    while (iPos < strBlock.size()) {
        std::size_t iEol = strBlock.find('\n', iPos);
        if (iEol == std::string::npos) iEol = strBlock.size();
        const std::string_view strLine = std::string_view(strBlock).substr(iPos, iEol - iPos);
        if (StartsWithNoCase(strLine, strPrefix)) {
            *pstrValue = Trim(strLine.substr(strPrefix.size()));
            return true;
        }
        iPos = iEol + 1;
    }
    return false;
}

int GetStatusCode(const HttpResponse& response) { return GetStatusCode(response.strHeader); }

int GetStatusCode(const std::string& strHeaderBlock) {
    const std::string strLine = strHeaderBlock.substr(0, strHeaderBlock.find('\r'));
    // Fields are split at every single space: two in a row give an empty one.
    const std::size_t iFirst = strLine.find(' ');
    if (iFirst == std::string::npos) return 0;
    const std::size_t iEnd = strLine.find(' ', iFirst + 1);
    const std::string strField = strLine.substr(
        iFirst + 1, iEnd == std::string::npos ? std::string::npos : iEnd - iFirst - 1);
    if (strField.empty() || strField.size() > 9) return 0;
    long iCode = 0;
    for (char ch : strField) {
        if (ch < '0' || ch > '9') return 0;
        iCode = iCode * 10 + (ch - '0');
    }
    return static_cast<int>(iCode);
}

bool IsWeakETag(const std::string& strETag) { return strETag.rfind("W/", 0) == 0; }

void PumpEvents(EventPump& pump) {
    Activity::Wait wait;
    pump.ProcessPendingEvents();
}

void WaitWithEvents(EventPump& pump, std::chrono::milliseconds span) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kSlice(10);
    const auto until = Clock::now() + span;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        PumpEvents(pump);
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - now));
    }
}

bool IsTransferBusy() { return Activity::IsTransferWaiting(); }

}  // namespace parvane
