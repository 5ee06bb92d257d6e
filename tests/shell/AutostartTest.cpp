// SPDX-License-Identifier: GPL-3.0-or-later
// Starting at login: the autostart entry written from the installed desktop
// entry, removed, and read back from the file after changes by hand; and the
// tray menu's entry that does it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <cstdlib>
#include <filesystem>

#include "Autostart.h"
#include "GuiTest.h"
#include "TempDir.h"
#include "UserPlaces.h"
#include "frmMain.h"

namespace fs = std::filesystem;
using parvane::test::ReadFile;
using parvane::test::ScopedUserPlaces;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

fs::path EntryFile(const ScopedUserPlaces& places) {
    return places.ConfigHome() / "autostart" / "org.parvane.Parvane.desktop";
}

int Shell(const std::string& strCommand) {
    return std::system((strCommand + " >/dev/null 2>&1").c_str());
}

}  // namespace

TEST(Autostart, WritesTheEntryForThisExecutableAndReadsItsStateFromTheFile) {
    ScopedUserPlaces places;
    EXPECT_EQ(Autostart::EntryPath().toStdString(), EntryFile(places).string());
    EXPECT_FALSE(Autostart::IsEnabled());

    // A program folder with characters the Exec key reserves.
    const std::string strExe = "/opt/Parvane 1.0/100%/bin/par\"vane";
    const std::string strSource =
        (fs::path(PARVANE_SOURCE_DIR) / "shell" / "desktop" / "org.parvane.Parvane.desktop")
            .string();
    QString strWhy;
    ASSERT_TRUE(Autostart::Enable(QString::fromStdString(strSource), QString::fromStdString(strExe),
                                  &strWhy))
        << strWhy.toStdString();
    EXPECT_TRUE(Autostart::IsEnabled());
    const std::string strEntry = ReadFile(EntryFile(places));
    EXPECT_NE(strEntry.find("\nExec=\"/opt/Parvane 1.0/100%%/bin/par\\\\\"vane\" --hidden\n"),
              std::string::npos)
        << strEntry;
    EXPECT_NE(strEntry.find("\nName=Parvane\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nStartupWMClass=Parvane\n"), std::string::npos) << strEntry;
    EXPECT_EQ(Shell("desktop-file-validate '" + EntryFile(places).string() + "'"), 0);

    // Turned off by hand the way desktops do, or removed by hand: off.
    WriteFile(EntryFile(places), strEntry + "Hidden=true\n");
    EXPECT_FALSE(Autostart::IsEnabled());
    // Turning it on again writes a whole new entry.
    ASSERT_TRUE(Autostart::Enable(QString::fromStdString(strSource), QString::fromStdString(strExe),
                                  &strWhy));
    EXPECT_TRUE(Autostart::IsEnabled());
    EXPECT_EQ(ReadFile(EntryFile(places)), strEntry);

    ASSERT_TRUE(Autostart::Disable(&strWhy));
    EXPECT_FALSE(fs::exists(EntryFile(places)));
    EXPECT_FALSE(Autostart::IsEnabled());
    EXPECT_TRUE(Autostart::Disable(&strWhy));  // nothing to remove is fine

    // A desktop entry that cannot be read writes nothing.
    EXPECT_FALSE(
        Autostart::Enable("/nowhere/parvane.desktop", QString::fromStdString(strExe), &strWhy));
    EXPECT_FALSE(fs::exists(EntryFile(places)));
}

TEST(Autostart, TakesTheInstalledDesktopEntryBesideTheProgram) {
    TempDir prefix;
    fs::create_directories(prefix.Path() / "bin");
    fs::create_directories(prefix.Path() / "share" / "applications");
    WriteFile(prefix.Path() / "share" / "applications" / "org.parvane.Parvane.desktop",
              "[Desktop Entry]\nName=X\n");
    const QString strExe = QString::fromStdString((prefix.Path() / "bin" / "parvane").string());
    EXPECT_EQ(
        Autostart::SourceEntryFor(strExe).toStdString(),
        fs::canonical(prefix.Path() / "share" / "applications" / "org.parvane.Parvane.desktop")
            .string());
    // Not installed (a build tree): the entry built into the program.
    EXPECT_EQ(Autostart::SourceEntryFor("/nowhere/bin/parvane"),
              ":/desktop/org.parvane.Parvane.desktop");
}

TEST(Autostart, TheTrayMenuEntryFollowsTheFileAndChangesIt) {
    ScopedUserPlaces places;
    TempDir app;
    frmMain w(QString::fromStdString(app.Str()));
    // A message would mean it failed: say so instead of waiting on it.
    QString strMessage;
    guitest::ModalDriver driver(
        [&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) strMessage = pBox->text();
            if (auto* pDialog = qobject_cast<QDialog*>(pModal)) pDialog->reject();
        },
        3000, /*fEvery=*/true);
    // The menu reads the file as it opens.
    auto opened = [&] {
        QMetaObject::invokeMethod(w.mnuTaskBar, "aboutToShow");
        return w.mnuStartAtLogin->isChecked();
    };
    EXPECT_FALSE(opened());
    w.mnuStartAtLogin->trigger();  // checks it: the entry is written
    EXPECT_TRUE(fs::is_regular_file(EntryFile(places)));
    const std::string strEntry = ReadFile(EntryFile(places));
    EXPECT_NE(strEntry.find("\nExec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                            "\" --hidden\n"),
              std::string::npos)
        << strEntry;
    EXPECT_TRUE(opened());
    fs::remove(EntryFile(places));  // by hand
    EXPECT_FALSE(opened());
    WriteFile(EntryFile(places), strEntry);  // by hand
    EXPECT_TRUE(opened());
    w.mnuStartAtLogin->trigger();  // unchecks it: the entry goes
    EXPECT_FALSE(fs::exists(EntryFile(places)));
    EXPECT_FALSE(opened());
    EXPECT_TRUE(strMessage.isEmpty()) << strMessage.toStdString();
}
