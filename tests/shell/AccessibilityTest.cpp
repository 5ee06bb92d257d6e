// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a screen reader reads it: the real program on a display and
// a session bus of the test's own, with the accessibility bus the session
// starts (at-spi-bus-launcher, at-spi2-registryd), its tree read over AT-SPI
// with pyatspi: the lists' names, each document's name and whether it is new
// or read and who sent it, the report view's State column, and the offline
// line as an alert once it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "PrivateDisplay.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "XdgSandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using parvane::test::DevServer;
using parvane::test::EndProcess;
using parvane::test::PrivateDisplay;
using parvane::test::ReadFile;
using parvane::test::SessionBus;
using parvane::test::Spawn;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

struct Node {
    int iDepth = 0;
    std::string strRole, strName, strDescription, strStates;
};

class Accessibility : public testing::Test {
protected:
    std::string Sh(const std::string& strCommand) {
        std::string strOut;
        if (FILE* pPipe = popen(strCommand.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pPipe)) > 0) strOut.append(buffer, n);
            pclose(pPipe);
        }
        return strOut;
    }
    static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!cond()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
    // The program's tree as AT-SPI gives it now.
    std::vector<Node> Tree() {
        const std::string strOut =
            Sh("DISPLAY=" + m_display.Name() + " DBUS_SESSION_BUS_ADDRESS='" + m_bus.Address() +
               "' /usr/bin/python3 '" PARVANE_SOURCE_DIR
               "/tests/support/atspi/tree.py' parvane "
               "2>>'" +
               (m_temp.Path() / "atspi.log").string() + "'");
        std::vector<Node> nodes;
        std::istringstream in(strOut);
        for (std::string strLine; std::getline(in, strLine);) {
            std::vector<std::string> fields;
            std::istringstream line(strLine);
            for (std::string strField; std::getline(line, strField, '\t');)
                fields.push_back(strField);
            fields.resize(5);
            nodes.push_back(
                {std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
        }
        return nodes;
    }
    // The children of the first node of that role and name.
    static std::vector<Node> ItemsOf(const std::vector<Node>& tree, const std::string& strName) {
        std::vector<Node> items;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            if (tree[i].strName != strName) continue;
            for (std::size_t j = i + 1; j < tree.size() && tree[j].iDepth > tree[i].iDepth; ++j)
                if (tree[j].iDepth == tree[i].iDepth + 1) items.push_back(tree[j]);
            return items;
        }
        return items;
    }
    static const Node* Find(const std::vector<Node>& nodes, const std::string& strName) {
        for (const Node& node : nodes)
            if (node.strName == strName) return &node;
        return nullptr;
    }

    // Does what a person does to one object of a window of the program's:
    // types into a field or presses a button (tests/support/accessibility).
    bool Act(const std::vector<std::string>& args) {
        std::string strCommand = "DISPLAY=" + m_display.Name() + " DBUS_SESSION_BUS_ADDRESS='" +
                                 m_bus.Address() +
                                 "' /usr/bin/python3 '" PARVANE_SOURCE_DIR
                                 "/tests/support/accessibility/act.py' Parvane";
        for (std::string strArg : args) {
            // Quoted for the shell, an apostrophe of the text too.
            for (std::size_t i = 0; (i = strArg.find('\'', i)) != std::string::npos; i += 4)
                strArg.replace(i, 1, "'\\''");
            strCommand += " '" + strArg + "'";
        }
        return std::system(
                   (strCommand + " 2>>'" + (m_temp.Path() / "atspi.log").string() + "'").c_str()) ==
               0;
    }
    static std::string Text(const std::vector<Node>& tree) {
        std::string strTree;
        for (const Node& node : tree)
            strTree += std::string(node.iDepth, ' ') + node.strRole + " '" + node.strName + "' '" +
                       node.strDescription + "' '" + node.strStates + "'\n";
        return strTree;
    }
    // Sends keys to the program's window, as the person at the keyboard does.
    void Keys(const std::string& strKeys) {
        Sh("DISPLAY=" + m_display.Name() + " xdotool search --onlyvisible --pid " +
           std::to_string(m_app) + " --name '^Parvane' windowactivate --sync " + strKeys +
           " 2>/dev/null");
    }

    // The display's window manager, the accessibility bus as a desktop
    // session starts it, a seeded dev server, and the program from a folder
    // of its own, with extraEnv (its language).
    void StartProgram(const std::vector<std::string>& extraEnv) {
        ASSERT_FALSE(m_display.Name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(m_display.StartWindowManager(m_temp.Path() / "openbox.log"));
        ASSERT_TRUE(m_bus.Start());
        fs::create_directories(m_temp.Path() / "runtime");
        fs::permissions(m_temp.Path() / "runtime", fs::perms::owner_all);
        m_launcher =
            Spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                  {"DISPLAY=" + m_display.Name(), "DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address(),
                   // The system's settings schemas, whatever another test set.
                   "XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_CONFIG_DIRS=/etc/xdg",
                   "XDG_RUNTIME_DIR=" + (m_temp.Path() / "runtime").string()},
                  m_temp.Path() / "launcher.log");
        ASSERT_GT(m_launcher, 0);
        ASSERT_TRUE(WaitFor([&] { return m_bus.HasOwner("org.a11y.Bus"); }, 60s))
            << ReadFile(m_temp.Path() / "launcher.log");
        m_server = std::make_unique<DevServer>(
            parvane::test::DevServerOptions{.fSeed = true, .fFaults = true});
        // A folder laid out as an install is, so that the core finds its
        // catalogues (share/locale beside bin) as the shell finds its own.
        const fs::path appDir = m_temp.Path() / "app" / "bin";
        fs::create_directories(appDir);
        fs::create_directory_symlink(fs::path(PARVANE_BIN_DIR).parent_path() / "share",
                                     m_temp.Path() / "app" / "share");
        WriteFile(appDir / "ParvaneConfig.xml",
                  "<?xml version=\"1.0\"?>\n<config><server_root>" + m_server->BaseURL() +
                      "</server_root><boxname>alice</boxname></config>\n");
        fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", appDir / "parvane");
        std::vector<std::string> env = {"DISPLAY=" + m_display.Name(),
                                        "DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address(),
                                        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        m_app = Spawn({(appDir / "parvane").string()}, env, m_temp.Path() / "parvane.log");
        ASSERT_GT(m_app, 0);
    }
    void TearDown() override {
        EndProcess(m_app);
        EndProcess(m_launcher);
    }

    TempDir m_temp;
    PrivateDisplay m_display{m_temp.Path() / "xvfb.log"};
    SessionBus m_bus;
    pid_t m_launcher = -1;
    pid_t m_app = -1;
    std::unique_ptr<DevServer> m_server;
};

TEST_F(Accessibility, AScreenReaderHearsTheListsAndWhetherEachDocumentIsNew) {
    // The C locale: English, whatever LANGUAGE asks for.
    StartProgram({"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=de"});
    if (HasFatalFailure()) return;
    DevServer& server = *m_server;

    // Once the senders are read (one document after the other, those in
    // view), every item says them.
    std::vector<Node> tree;
    const bool fRead = WaitFor(
        [&] {
            tree = Tree();
            const std::vector<Node> docs = ItemsOf(tree, "Your documents");
            const Node* pWelcome = Find(docs, "welcome.txt");
            const Node* pMinutes = Find(docs, "minutes.2024-05.txt");
            return pWelcome && pMinutes &&
                   pWelcome->strDescription.find("from") != std::string::npos &&
                   pMinutes->strDescription.find("from") != std::string::npos;
        },
        60s);
    std::string strTree;
    for (const Node& node : tree)
        strTree += std::string(node.iDepth, ' ') + node.strRole + " '" + node.strName + "' '" +
                   node.strDescription + "'\n";
    ASSERT_TRUE(fRead) << strTree << ReadFile(m_temp.Path() / "parvane.log")
                       << ReadFile(m_temp.Path() / "atspi.log").substr(0, 3000);

    const std::vector<Node> boxes = ItemsOf(tree, "Boxes you can send to");
    ASSERT_FALSE(boxes.empty()) << strTree;
    EXPECT_NE(Find(boxes, "bob"), nullptr) << strTree;
    EXPECT_NE(Find(boxes, "carol"), nullptr) << strTree;
    const std::vector<Node> docs = ItemsOf(tree, "Your documents");
    const Node* pWelcome = Find(docs, "welcome.txt");
    const Node* pMinutes = Find(docs, "minutes.2024-05.txt");
    ASSERT_TRUE(pWelcome && pMinutes) << strTree;
    EXPECT_EQ(pWelcome->strDescription, "New, from carol");
    EXPECT_EQ(pMinutes->strDescription, "Read, from bob");
    for (const Node& node : tree) {
        if (node.strName == "Boxes you can send to" || node.strName == "Your documents") {
            EXPECT_EQ(node.strRole, "list") << strTree;
        }
    }

    // The details view, by its menu's keys: a State column.
    Sh("DISPLAY=" + m_display.Name() +
       " xdotool search --name '^Parvane - alice$' "
       "mousemove --window %1 300 280 click 1 sleep 0.2 key shift+F10 sleep 0.3 key v sleep "
       "0.2 key d 2>/dev/null");
    const bool fReport = WaitFor(
        [&] {
            tree = Tree();
            return Find(tree, "State") != nullptr;
        },
        60s);
    strTree.clear();
    for (const Node& node : tree)
        strTree += std::string(node.iDepth, ' ') + node.strRole + " '" + node.strName + "' '" +
                   node.strDescription + "'\n";
    ASSERT_TRUE(fReport) << strTree;
    bool fNewCell = false, fReadCell = false;
    for (const Node& node : tree) {
        fNewCell |= node.strName == "New";
        fReadCell |= node.strName == "Read";
    }
    EXPECT_TRUE(fNewCell && fReadCell) << strTree;

    // The server stops answering: after three refreshes the offline line
    // shows, as an alert with its words as its name, which a reader says.
    server.InjectFault("status 500 count=all method=GET prefix=/boxes/");
    const Node* pAlert = nullptr;
    const bool fAlert = WaitFor(
        [&] {
            tree = Tree();
            pAlert = nullptr;
            for (const Node& node : tree)
                if (node.strRole == "alert" && node.strStates.find("showing") != std::string::npos)
                    pAlert = &node;
            return pAlert != nullptr;
        },
        60s);
    strTree.clear();
    for (const Node& node : tree)
        strTree += std::string(node.iDepth, ' ') + node.strRole + " '" + node.strName + "' '" +
                   node.strStates + "'\n";
    ASSERT_TRUE(fAlert) << strTree;
    EXPECT_FALSE(pAlert->strName.empty()) << strTree;
}

// The wait dialog, as a screen reader hears it come: a document opened by
// Enter whose application stays open (the sandbox's viewer, held), the
// events the reader gets from the program then (AT-SPI's own listener).
TEST_F(Accessibility, TheWaitDialogIsAnnouncedWhenItAppears) {
    parvane::test::XdgSandbox::Get().Reset(/*fHold=*/true);
    struct Release {
        ~Release() { parvane::test::XdgSandbox::Get().Release(); }
    } release;
    StartProgram({"LANG=C.UTF-8", "LC_ALL=", "LANGUAGE="});
    if (HasFatalFailure()) return;
    std::vector<Node> tree;
    ASSERT_TRUE(WaitFor(
        [&] {
            tree = Tree();
            return Find(ItemsOf(tree, "Your documents"), "welcome.txt") != nullptr;
        },
        60s))
        << Text(tree) << ReadFile(m_temp.Path() / "parvane.log");

    const fs::path events = m_temp.Path() / "events.log";
    pid_t listener = Spawn(
        {"/usr/bin/python3", PARVANE_SOURCE_DIR "/tests/support/accessibility/events.py",
         "parvane"},
        {"DISPLAY=" + m_display.Name(), "DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address()}, events);
    ASSERT_GT(listener, 0);
    struct ListenerGuard {
        pid_t& pid;
        ~ListenerGuard() { EndProcess(pid); }
    } listenerGuard{listener};
    ASSERT_TRUE(
        WaitFor([&] { return ReadFile(events).find("listening") != std::string::npos; }, 60s))
        << ReadFile(events);

    // The first document, opened by the keyboard.
    Keys("mousemove --window %1 300 280 click 1 sleep 0.2 key Home sleep 0.2 key Return");
    auto announced = [&] {
        std::istringstream in(ReadFile(events));
        for (std::string strLine; std::getline(in, strLine);)
            if (strLine == "window:activate\tdialog\twelcome.txt is open") return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(announced, 60s))
        << ReadFile(events) << Text(Tree()) << ReadFile(m_temp.Path() / "parvane.log");
    // (Qt's bridge gives AT-SPI no event for an alert: the reader says the
    // dialog it is told was activated, by its name.) The dialog it announced:
    // the one that waits, naming the document.
    tree = Tree();
    EXPECT_NE(Find(tree, "welcome.txt is open"), nullptr) << Text(tree);
}

// The window in a language, as a screen reader hears it and as the person
// reads it: the lists' names, a document's state, a send by the document
// menu's access key through Qt's file dialog (its caption and Qt's own
// Cancel button) to the core's description prompt.
struct LanguageCase {
    const char* pszName;
    std::vector<std::string> env;
    std::string strBoxes, strDocs, strState;
    std::string strSendKey;  // the access key of "Send a file…" in that menu
    std::string strFileDialog, strFileNameField, strSendButton, strQtCancel;
    std::string strDescriptionDialog, strDescriptionPrompt, strDontSend;
};

class Languages : public Accessibility, public testing::WithParamInterface<LanguageCase> {};

TEST_P(Languages, TheWindowItsMenuItsDialogsAndTheCoreSpeakIt) {
    const LanguageCase& lang = GetParam();
    StartProgram(lang.env);
    if (HasFatalFailure()) return;
    std::vector<Node> tree;
    auto shows = [&](const std::function<bool()>& cond) {
        return WaitFor(
            [&] {
                tree = Tree();
                return cond();
            },
            60s);
    };
    ASSERT_TRUE(shows([&] {
        const std::vector<Node> docs = ItemsOf(tree, lang.strDocs);
        const std::vector<Node> boxes = ItemsOf(tree, lang.strBoxes);
        const Node* pWelcome = Find(docs, "welcome.txt");
        return Find(boxes, "bob") && pWelcome &&
               pWelcome->strDescription.rfind(lang.strState, 0) == 0;
    })) << Text(tree)
        << ReadFile(m_temp.Path() / "parvane.log");

    // The document menu by the keyboard. (Qt leaves pop-up menus out of
    // the application's tree; ShellTranslationsTest reads its entries.)
    Keys("mousemove --window %1 300 280 click 1 sleep 0.2 key shift+F10 sleep 0.5");

    // Its access key in the language sends a file: Qt's file dialog, its
    // caption and Qt's own Cancel in the language too.
    Sh("DISPLAY=" + m_display.Name() + " xdotool key " + lang.strSendKey + " 2>/dev/null");
    ASSERT_TRUE(shows([&] {
        const std::vector<Node> dialog = ItemsOf(tree, lang.strFileDialog);
        return !dialog.empty() && Find(tree, lang.strQtCancel) && Find(tree, lang.strSendButton);
    })) << Text(tree);
    const fs::path file = m_temp.Path() / "plan.txt";
    WriteFile(file, "the plan\n");
    ASSERT_TRUE(Act({lang.strFileDialog, "text", lang.strFileNameField, "set-text", file.string()}))
        << Text(Tree());
    ASSERT_TRUE(Act({lang.strFileDialog, "push button", lang.strSendButton, "press"}));

    // The core's question, in the language.
    ASSERT_TRUE(shows([&] {
        // The field, named by the question.
        const std::vector<Node> dialog = ItemsOf(tree, lang.strDescriptionDialog);
        return std::any_of(dialog.begin(), dialog.end(), [&](const Node& node) {
            return node.strRole == "text" && node.strName == lang.strDescriptionPrompt;
        });
    })) << Text(tree)
        << ReadFile(m_temp.Path() / "parvane.log");
    ASSERT_TRUE(Act({lang.strDescriptionDialog, "push button", lang.strDontSend, "press"}));
    ASSERT_TRUE(shows([&] { return ItemsOf(tree, lang.strDescriptionDialog).empty(); }))
        << Text(tree);
    EXPECT_EQ(m_server->Log().find("PUT /documents/plan.txt"), std::string::npos)
        << m_server->Log();
}

INSTANTIATE_TEST_SUITE_P(
    Window, Languages,
    testing::Values(LanguageCase{"German",
                                 {"LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="},
                                 "Postfächer, an die Sie senden können",
                                 "Ihre Dokumente",
                                 "Neu",
                                 "s",
                                 "Dateien an Ihr Postfach senden",
                                 "Dateiname:",
                                 "Senden",
                                 "Abbrechen",
                                 "Dateibeschreibung",
                                 "Bitte geben Sie eine kurze Beschreibung dieser Datei ein.",
                                 "Nicht senden"},
                    // Today's texts, whatever LANGUAGE asks for.
                    LanguageCase{"C",
                                 {"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=de"},
                                 "Boxes you can send to",
                                 "Your documents",
                                 "New",
                                 "f",
                                 "Send Files to Your Box",
                                 "File name:",
                                 "Send",
                                 "Cancel",
                                 "File Description",
                                 "Please enter a short description of this file.",
                                 "Don't send"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return info.param.pszName; });

}  // namespace
