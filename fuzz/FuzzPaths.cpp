// SPDX-License-Identifier: GPL-3.0-or-later
// Server and cache paths built from names of any content: joins, the last
// component of a local path, and the three path builders, whose names must
// stay one encoded segment inside their folder on a web root.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FakeDesktop.h"
#include "FuzzCheck.h"
#include "Inbox.h"
#include "Utils.h"

using namespace parvane;

namespace {

// No length check is needed here, because compare clamps the count to the text's own length and a
// shorter text then simply differs.
bool StartsWith(const std::string& str, const std::string& strPrefix) {
    return str.compare(0, strPrefix.size(), strPrefix) == 0;
}

bool EndsWith(const std::string& str, const std::string& strSuffix) {
    // The size test has to come first: with a longer suffix the subtraction would wrap round and
    // compare would throw.
    return str.size() >= strSuffix.size() &&
           str.compare(str.size() - strSuffix.size(), strSuffix.size(), strSuffix) == 0;
}

// Gives -1 for anything but a hex digit. Both letter cases count, so the checks do not fix which
// case the encoder writes.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Undoes the percent-encoding; false for a stray "%".
bool Decode(const std::string& strIn, std::string* pstrOut) {
    pstrOut->clear();
    for (std::size_t i = 0; i < strIn.size(); ++i) {
        if (strIn[i] != '%') {
            *pstrOut += strIn[i];
            continue;
        }
        // Both digits must lie inside the text. "%4" has size 2, so 0 + 2 >= 2 refuses it; "%41"
        // has size 3 and goes on to give 4 * 16 + 1 = 65, an "A".
        if (i + 2 >= strIn.size()) return false;
        const int iHigh = HexValue(strIn[i + 1]), iLow = HexValue(strIn[i + 2]);
        if (iHigh < 0 || iLow < 0) return false;
        *pstrOut += static_cast<char>(iHigh * 16 + iLow);
        // Steps over the two digits; the loop's own increment steps over the "%".
        i += 2;
    }
    return true;
}

void CheckJoin(const std::string& strFirst, const std::string& strSecond) {
    const std::string strJoined = JoinPath(strFirst, strSecond);
    const char chSep = strFirst.find('\\') != std::string::npos ? '\\' : '/';
    FUZZ_CHECK(StartsWith(strJoined, strFirst));
    FUZZ_CHECK(EndsWith(strJoined, strSecond));
    if (!strFirst.empty() && strFirst.back() == chSep) {
        FUZZ_CHECK(strJoined.size() == strFirst.size() + strSecond.size());
    } else {
        FUZZ_CHECK(strJoined.size() == strFirst.size() + 1 + strSecond.size());
        FUZZ_CHECK(strJoined[strFirst.size()] == chSep);
    }
}

void CheckFileName(const std::string& strPath) {
    const std::string strName = FileNameFromPath(strPath);
    FUZZ_CHECK(EndsWith(strPath, strName));
    FUZZ_CHECK(strName.find('/') == std::string::npos);
    if (strPath.find('/') != std::string::npos) {
        // The character just before the name must be a slash, so the name is the whole last
        // component. For "a/b.doc" that is index 7 - 5 - 1 = 1; for "a/" the name has to be empty.
        FUZZ_CHECK(strPath[strPath.size() - strName.size() - 1] == '/');
    } else {
        FUZZ_CHECK(strName == strPath);
    }
}

// A name the cache accepts stays one file inside the cache folder.
void CheckCacheName(const std::string& strCache, const std::string& strName) {
    // Only accepted names are held to the rules below; a refusal is not judged.
    if (!IsPlainFileName(strName)) return;
    FUZZ_CHECK(strName != "." && strName != "..");
    FUZZ_CHECK(strName.find('/') == std::string::npos);
    // The unsigned type keeps bytes from 0x80 up from turning negative and failing the comparison.
    for (unsigned char ch : strName) FUZZ_CHECK(ch >= 0x20);
    const std::string strFile = JoinLocalPath(strCache, strName);
    FUZZ_CHECK(FileNameFromPath(strFile) == strName);
    FUZZ_CHECK(strFile.compare(0, strCache.size(), strCache) == 0);
}

void CheckBuilt(const std::string& strRoot, const std::string& strFolder,
                const std::string& strPath, const std::string& strSegment) {
    const std::string strPrefix = JoinPath(JoinPath(strRoot, strFolder), "");
    FUZZ_CHECK(StartsWith(strPath, strPrefix));
    const std::string strRest = strPath.substr(strPrefix.size());
    if (!IsWebRoot(strRoot)) {
        // Local and share roots take the name as it is.
        FUZZ_CHECK(strRest == strSegment);
        return;
    }
    // Here the expected prefix is spelled out without JoinPath. It holds only for roots without a
    // backslash, since the others are joined with backslashes.
    if (strRoot.find('\\') == std::string::npos) {
        std::string strBase = strRoot;
        if (!strBase.empty() && strBase.back() == '/') strBase.pop_back();
        FUZZ_CHECK(StartsWith(strPath, strBase + "/" + strFolder + "/"));
    }
    // The explicit length 5 brings the NUL into the set; without it the string would end before
    // that character.
    FUZZ_CHECK(strRest.find_first_of(std::string("/\\?#\0", 5)) == std::string::npos);
    // Together with the decoding below, this means a document named "." has to arrive in encoded
    // form, such as "%2E".
    FUZZ_CHECK(strRest != "." && strRest != "..");
    for (unsigned char ch : strRest) FUZZ_CHECK(ch > 0x20 && ch < 0x7F);
    std::string strDecoded;
    FUZZ_CHECK(Decode(strRest, &strDecoded));
    FUZZ_CHECK(strDecoded == strSegment);
}

// Random bytes seldom spell a scheme or a share prefix, so the input picks one of these and adds
// its own text. The last one is a web root that holds a backslash.
const char* const kRootStarts[] = {
    "http://", "https://", "HTTP://",      "hTtPs://",    "ftp://",
    "",        "/srv/",    "\\\\server\\", "C:\\Tools\\", "http://host/a\\b/"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t iSize) {
    // The order of the calls below decides which bytes become which value, so changing it changes
    // what a saved input tests. The call that takes the remaining bytes must stay last.
    FuzzedDataProvider provider(pData, iSize);
    const std::string strRootStart = provider.PickValueInArray(kRootStarts);
    const std::string strRoot = strRootStart + provider.ConsumeRandomLengthString(64);
    const std::string strCache = provider.ConsumeRandomLengthString(64);
    const std::string strName = provider.ConsumeRandomLengthString(256);
    const std::string strOther = provider.ConsumeRemainingBytesAsString();

    CheckJoin(strRoot, strName);
    CheckJoin(strName, strOther);
    CheckFileName(strName);
    CheckFileName(strRoot + strName);
    CheckCacheName(strCache, strName);
    CheckCacheName(strCache, FileNameFromPath(strOther));

    // The path builders read only the root; one inbox serves every input.
    static test::FakeDesktop desktop;
    // Declared after the desktop whose services it is given, so it is built later and destroyed
    // earlier.
    static Inbox inbox(desktop.Services(), "/nonexistent");
    inbox.UseSettings({.strServerRoot = strRoot});
    for (const std::string& strDoc : {strName, strOther}) {
        // A log's name has its dots replaced before the extension is added: "a.b.doc" becomes
        // "a_b_doc.log".
        std::string strLogName = strDoc;
        for (char& ch : strLogName) {
            if (ch == '.') ch = '_';
        }
        CheckBuilt(strRoot, "boxes", inbox.GetFullBoxConfigPath(strDoc), strDoc + ".box");
        CheckBuilt(strRoot, "documents", inbox.GetFullDocPath(strDoc), strDoc);
        CheckBuilt(strRoot, "documents", inbox.GetFullDocLogPath(strDoc), strLogName + ".log");
    }
    return 0;
}
