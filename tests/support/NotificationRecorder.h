// SPDX-License-Identifier: GPL-3.0-or-later
// A notification server of the test's own on a private session bus
// (support/notifications/recorder.py): it announces the capabilities it is
// given, records every Notify call, and emits a click on a notice or its
// closing when the test says so.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SessionBus.h"

namespace parvane::test {

class NotificationRecorder {
public:
    NotificationRecorder(const SessionBus& bus, std::vector<std::string> capabilities);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // Starts it and waits until it owns the service's name; false, with
    // *pstrWhy, when it does not.
    bool Start(std::string* pstrWhy);
    void Stop();

    // Every Notify call so far, one JSON object each, in order: id,
    // app_name, replaces_id, app_icon, summary, body, actions, hints (the
    // image-data hint as its sizes), urgency_type, expire_timeout.
    std::vector<std::string> Calls() const;
    // The user clicks notice id (action "default" for the notice itself),
    // with an activation token when strToken is not empty.
    void Invoke(unsigned int id, const std::string& strAction, const std::string& strToken = "");
    // The user dismisses notice id.
    void Close(unsigned int id);

private:
    const SessionBus& m_bus;
    std::vector<std::string> m_capabilities;
    TempDir m_dir;
    pid_t m_pid = -1;
};

}  // namespace parvane::test
