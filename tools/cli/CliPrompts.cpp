// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliPrompts.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "Netrc.h"
#include "OutputText.h"
#include "Translation.h"
#include "lists/ShownText.h"

namespace parvane::cli {

namespace {

// The terminal state while the password is read, so that an interrupt
// does not leave the terminal without echo.
struct termios g_savedTermios;
volatile sig_atomic_t g_fEchoOff = 0;

void RestoreEchoAndDie(int iSignal) {
    if (g_fEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    signal(iSignal, SIG_DFL);
    raise(iSignal);
}

// One line from stdin without its line end; none at end of input.
std::optional<std::string> ReadLine() {
    std::string strLine;
    char c;
    bool fAny = false;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        fAny = true;
        if (c == '\n') {
            if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
            return strLine;
        }
        strLine += c;
    }
    if (!fAny) return std::nullopt;
    return strLine;
}

// Echo goes off before the prompt shows, so that nothing typed after the
// prompt is echoed, and typed-ahead input is kept (no flush).
std::optional<std::string> ReadPasswordNoEcho(const char* pszPrompt) {
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return std::nullopt;
    g_savedTermios = t;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_lflag |= ECHONL;
    struct sigaction saNew = {}, saInt = {}, saTerm = {}, saQuit = {};
    saNew.sa_handler = RestoreEchoAndDie;
    sigemptyset(&saNew.sa_mask);
    sigaction(SIGINT, &saNew, &saInt);
    sigaction(SIGTERM, &saNew, &saTerm);
    sigaction(SIGQUIT, &saNew, &saQuit);
    g_fEchoOff = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    std::fputs(pszPrompt, stderr);
    std::fflush(stderr);
    std::optional<std::string> password = ReadLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    g_fEchoOff = 0;
    sigaction(SIGINT, &saInt, nullptr);
    sigaction(SIGTERM, &saTerm, nullptr);
    sigaction(SIGQUIT, &saQuit, nullptr);
    return password;
}

}  // namespace

void PrintError(const std::string& strText) {
    // An address in a message never shows the password it may carry.
    const std::string strMessage = HidePasswords(strText);
    std::string strOut;
    size_t iStart = 0;
    while (iStart <= strMessage.size()) {
        size_t iEnd = strMessage.find('\n', iStart);
        if (iEnd == std::string::npos) iEnd = strMessage.size();
        // Messages hold names and a server's words (its reason phrase): one
        // filter for all of them.
        strOut += "parvane-cli: " + PrintableText(strMessage.substr(iStart, iEnd - iStart)) + "\n";
        iStart = iEnd + 1;
    }
    std::fputs(strOut.c_str(), stderr);
    std::fflush(stderr);
}

CliPrompts::CliPrompts(CliAnswers answers) : m_answers(std::move(answers)) {}

void CliPrompts::MsgBox(const std::string& strPrompt, const std::string&) { PrintError(strPrompt); }

std::optional<std::string> CliPrompts::AskNewName(const NameQuestion&) {
    ++m_iNameClashPrompts;
    // The caller explains a name in use better than the prompt's own words,
    // which ask for typing.
    if (m_iNameClashPrompts == 1 && m_answers.strNewName) return m_answers.strNewName;
    return std::nullopt;
}

DescriptionAnswer CliPrompts::AskDescription(const DescriptionQuestion&) {
    return DescriptionAnswer{true, m_answers.strDescription};
}

std::optional<std::string> CliPrompts::GivenDescription() const { return m_answers.strDescription; }

LoginAnswer CliPrompts::ShowLogin(const LoginQuestion&) {
    ++m_iLoginPrompts;
    if (!m_answers.strNetrcFile.empty()) return LoginFromNetrc();
    if (isatty(STDIN_FILENO)) return LoginFromTerminal();
    if (!m_fLoginFailed) {
        PrintError(Tr("the server asks for a login: run on a terminal or give --netrc-file FILE"));
    }
    m_fLoginFailed = true;
    return {};
}

std::optional<LoginAnswer> CliPrompts::LoginAhead() {
    if (m_answers.strNetrcFile.empty()) return std::nullopt;
    ++m_iLoginPrompts;
    LoginAnswer answer = LoginFromNetrc();
    if (!answer.fOK) return std::nullopt;
    return answer;
}

LoginAnswer CliPrompts::LoginFromNetrc() {
    // The login stays on the connection once given, so a second prompt
    // means the server refused it: asking again would only repeat it.
    if (m_iLoginPrompts > 1) {
        if (!m_fLoginFailed) {
            PrintError(Tr("the server refused the login from %1", {m_answers.strNetrcFile}));
        }
        m_fLoginFailed = true;
        return {};
    }
    std::string strWhy, strWarning;
    std::optional<NetrcLogin> login =
        ReadNetrcLogin(m_answers.strNetrcFile, m_answers.strHost, &strWhy, &strWarning);
    if (!strWarning.empty()) PrintError(strWarning);
    if (!login) {
        PrintError(strWhy.empty()
                       ? Tr("no login for %1 in %2", {m_answers.strHost, m_answers.strNetrcFile})
                       : strWhy);
        m_fLoginFailed = true;
        return {};
    }
    LoginAnswer answer;
    answer.fOK = true;
    answer.strUserName = login->strUserName;
    answer.strPassword = login->strPassword;
    return answer;
}

LoginAnswer CliPrompts::LoginFromTerminal() {
    std::fputs((m_iLoginPrompts > 1 ? Tr("Login refused. User name: ")
                                    : Tr("Login to the server. User name: "))
                   .c_str(),
               stderr);
    std::fflush(stderr);
    std::optional<std::string> user = ReadLine();
    if (!user || user->empty()) {
        std::fputs("\n", stderr);
        m_fLoginFailed = true;
        return {};
    }
    std::optional<std::string> password = ReadPasswordNoEcho(Tr("Password: ").c_str());
    if (!password) {
        m_fLoginFailed = true;
        return {};
    }
    LoginAnswer answer;
    answer.fOK = true;
    answer.strUserName = *user;
    answer.strPassword = *password;
    return answer;
}

}  // namespace parvane::cli
