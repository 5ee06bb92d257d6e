// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeDesktop.h"

namespace parvane::test {

// The callback gets a reference into messages, which is good only until another box is added.
void FakePrompts::MsgBox(const std::string& strPrompt, const std::string& strTitle) {
    messages.push_back({strPrompt, strTitle});
    if (onMsgBox) onMsgBox(messages.back());
}

std::optional<std::string> FakePrompts::AskNewName(const NameQuestion& q) {
    inputs.push_back(
        {Asked::NewName, q.strPrompt, q.strTitle, q.strDefault, "", q.strLocalFile, q.strBox});
    if (onInput) onInput(inputs.back());
    return NextAnswer();
}

DescriptionAnswer FakePrompts::AskDescription(const DescriptionQuestion& q) {
    inputs.push_back(
        {Asked::Description, q.strPrompt, q.strTitle, "", q.strName, q.strLocalFile, q.strBox});
    if (onInput) onInput(inputs.back());
    const std::optional<std::string> answer = NextAnswer();
    if (answer == kDontSend) return DescriptionAnswer{false, ""};
    return DescriptionAnswer{true, answer.value_or("")};
}

// Serves name and description questions from one queue. A queued nullopt cancels a single
// question, with later answers still to come.
std::optional<std::string> FakePrompts::NextAnswer() {
    if (inputAnswers.empty()) return std::nullopt;
    // Copied, because pop_front destroys the element.
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

LoginAnswer FakePrompts::ShowLogin(const LoginQuestion& question) {
    ++iLoginCalls;
    loginQuestions.push_back(question);
    if (loginAnswers.empty()) return LoginAnswer{};
    LoginAnswer answer = loginAnswers.front();
    loginAnswers.pop_front();
    return answer;
}

std::vector<std::string> FakePrompts::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.strPrompt);
    return texts;
}

void FakeWindowFace::SetIcon(WindowIcon newIcon) {
    icon = newIcon;
    iconHistory.push_back(newIcon);
}

void FakeEventPump::ProcessPendingEvents() {
    ++iCalls;
    if (onPump) onPump();
}

LaunchResult FakeLauncher::ShellOpenAndWait(const std::string& strFile) {
    files.push_back(strFile);
    if (onLaunch) onLaunch(strFile);
    // Read after the callback, which may therefore set the result for this very launch.
    return result;
}

void FakeProgress::Begin(const std::string& strName, bool fUpload) {
    names.push_back(strName);
    uploads.push_back(fUpload);
}

// The figures are recorded even when the answer is to cancel.
bool FakeProgress::Update(std::int64_t iDone, std::int64_t iTotal) {
    ++iUpdates;
    iLastDone = iDone;
    iLastTotal = iTotal;
    return !fCancel;
}

}  // namespace parvane::test
