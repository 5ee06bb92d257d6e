// SPDX-License-Identifier: GPL-3.0-or-later
// What the inbox core asks of the desktop. The shell implements these with
// Qt; the tests implement them with scripted fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace parvane {

struct LoginAnswer {
    bool fOK = false;
    std::string strUserName;
    std::string strPassword;
    bool fRemember = false;  // keep it in the keyring once the server accepts it
};

// The login dialog's question: empty the first time; after a login the
// server did not accept, the user name tried and fRejected.
struct LoginQuestion {
    std::string strUserName;
    bool fRejected = false;
};

// The title of every message box the core shows.
constexpr const char kMsgTitle[] = "Parvane";

// A question of a sending, with its words as the core puts them.
// The name on the server is taken: another one is asked for.
struct NameQuestion {
    std::string strPrompt;
    std::string strTitle;
    std::string strDefault;    // the name last tried
    std::string strLocalFile;  // the file being sent
    std::string strBox;        // the box it is sent to
};

// The short description of a document about to be stored.
struct DescriptionQuestion {
    std::string strPrompt;
    std::string strTitle;
    std::string strName;       // the document's name on the server
    std::string strLocalFile;  // the file it was sent from
    std::string strBox;        // the box it is sent to
};

// The answer to the description question. Cancel (or Escape) leaves the
// description empty and the document still goes; "Don't send" stops the
// sending before anything is written.
struct DescriptionAnswer {
    bool fSend = true;
    std::string strDescription;
};

// Message boxes, the questions of a sending and the login dialog, all
// modal: one method per question, so that a desktop can answer each in its
// own way without reading the texts.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with only an OK button.
    virtual void MsgBox(const std::string& strPrompt, const std::string& strTitle) = 0;
    // Another name for a document; std::nullopt when the user cancels.
    virtual std::optional<std::string> AskNewName(const NameQuestion& question) = 0;
    // A description, asked before the document is stored.
    virtual DescriptionAnswer AskDescription(const DescriptionQuestion& question) = 0;
    // The description of every document when it is given ahead and nobody
    // is asked for it (the command line's --description); std::nullopt:
    // AskDescription asks when it is due.
    virtual std::optional<std::string> GivenDescription() const = 0;
    // The login dialog, a fresh one for every call.
    virtual LoginAnswer ShowLogin(const LoginQuestion& question) = 0;
};

// The pictures the main window's icon can show.
enum class WindowIcon { Design, EmptyFolder, FullFolder };

// The parts of the main window the core changes: icon, caption, beep.
class WindowFace {
public:
    virtual ~WindowFace() = default;
    virtual WindowIcon Icon() const = 0;
    virtual void SetIcon(WindowIcon icon) = 0;
    virtual void SetCaption(const std::string& strCaption) = 0;
    virtual void Beep() = 0;
};

// Lets the desktop handle its pending events while a transfer waits.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessPendingEvents() = 0;
};

// Shows the progress of a long transfer. The core calls Update often; the
// desktop decides when anything becomes visible (after about a second).
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void Begin(const std::string& strName, bool fUpload) = 0;
    // iTotal is 0 when unknown. Returns false when the user cancelled.
    virtual bool Update(std::int64_t iDone, std::int64_t iTotal) = 0;
    virtual void End() = 0;
};

// Opens a local file with the desktop's default application for its type
// and waits until that application ends or the user says they are done.
struct LaunchResult {
    bool fLaunched = false;
    std::string strError;  // why it could not be opened, for the user
};

class DocumentLauncher {
public:
    virtual ~DocumentLauncher() = default;
    virtual LaunchResult ShellOpenAndWait(const std::string& strFile) = 0;
};

// Everything the inbox needs of the desktop, handed over at construction.
struct DesktopServices {
    Prompts& prompts;
    WindowFace& face;
    EventPump& pump;
    DocumentLauncher& launcher;
    TransferProgress* pProgress = nullptr;  // none: transfers show no progress
};

}  // namespace parvane
