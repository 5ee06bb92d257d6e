// The commands of parvane-cli, each driving the inbox as the desktop's
// gestures do. Each returns the program's exit status.
#pragma once

#include <string>

#include "CliOptions.h"
#include "CliPrompts.h"
#include "Inbox.h"

namespace parvane::cli {

constexpr int kExitOK = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;
constexpr int kExitNameInUse = 3;

class CliCommands {
public:
    CliCommands(Inbox& inbox, CliPrompts& prompts) : m_inbox(inbox), m_prompts(prompts) {}

    int List(bool fJson);
    int Send(const CliOptions& options);
    int Open(const CliOptions& options);
    int Move(const CliOptions& options);

private:
    // Reads the own box into the lists; false (with a message) when the
    // box file could not be read.
    bool Refresh();
    // Prints strWhy unless the core already told the user since iMessagesBefore.
    void ReportFailure(int iMessagesBefore, const std::string& strWhy);

    Inbox& m_inbox;
    CliPrompts& m_prompts;
};

}  // namespace parvane::cli
