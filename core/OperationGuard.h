// SPDX-License-Identifier: GPL-3.0-or-later
// Counts a user operation (send, open, move) as in progress for as long as
// the guard lives, so that IsBusy refuses new gestures meanwhile. Guards nest.
// The inbox's Activity keeps the count.
#pragma once

#include "Activity.h"

namespace parvane {

class Inbox;

class OperationGuard {
public:
    explicit OperationGuard(Inbox& inbox);
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

private:
    Activity::Scope m_scope;
};

}  // namespace parvane
