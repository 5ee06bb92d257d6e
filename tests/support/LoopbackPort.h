// SPDX-License-Identifier: GPL-3.0-or-later
// Ports on the loopback interface, for servers started by the tests.
#pragma once

namespace parvane::test {

// A port nothing listens on at the moment of the call (bound once to port
// 0 and closed again).
int FreePort();

// True when something accepts a connection on the port.
bool Answers(int iPort);

}  // namespace parvane::test
