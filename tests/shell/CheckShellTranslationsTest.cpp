// SPDX-License-Identifier: GPL-3.0-or-later
// scripts/check-shell-translations: the repository's shell passes; a text
// that reads as words outside tr(), a tr() text the catalogue lacks, and a
// translation that loses a place or its access key each fail it, named.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ApacheServer.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::ReadFile;
using parvane::test::RunWithInput;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

const fs::path kScript = fs::path(PARVANE_SOURCE_DIR) / "scripts/check-shell-translations";

// The script's exit code over root; its output in *pstrOut.
int Check(const fs::path& root, std::string* pstrOut) {
    return RunWithInput({"sh", "-c", "exec \"$0\" \"$1\" 2>&1", kScript.string(), root.string()},
                        "", pstrOut);
}

// A copy of the repository's shell/ under root.
void CopyShell(const fs::path& root) {
    fs::copy(fs::path(PARVANE_SOURCE_DIR) / "shell", root / "shell", fs::copy_options::recursive);
}

void Replace(const fs::path& file, const std::string& strFrom, const std::string& strTo) {
    std::string strText = ReadFile(file);
    const std::size_t i = strText.find(strFrom);
    ASSERT_NE(i, std::string::npos) << strFrom;
    strText.replace(i, strFrom.size(), strTo);
    WriteFile(file, strText);
}

TEST(CheckShellTranslations, TheRepositoryPasses) {
    TempDir root;
    CopyShell(root.Path());
    std::string strOut;
    EXPECT_EQ(Check(root.Path(), &strOut), 0) << strOut;
}

struct BreakCase {
    const char* pszName;
    std::function<void(const fs::path& shell)> change;
    const char* pszTold;
};

TEST(CheckShellTranslations, FailsOnEachKindOfGap) {
    const std::vector<BreakCase> cases = {
        {"a sentence in QStringLiteral",
         [](const fs::path& shell) {
             Replace(shell / "frmDetails.cpp", "setWindowTitle(tr(\"Details\"));",
                     "setWindowTitle(QStringLiteral(\"Details of the file\"));");
         },
         "not translatable: \"Details of the file\""},
        {"a glued std::string message",
         [](const fs::path& shell) {
             WriteFile(shell / "Extra.cpp",
                       "#include <string>\nstd::string Told(const std::string& s) {\n"
                       "    return \"The box \" + s + \" is gone.\";\n}\n");
         },
         "not translatable: \"The box \""},
        {"a text the catalogue lacks",
         [](const fs::path& shell) {
             Replace(shell / "frmDetails.cpp", "tr(\"On the server:\")", "tr(\"Where it lies:\")");
         },
         "missing: frmDetails: 'Where it lies:'"},
        {"a translation that loses its place",
         [](const fs::path& shell) {
             Replace(shell / "translations/parvane_de.ts",
                     "<translation>%1 ist geöffnet</translation>",
                     "<translation>Es ist geöffnet</translation>");
         },
         "placeholders differ"},
        {"a translation that loses its access key",
         [](const fs::path& shell) {
             Replace(shell / "translations/parvane_de.ts",
                     "<translation>&amp;Beenden</translation>",
                     "<translation>Beenden</translation>");
         },
         "access key differs"},
        {"an unfinished translation",
         [](const fs::path& shell) {
             Replace(shell / "translations/parvane_de.ts",
                     "<translation>%1 ist geöffnet</translation>",
                     "<translation type=\"unfinished\"></translation>");
         },
         "unfinished: frmWaitForProcess: '%1 is open'"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir root;
        CopyShell(root.Path());
        c.change(root.Path() / "shell");
        if (HasFatalFailure()) return;
        std::string strOut;
        EXPECT_NE(Check(root.Path(), &strOut), 0) << strOut;
        EXPECT_NE(strOut.find(c.pszTold), std::string::npos) << strOut;
    }
}

}  // namespace
