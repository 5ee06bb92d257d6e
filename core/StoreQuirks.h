// How a kind of server root answers a conditional write, where it differs
// from a web server: object stores with the S3 API. The box-file update
// asks this instead of testing for a kind of root itself.
#pragma once

#include <string>

#include "Inet.h"

namespace parvane {

class StoreQuirks {
public:
    // A web server root when fS3 is false.
    static StoreQuirks ForRoot(bool fS3);

    // The If-Match value for a tag as the server sent it in ETag. Ceph's
    // gateway compares If-Match with the bare tag and refuses the quoted
    // one it sends itself; the other stores take either.
    std::string IfMatch(const std::string& strETag) const;

    // Whether a conditional write was refused because the file changed
    // since it was read: 412, and from an object store also 500, which
    // Ceph's gateway answers to a write that lost a race inside the store
    // (not applied), and 409, which AWS documents for a conditional write
    // that meets another in progress. A write that was applied all the
    // same is harmless: it is made again on a fresh read.
    bool IsLostRace(const HttpResponse& response) const;

    // Words for a refused login after the prompt's bounds, or "" when the
    // answer is no such refusal: an object store answers 403 with a code in
    // an XML body (none to a HEAD) and never asks for a login itself.
    std::string DescribeRefusal(const HttpResponse& response) const;

    bool IsS3() const { return m_fS3; }

private:
    bool m_fS3 = false;
};

}  // namespace parvane
