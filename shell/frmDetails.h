// SPDX-License-Identifier: GPL-3.0-or-later
// The details of one document, read-only: the four fields of its
// information file, its size and time from the server, and its path there.
#pragma once

#include <QDialog>

#include "lists/DocDetails.h"

class QLabel;

class frmDetails : public QDialog {
    Q_OBJECT
public:
    // pDetails: none while they are not read (or there are none): the name
    // and the path alone.
    frmDetails(const std::string& strName, const parvane::DocDetails* pDetails,
               const std::string& strServerPath, QWidget* parent = nullptr);

    QLabel* lblFileName = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblOwner = nullptr;
    QLabel* lblSender = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblReceived = nullptr;
    QLabel* lblPath = nullptr;
};
