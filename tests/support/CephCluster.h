// SPDX-License-Identifier: GPL-3.0-or-later
// A single-node Ceph cluster with two S3 gateways (RADOS Gateway) on
// loopback, started by the project's script tests/support/ceph/ceph-cluster
// at the first use in a test program and stopped when the program ends,
// however it ends: the script stops the cluster when the pipe to it closes.
// The S3 user's keys and a bucket are made at start.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"

namespace parvane::test {

class CephCluster {
public:
    // The program's cluster, started at the first call.
    static CephCluster& Shared();
    // Stops the shared cluster, when one was started (a test environment's
    // tear-down calls it; so does the program's exit).
    static void StopShared();

    // False, with the reason, when the Ceph packages are not installed:
    // then the tests skip. Installed but not running is a failure.
    static bool Installed(std::string* pstrWhy);

    bool IsRunning() const { return m_pid > 0; }
    const std::string& Why() const { return m_strWhy; }

    // http://127.0.0.1:PORT/ of gateway 0 or 1 (same cluster).
    std::string GatewayURL(int iGateway = 0) const;
    const std::string& Bucket() const { return m_strBucket; }
    // The user whose keys AccessKey() and SecretKey() are; owns the bucket.
    static std::string OwnerUid() { return "parvane"; }
    // http://127.0.0.1:PORT/BUCKET/PREFIX/ : a root of its own per test.
    std::string Root(const std::string& strPrefix, int iGateway = 0) const;
    const std::string& AccessKey() const { return m_strAccessKey; }
    const std::string& SecretKey() const { return m_strSecretKey; }
    // How long the start took, in seconds.
    double StartSeconds() const { return m_dStartSeconds; }

    // Direct, signed object access for seeding and checking, independent of
    // the code under test. Key: path under the bucket.
    struct Answer {
        long iStatus = 0;  // 0: no answer
        std::string strBody;
        std::string strETag;
    };
    // fWithLength false: sent chunked, without a Content-Length.
    Answer Put(const std::string& strKey, const std::string& strBytes,
               bool fWithLength = true) const;
    Answer Get(const std::string& strKey) const;

    // Another S3 user, with keys the gateway makes; false when it could
    // not be made.
    bool AddUser(const std::string& strUid, std::string* pstrAccessKey,
                 std::string* pstrSecretKey) const;
    // Replaces the bucket's policy (JSON); the HTTP status.
    long SetBucketPolicy(const std::string& strJson) const;

    ~CephCluster();
    CephCluster(const CephCluster&) = delete;
    CephCluster& operator=(const CephCluster&) = delete;

private:
    CephCluster();
    void Start();
    bool StartOnce(const std::string& strDir, const std::string& strLog);
    void Stop();
    Answer Request(const std::string& strMethod, const std::string& strKey,
                   const std::string* pBody, bool fWithLength = true) const;

    TempDir m_dir;
    pid_t m_pid = -1;
    pid_t m_owner = -1;    // the process that started it; a forked child leaves it alone
    int m_fdControl = -1;  // the script's standard input; closing it stops the cluster
    std::vector<std::string> m_gateways;
    std::string m_strBucket;
    std::string m_strClusterDir;
    std::string m_strAccessKey;
    std::string m_strSecretKey;
    std::string m_strWhy;
    double m_dStartSeconds = 0;
};

}  // namespace parvane::test
