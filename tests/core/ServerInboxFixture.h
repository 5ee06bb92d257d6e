// SPDX-License-Identifier: GPL-3.0-or-later
// A client of alice on a fresh, seeded development server, with scripted
// desktop fakes: the common ground of the sending, opening and drag-and-drop
// tests. Seeded: boxes alice, bob and carol; alice holds welcome.txt (new)
// and minutes.2024-05.txt (opened).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "xml/Xml.h"

namespace parvane::test {

class ServerInboxFixture : public ::testing::Test {
protected:
    // fLocks false: a server that offers no WebDAV locks (--no-locks).
    explicit ServerInboxFixture(bool fLocks = true)
        : m_server({.fSeed = true, .fFaults = true, .fLocks = fLocks}) {}
    void SetUp() override {
        WriteFile(m_app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + m_server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        m_inbox = std::make_unique<Inbox>(m_desk.Services(), m_app.Str());
        m_inbox->LoadConfig();
        ASSERT_EQ(m_inbox->strMyBox(), "alice");
        ASSERT_TRUE(std::filesystem::is_directory(m_inbox->strCachePath()));
        ASSERT_TRUE(m_desk.prompts.messages.empty());
        m_server.ClearRequestLog();
    }

    std::filesystem::path ServerPath(const std::string& strRel) const {
        return m_server.Root() / strRel;
    }
    std::string ServerFile(const std::string& strRel) const { return ReadFile(ServerPath(strRel)); }
    bool ServerHas(const std::string& strRel) const {
        return std::filesystem::exists(ServerPath(strRel));
    }

    // The entries of a box file on the server: (name, new), in order.
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& strBox) const {
        std::vector<std::pair<std::string, std::string>> entries;
        XmlDocument doc;
        if (!doc.LoadXML(ServerFile("boxes/" + strBox + ".box"))) {
            ADD_FAILURE() << "box file of " << strBox << " does not parse";
            return entries;
        }
        for (const XmlElement& entry : doc.DocumentElement().SelectNodes("documents/document")) {
            entries.emplace_back(entry.Text(), entry.GetAttribute("new").value_or("?"));
        }
        return entries;
    }
    // The "new" value of one entry, or "" when the box does not list it.
    std::string EntryState(const std::string& strBox, const std::string& strDoc) const {
        for (const auto& [strName, strNew] : Entries(strBox)) {
            if (strName == strDoc) return strNew;
        }
        return "";
    }

    // A local file to send.
    std::string LocalFile(const std::string& strName, const std::string& strBytes) {
        const auto path = m_local.Path() / strName;
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, strBytes);
        return path.string();
    }

    // The PUT requests in the server's log, e.g. "PUT /boxes/bob.box 204".
    std::vector<std::string> Puts() {
        std::vector<std::string> puts;
        std::string strLog = m_server.RequestLog();
        std::size_t iStart = 0;
        while (iStart < strLog.size()) {
            std::size_t iEnd = strLog.find('\n', iStart);
            if (iEnd == std::string::npos) iEnd = strLog.size();
            std::string strLine = strLog.substr(iStart, iEnd - iStart);
            if (strLine.rfind("PUT ", 0) == 0) puts.push_back(strLine);
            iStart = iEnd + 1;
        }
        return puts;
    }

    DevServer m_server;
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    std::unique_ptr<Inbox> m_inbox;
};

}  // namespace parvane::test
