// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a waiting transfer hand the pending window events to Qt.
#pragma once

#include "Desktop.h"

class QtEventPump : public parvane::EventPump {
public:
    void ProcessPendingEvents() override;
};
