// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted stand-ins for the desktop, for the core tests. Every call is
// recorded; answers come from queues the test fills in advance.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"

namespace parvane::test {

class FakePrompts : public Prompts {
public:
    struct Message {
        std::string strPrompt;
        std::string strTitle;
    };
    enum class Asked { NewName, Description };
    struct Input {
        Asked asked;
        std::string strPrompt;
        std::string strTitle;
        std::string strDefault;  // the name prompt's default; "" for a description
        std::string strName;     // the description's document name
        std::string strLocalFile;
        std::string strBox;
    };

    static constexpr const char kDontSend[] = "\x18(don't send)";

    void MsgBox(const std::string& strPrompt, const std::string& strTitle) override;
    std::optional<std::string> AskNewName(const NameQuestion& question) override;
    DescriptionAnswer AskDescription(const DescriptionQuestion& question) override;
    std::optional<std::string> GivenDescription() const override { return givenDescription; }
    LoginAnswer ShowLogin(const LoginQuestion& question) override;

    // Answers to both questions, handed out in the order asked; an empty
    // queue answers "cancelled". kDontSend answers the description
    // question with "Don't send".
    std::deque<std::optional<std::string>> inputAnswers;
    std::deque<LoginAnswer> loginAnswers;
    // Set: the description given ahead, as the command line's (nothing asked).
    std::optional<std::string> givenDescription;

    std::vector<Message> messages;
    std::vector<Input> inputs;
    int iLoginCalls = 0;
    std::vector<LoginQuestion> loginQuestions;  // every login dialog's question

    // Called at the end of every MsgBox, e.g. to check state while it shows.
    std::function<void(const Message&)> onMsgBox;
    // Called when a question is asked, before it is answered.
    std::function<void(const Input&)> onInput;

    // The prompt texts of all message boxes shown, in order.
    std::vector<std::string> MessageTexts() const;

private:
    std::optional<std::string> NextAnswer();
};

class FakeWindowFace : public WindowFace {
public:
    WindowIcon Icon() const override { return icon; }
    void SetIcon(WindowIcon newIcon) override;
    void SetCaption(const std::string& strCaption) override { this->strCaption = strCaption; }
    void Beep() override { ++iBeeps; }

    WindowIcon icon = WindowIcon::Design;
    std::vector<WindowIcon> iconHistory;  // every SetIcon, in order
    std::string strCaption;
    int iBeeps = 0;
};

class FakeEventPump : public EventPump {
public:
    void ProcessPendingEvents() override;

    int iCalls = 0;
    std::function<void()> onPump;  // run on every call, if set
};

class FakeLauncher : public DocumentLauncher {
public:
    LaunchResult ShellOpenAndWait(const std::string& strFile) override;

    std::vector<std::string> files;  // every file asked for, in order
    LaunchResult result{true, ""};
    std::function<void(const std::string&)> onLaunch;  // run before answering
};

class FakeProgress : public TransferProgress {
public:
    void Begin(const std::string& strName, bool fUpload) override;
    bool Update(std::int64_t iDone, std::int64_t iTotal) override;
    void End() override { ++iEnds; }

    std::vector<std::string> names;  // every Begin's name
    std::vector<bool> uploads;       // every Begin's direction
    int iUpdates = 0;
    int iEnds = 0;
    std::int64_t iLastDone = 0;
    std::int64_t iLastTotal = 0;
    bool fCancel = false;  // Update answers !fCancel
};

struct FakeDesktop {
    FakePrompts prompts;
    FakeWindowFace face;
    FakeEventPump pump;
    FakeLauncher launcher;
    FakeProgress progress;

    // fWithProgress false: transfers show no progress (pProgress null).
    DesktopServices Services(bool fWithProgress = true) {
        return DesktopServices{prompts, face, pump, launcher, fWithProgress ? &progress : nullptr};
    }
};

}  // namespace parvane::test
