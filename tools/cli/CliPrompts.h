// SPDX-License-Identifier: GPL-3.0-or-later
// The prompts of the inbox on a terminal: messages go to stderr, input
// boxes are answered from the command line's options, and the login comes
// from a netrc file or is typed on the terminal.
#pragma once

#include <optional>
#include <string>

#include "Desktop.h"

namespace parvane::cli {

struct CliAnswers {
    // Answers the description prompt of a sending (empty when not given).
    std::string strDescription;
    // Answers the first name clash prompt; later ones are cancelled.
    std::optional<std::string> strNewName;
    // The netrc file to take the login from, if any.
    std::string strNetrcFile;
    // The host whose login the netrc file is searched for.
    std::string strHost;
};

class CliPrompts : public Prompts {
public:
    explicit CliPrompts(CliAnswers answers);

    void MsgBox(const std::string& strPrompt, const std::string& strTitle) override;
    std::optional<std::string> AskNewName(const NameQuestion& question) override;
    DescriptionAnswer AskDescription(const DescriptionQuestion& question) override;
    std::optional<std::string> GivenDescription() const override;
    LoginAnswer ShowLogin(const LoginQuestion& question) override;

    // Where the netrc login is looked up, known once the configuration is read.
    void SetServerHost(const std::string& strHost) { m_answers.strHost = strHost; }
    // The netrc login before any request asks for it (an object store never
    // does). Counts as the first prompt: a refusal of it is said at once.
    std::optional<LoginAnswer> LoginAhead();

private:
    LoginAnswer LoginFromNetrc();
    LoginAnswer LoginFromTerminal();

    CliAnswers m_answers;
    int m_iNameClashPrompts = 0;
    int m_iLoginPrompts = 0;
    // Set once a login was asked for and none could be given or the server
    // refused the one given, so that the message comes once.
    bool m_fLoginFailed = false;
};

// Writes "parvane-cli: " and the message to stderr, one line per line.
void PrintError(const std::string& strMessage);

}  // namespace parvane::cli
