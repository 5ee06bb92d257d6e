// SPDX-License-Identifier: GPL-3.0-or-later
// The status code read from a header block of any content.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "net/inetUtils.h"

using namespace parvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t iSize) {
    const std::string strBlock(reinterpret_cast<const char*>(pData), iSize);
    const int iCode = parvane::GetStatusCode(strBlock);
    FUZZ_CHECK(iCode >= 0);

    // The status line ends at the first carriage return; what follows it
    // never counts.
    const std::size_t iCR = strBlock.find('\r');
    const std::string strLine = strBlock.substr(0, iCR);
    FUZZ_CHECK(parvane::GetStatusCode(strLine) == iCode);
    FUZZ_CHECK(parvane::GetStatusCode(strLine + "\r" + strBlock) == iCode);

    // The fields as split at every single space.
    std::vector<std::string> fields(1);
    for (char ch : strLine) {
        if (ch == ' ') {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    if (fields.size() < 2) {
        FUZZ_CHECK(iCode == 0);
        return 0;
    }
    const std::string& strField = fields[1];
    unsigned long long iValue = 0;
    const char* pBegin = strField.data();
    const char* pEnd = pBegin + strField.size();
    const bool fDigitsOnly =
        !strField.empty() && strField.find_first_not_of("0123456789") == std::string::npos;
    const auto [pStop, ec] = std::from_chars(pBegin, pEnd, iValue);
    if (!fDigitsOnly || ec != std::errc() || pStop != pEnd) {
        // Not a number: no status a caller could mistake for a real one.
        FUZZ_CHECK(iCode == 0);
    } else if (strField.size() <= 9) {
        FUZZ_CHECK(iCode == static_cast<int>(iValue));
    } else {
        // Too long for a status: 0, or the value when it still fits.
        FUZZ_CHECK(iCode == 0 || static_cast<unsigned long long>(iCode) == iValue);
    }
    return 0;
}
