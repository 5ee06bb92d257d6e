// SPDX-License-Identifier: GPL-3.0-or-later
// "Open with…": the applications the desktop has for a document's type, the
// default one first and chosen; Enter or a double-click opens with the one
// chosen, Escape opens nothing.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "GioLauncher.h"

class QListWidget;

class frmOpenWith : public QDialog {
    Q_OBJECT
public:
    frmOpenWith(const std::string& strDocName, std::vector<GioLauncher::App> apps,
                QWidget* pParent = nullptr);

    // The id of the application chosen; "" when none is.
    std::string ChosenId() const;

    QListWidget* lstApps = nullptr;

private:
    std::vector<GioLauncher::App> m_apps;
};
