// SPDX-License-Identifier: GPL-3.0-or-later
// Counts a user operation (send, open, move) as in progress for as long as
// the guard lives, so that IsBusy refuses new gestures meanwhile. Guards nest.
#pragma once

namespace parvane {

class Inbox;

class OperationGuard {
public:
    explicit OperationGuard(Inbox& inbox);
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

private:
    Inbox& m_inbox;
};

}  // namespace parvane
