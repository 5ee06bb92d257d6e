// Why a transfer did not succeed, in words for a message box.
#pragma once

#include <string>

#include "Inet.h"

namespace parvane {

inline std::string DescribeTransferFailure(const HttpResponse& response) {
    if (response.fCancelled) return "the transfer was cancelled";
    if (response.fTransportError) {
        if (!response.strError.empty()) return response.strError;
        return response.fTimedOut ? "the server did not answer in time"
                                  : "no answer from the server";
    }
    // The status line's reason phrase, when the server gave one.
    std::string strLine = response.strHeader.substr(0, response.strHeader.find_first_of("\r\n"));
    const auto iCode = strLine.find(' ');
    if (iCode != std::string::npos && strLine.size() > iCode + 1) {
        return "the server answered " + strLine.substr(iCode + 1);
    }
    return "the server answered " + std::to_string(response.iStatus);
}

}  // namespace parvane
