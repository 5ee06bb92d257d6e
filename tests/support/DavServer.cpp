// SPDX-License-Identifier: GPL-3.0-or-later
#include "DavServer.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "ApacheServer.h"  // RunWithInput
#include "LoopbackPort.h"

namespace parvane::test {

namespace fs = std::filesystem;

namespace {

// The search resumes behind the inserted text, so a replacement that contains strFrom is not
// expanded again: "a" to "aa" turns "aba" into "aabaa" and ends. strFrom must not be empty, as an
// empty string is found at every position.
void ReplaceAll(std::string& str, const std::string& strFrom, const std::string& strTo) {
    for (std::size_t pos = 0; (pos = str.find(strFrom, pos)) != std::string::npos;
         pos += strTo.size())
        str.replace(pos, strFrom.size(), strTo);
}

}  // namespace

DavServer::DavServer(Program program, Options options)
    : m_program(std::move(program)), m_options(std::move(options)) {
    Start();
}

std::string DavServer::URL(const std::string& strPath) const {
    return "http://127.0.0.1:" + std::to_string(m_iPort) + "/" + strPath;
}

// Hands a file, or a folder with all it holds at that moment, to the user the server runs as.
// Anything created later needs its own call.
void DavServer::GiveToServer(const fs::path& path) const {
    if (m_uid == static_cast<uid_t>(-1)) return;
    if (::chown(path.c_str(), m_uid, m_gid) != 0) {
    }
    if (fs::is_directory(path))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (::chown(entry.path().c_str(), m_uid, m_gid) != 0) {
            }
}

// The file must exist before its owner can be changed, so it is written first. The folder follows
// because a server that replaces or deletes a file needs write access to the folder, not just to
// the file.
void DavServer::WriteDoc(const std::string& strRelPath, const std::string& strBytes) const {
    const fs::path path = m_docRoot / strRelPath;
    fs::create_directories(path.parent_path());
    WriteFile(path, strBytes);
    GiveToServer(path);
    GiveToServer(path.parent_path());
}

std::string DavServer::ReadDoc(const std::string& strRelPath) const {
    return ReadFile(m_docRoot / strRelPath);
}

std::string DavServer::ErrorLog() const { return ReadFile(m_dir.Path() / "log" / "error.log"); }

std::string DavServer::AccessLog() const { return ReadFile(m_dir.Path() / "log" / "access.log"); }

bool DavServer::Prepare() {
    if (!fs::exists(m_program.strBinary)) {
        m_strWhy = m_program.strName + " is not installed";
        return false;
    }
    const fs::path dir = m_dir.Path();
    m_docRoot = dir / "www";
    // The empty name stands for the root itself, so this makes eight folders, from www/boxes to
    // www/denied/documents.
    for (const char* szSub : {"", "basic", "writelogin", "denied"}) {
        fs::create_directories(m_docRoot / szSub / "boxes");
        fs::create_directories(m_docRoot / szSub / "documents");
    }
    // The logs too: a server may open them after it gave up root.
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "log");
    // The secret goes to the tool on its standard input, never as an argument.
    if (RunWithInput({"htpasswd", "-ciB", (dir / "htpasswd").string(), m_options.strUser},
                     m_options.strPassword + "\n") != 0) {
        m_strWhy = "htpasswd failed";
        return false;
    }
    // Started as root, the server serves as an unprivileged user, which
    // must then own the files it reads and writes.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("www-data");
        if (!pw) pw = ::getpwnam("nobody");
        if (!pw) {
            m_strWhy = "no unprivileged user for " + m_program.strName;
            return false;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        const group* gr = ::getgrgid(m_gid);
        // A group without a name entry is passed by its number. Without root this line is not
        // reached, and @USERLINES@ is replaced by nothing.
        m_strUserLines = m_program.userLines(pw->pw_name, gr ? gr->gr_name : std::to_string(m_gid));
        // Mode 0755 lets the server's user pass through this folder, which stays the test's, to
        // the parts handed over below.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        GiveToServer(m_docRoot);
        GiveToServer(dir / "run");
        GiveToServer(dir / "log");
        GiveToServer(dir / "htpasswd");
    }
    return true;
}

void DavServer::Start() {
    if (!Prepare()) return;
    const fs::path dir = m_dir.Path();
    std::string strTemplate =
        ReadFile(fs::path(PARVANE_SOURCE_DIR) / "tests/support" / m_program.strTemplate);
    // An empty text is taken for a missing template.
    if (strTemplate.empty()) {
        m_strWhy = "the " + m_program.strName + " configuration template is missing";
        return;
    }
    // Added before the marks are handled, so the extra lines may use @LOCK@, @DIR@ and the other
    // placeholders too.
    strTemplate += m_options.strExtraConfig;
    {
        // Goes through the text line by line. Without locks a line bearing the mark is dropped
        // whole; with them only the mark's six characters go, so "@LOCK@a = 1" becomes "a = 1".
        std::string strKept;
        std::size_t iPos = 0;
        while (iPos < strTemplate.size()) {
            std::size_t iEnd = strTemplate.find('\n', iPos);
            // A last line without a newline ends at the end of the text. Adding 1 to npos would
            // wrap to 0 and start the loop over.
            iEnd = iEnd == std::string::npos ? strTemplate.size() : iEnd + 1;
            std::string strLine = strTemplate.substr(iPos, iEnd - iPos);
            iPos = iEnd;
            const std::size_t iMark = strLine.find("@LOCK@");
            if (iMark != std::string::npos) {
                if (!m_options.fLocks) continue;
                strLine.erase(iMark, 6);
            }
            strKept += strLine;
        }
        strTemplate = std::move(strKept);
    }
    // A free port may be taken between the look-up and the server's bind:
    // then once more on another.
    for (int iTry = 0; iTry < 3; ++iTry) {
        m_iPort = FreePort();
        // Each try starts from the unfilled template, since the port differs from one to the next.
        std::string strConf = strTemplate;
        ReplaceAll(strConf, "@DIR@", dir.string());
        ReplaceAll(strConf, "@DOCROOT@", m_docRoot.string());
        ReplaceAll(strConf, "@PORT@", std::to_string(m_iPort));
        ReplaceAll(strConf, "@USERLINES@", m_strUserLines);
        // URL reads m_iPort, so the port must be chosen before this.
        ReplaceAll(strConf, "@REDIRECT@", URL("documents/"));
        const fs::path conf = dir / (m_program.strName + ".conf");
        WriteFile(conf, strConf);
        if (m_process.Start(m_program.argv(dir, conf), dir / "stderr.log", m_iPort, &m_strWhy)) {
            // Drops the reason an earlier try left behind.
            m_strWhy.clear();
            return;
        }
        // The server may report a failed bind in its own log only, so that is searched as well. A
        // failure that does not mention "in use" would come again on another port, so it ends the
        // tries.
        m_strWhy += ErrorLog();
        if (m_strWhy.find("in use") == std::string::npos) return;
    }
}

}  // namespace parvane::test
