// The commands of parvane-cli, each driving the inbox as the desktop's
// gestures do. Each returns the program's exit status.
#pragma once

#include <string>

#include "CliOptions.h"
#include "Inbox.h"

namespace parvane::cli {

constexpr int kExitOK = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;
constexpr int kExitNameInUse = 3;

class CliCommands {
public:
    explicit CliCommands(Inbox& inbox) : m_inbox(inbox) {}

    int List(bool fJson);
    int Send(const CliOptions& options);
    int Open(const CliOptions& options);
    int Move(const CliOptions& options);

private:
    // Reads the own box into the lists; false (with a message) when the
    // box file could not be read.
    bool Refresh();

    Inbox& m_inbox;
};

}  // namespace parvane::cli
