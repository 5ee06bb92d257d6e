// SPDX-License-Identifier: GPL-3.0-or-later
// How an object store with the S3 API answers, where it differs from a web
// server: the policy the box-file store and the other conditional writes
// use for an S3 root. Measured on Ceph's RADOS Gateway; AWS's documented
// answers are taken in as well.
#pragma once

#include <string>

#include "net/ServerPolicy.h"

namespace parvane {

class S3Policy : public ServerPolicy {
public:
    // 412, and also 500, which Ceph's gateway answers to a conditional
    // write that lost a race inside the store (not applied), and 409, which
    // AWS documents for a conditional write that meets another in progress.
    // A write that was applied all the same is harmless: the change is made
    // again on a fresh read.
    bool IsLostRace(const HttpResponse& written) const override;
    // The tag without its quotes: Ceph's gateway compares If-Match with the
    // bare tag and refuses the quoted one it sends itself in ETag; the other
    // stores take either.
    std::string IfMatchFor(const std::string& strETag) const override;
    // A store answers 403, never 401, with a code in an XML body (none to a
    // HEAD) for missing, unknown or wrong keys.
    std::string DescribeRefusal(const HttpResponse& response) const override;
    // Twice a web server's. The store's condition is atomic, so every lost
    // race is another client's change that went through; but its writes
    // take longer than a web server's, and with eight clients writing one
    // box file at once a client lost eight races in a row now and then.
    int MaxConflicts() const override;
    // An object store has no LOCK; its conditional writes are atomic.
    bool MayLock() const override { return false; }
    bool IsConditionAtomic() const override { return true; }
    // A PUT's ETag is the MD5 of the body (no multipart, no encryption with
    // the client's key: neither is used for a box file).
    bool TagIsDigest() const override { return true; }
};

}  // namespace parvane
