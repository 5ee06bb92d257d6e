// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of parvane-cli, each driving the inbox as the desktop's
// gestures do. Each returns the program's exit status.
#pragma once

#include <string>

#include "CliOptions.h"
#include "Inbox.h"
#include "lists/DocDetails.h"

namespace parvane::cli {

constexpr int kExitOK = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;
constexpr int kExitNameInUse = 3;

class CliCommands {
public:
    explicit CliCommands(Inbox& inbox) : m_inbox(inbox) {}

    // fLong, or fJson: with each document's details (DocCommands.cpp).
    int List(bool fJson, bool fLong = false);
    int Send(const CliOptions& options);
    int Open(const CliOptions& options);
    int Move(const CliOptions& options);
    // DocCommands.cpp
    int Remove(const std::string& strName);
    int Info(const std::string& strName);

private:
    // Reads the own box into the lists; false (with a message) when the
    // box file could not be read.
    bool Refresh();
    // The details of every document of the own box, read once.
    void ReadDetails(DocDetailsCache& cache);
    // The message for a name the own box does not list.
    std::string NoSuchDocument(const std::string& strName) const;

    Inbox& m_inbox;
};

}  // namespace parvane::cli
