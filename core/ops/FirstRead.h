// SPDX-License-Identifier: GPL-3.0-or-later
// The window's first read of its own box file, made on another thread (the
// one that loads libcurl) while the window is still being built, and handed
// to the first request for that file. It is a plain GET without a login: a
// login challenge it meets is handed on like any other answer, so the login
// goes the way it goes for every request.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Desktop.h"
#include "net/Inet.h"

namespace parvane {

// Runs work on another thread; false, and the work not run, when it cannot.
using WorkRunner = std::function<bool(std::function<void()>)>;

class FirstRead {
public:
    // Starts the GET of strURL on runOn with a transfer object of its own
    // and these limits; null when runOn does not take it.
    static std::shared_ptr<FirstRead> Start(const WorkRunner& runOn, const std::string& strURL,
                                            const TransferLimits& limits);

    // Whether request asks exactly what was read.
    bool Answers(const HttpRequest& request) const;

    // Waits for the answer, handling the desktop's events meanwhile as a
    // transfer's wait does (IsTransferBusy is true). into takes over the
    // transfer object that got it: its connection, and what it learned of
    // the server's login schemes.
    HttpResponse Wait(Inet& into, EventPump& pump);

    explicit FirstRead(const std::string& strURL);  // for make_shared; use Start

private:
    class NoEvents : public EventPump {
    public:
        void ProcessPendingEvents() override {}
    };

    void Run();

    const std::string m_strURL;
    NoEvents m_pump;  // nothing to handle on that thread
    Inet m_inet{m_pump};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_fDone = false;
    HttpResponse m_response;
};

}  // namespace parvane
