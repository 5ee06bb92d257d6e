// Why a transfer did not succeed, in words for a message box, and the two
// helpers every message of the core is built with, so that a reason that
// ends in a period is never followed by another.
#pragma once

#include <string>

#include "Inet.h"

namespace parvane {

// The text without the periods and spaces at its end: a reason as a clause
// inside a longer sentence.
inline std::string Clause(std::string str) {
    while (!str.empty() && (str.back() == '.' || str.back() == ' ' || str.back() == '\n')) str.pop_back();
    return str;
}

// The text ending in exactly one period.
inline std::string Sentence(const std::string& str) {
    std::string strClause = Clause(str);
    if (strClause.empty()) return strClause;
    return strClause + ".";
}

inline std::string DescribeTransferFailure(const HttpResponse& response) {
    if (response.fCancelled) return "the transfer was cancelled";
    if (response.fTransportError) {
        if (!response.strError.empty()) return Clause(response.strError);
        return response.fTimedOut ? "the server did not answer in time"
                                  : "no answer from the server";
    }
    // The status line's reason phrase, when the server gave one.
    std::string strLine = response.strHeader.substr(0, response.strHeader.find_first_of("\r\n"));
    const auto iCode = strLine.find(' ');
    if (iCode != std::string::npos && strLine.size() > iCode + 1) {
        return "the server answered " + Clause(strLine.substr(iCode + 1));
    }
    return "the server answered " + std::to_string(response.iStatus);
}

}  // namespace parvane
