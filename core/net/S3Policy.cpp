// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/S3Policy.h"

#include "Translation.h"

namespace parvane {

bool S3Policy::IsLostRace(const HttpResponse& written) const {
    return written.AnsweredWith(412) || written.AnsweredWith(500) || written.AnsweredWith(409);
}

std::string S3Policy::IfMatchFor(const std::string& strETag) const {
    std::string strTag = ServerPolicy::IfMatchFor(strETag);
    if (strTag.size() >= 2 && strTag.front() == '"' && strTag.back() == '"')
        strTag = strTag.substr(1, strTag.size() - 2);
    return strTag;
}

int S3Policy::MaxConflicts() const { return 2 * ServerPolicy::MaxConflicts(); }

std::string S3Policy::DescribeRefusal(const HttpResponse& response) const {
    if (!response.AnsweredWith(403)) return {};
    std::string strCode;
    const std::size_t iStart = response.strBody.find("<Code>");
    if (iStart != std::string::npos) {
        const std::size_t iEnd = response.strBody.find("</Code>", iStart);
        if (iEnd != std::string::npos)
            strCode = response.strBody.substr(iStart + 6, iEnd - iStart - 6);
    }
    if (strCode == "InvalidAccessKeyId")
        return Tr("the object store does not know the access key (403 InvalidAccessKeyId)");
    if (strCode == "SignatureDoesNotMatch")
        return Tr(
            "the object store refused the secret given for the access key (403 "
            "SignatureDoesNotMatch)");
    if (strCode == "AccessDenied")
        return Tr("the object store denied these keys access (403 AccessDenied)");
    return Tr("the object store refused the access key or its secret (403)");
}

}  // namespace parvane
