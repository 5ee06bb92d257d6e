/*
 * Keeps the S3 differences behind one flag, which ForRoot sets and the other methods test. Without
 * it a tag passes unchanged, a 403 gets no wording and only a 412 is a lost race.
 */
#include "StoreQuirks.h"

namespace parvane {

StoreQuirks StoreQuirks::ForRoot(bool fS3) {
    StoreQuirks quirks;
    quirks.m_fS3 = fS3;
    return quirks;
}

std::string StoreQuirks::IfMatch(const std::string& strETag) const {
    // Quotes go only as a pair: a weak tag such as W/"abc" starts with W and stays whole.
    if (m_fS3 && strETag.size() >= 2 && strETag.front() == '"' && strETag.back() == '"')
        return strETag.substr(1, strETag.size() - 2);
    return strETag;
}

std::string StoreQuirks::DescribeRefusal(const HttpResponse& response) const {
    if (!m_fS3 || response.fTransportError || response.fCancelled || response.iStatus != 403) return {};
    std::string strCode;
    const std::size_t iStart = response.strBody.find("<Code>");
    if (iStart != std::string::npos) {
        // Searched from iStart, so that a closing tag earlier in the body cannot make the length
        // below wrap around.
        const std::size_t iEnd = response.strBody.find("</Code>", iStart);
        if (iEnd != std::string::npos) strCode = response.strBody.substr(iStart + 6, iEnd - iStart - 6);
    }
    if (strCode == "InvalidAccessKeyId") return "the object store does not know the access key (403 InvalidAccessKeyId)";
    if (strCode == "SignatureDoesNotMatch")
        return "the object store refused the secret given for the access key (403 SignatureDoesNotMatch)";
    if (strCode == "AccessDenied") return "the object store denied these keys access (403 AccessDenied)";
    return "the object store refused the access key or its secret (403)";
}

bool StoreQuirks::IsLostRace(const HttpResponse& response) const {
    if (response.fTransportError || response.fCancelled) return false;
    // A 500 or 409 is a lost race on S3 only.
    return response.iStatus == 412 || (m_fS3 && (response.iStatus == 500 || response.iStatus == 409));
}

}  // namespace parvane
