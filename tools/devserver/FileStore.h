// SPDX-License-Identifier: GPL-3.0-or-later
// The files the server serves: request paths mapped into the root folder,
// strong entity tags, and writes that replace a file in one step.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace parvane::devserver {

struct ResolvedPath {
    int iStatus = 0;             // 0 when usable, else 400 or 403
    std::filesystem::path path;  // inside the root
    bool fFolder = false;        // the root itself, or a path ending in "/"
};

// Result of a write: 201 created, 204 replaced, or the error status.
struct PutResult {
    int iStatus = 500;
    std::string strETag;
};

class FileStore;

// One upload in progress: the body goes to a temporary file beside the
// target, which Commit renames over it. Destroying an uncommitted upload
// removes the temporary file.
class Upload {
public:
    Upload() = default;
    ~Upload();
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const char* pData, size_t cb);
    PutResult Commit(const std::string& strIfMatch, const std::string& strIfNoneMatch);
    void Abort();

private:
    friend class FileStore;
    FileStore* m_pStore = nullptr;
    int m_fd = -1;
    bool m_fWriteFailed = false;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
};

class FileStore {
public:
    explicit FileStore(std::filesystem::path root);

    const std::filesystem::path& Root() const { return m_root; }

    // strRawPath is the request path as sent, still percent-encoded. Each
    // segment is decoded on its own, so an encoded "/" can never split a
    // name, and "." or ".." (plain or encoded), NUL bytes and bad escapes
    // are refused.
    ResolvedPath Resolve(const std::string& strRawPath) const;

    // Opens the temporary file for a write to path; returns 0 or the status
    // to answer with (405 for a folder, 409 when the parent folder is missing).
    int BeginPut(const std::filesystem::path& path, Upload& upload);

    static std::string ETagOf(const struct stat& st);

private:
    friend class Upload;
    std::filesystem::path m_root;
    // Held from the precondition check to the rename, so that If-Match
    // really guards against a concurrent writer.
    std::mutex m_commitMutex;
    long long m_iLastStampNs = 0;
    mode_t m_iFileMode = 0644;
};

// Entity-tag header matching. strHeader is an If-Match or If-None-Match
// value: "*" or a comma-separated list of tags.
bool ETagListMatches(const std::string& strHeader, const std::string& strETag, bool fWeakCompare);

}  // namespace parvane::devserver
