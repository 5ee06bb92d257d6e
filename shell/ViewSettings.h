// SPDX-License-Identifier: GPL-3.0-or-later
// The user's choices about the window that are kept for the next start, in
// a small file of their own beside the configuration ("ParvaneView.ini"):
// ParvaneConfig.xml is the users' and administrators' and stays as written.
#pragma once

#include <QString>

enum class DocsView { Icons, Details };

class ViewSettings {
public:
    // The settings file beside that configuration file.
    explicit ViewSettings(const QString& strConfigFile);
    static QString PathBeside(const QString& strConfigFile);

    // Icons when nothing was kept, or what was kept is not understood.
    DocsView DocsViewKept() const;
    // Kept at once; false when the file could not be written.
    bool KeepDocsView(DocsView view);

    const QString& Path() const { return m_strPath; }

private:
    QString m_strPath;
};
