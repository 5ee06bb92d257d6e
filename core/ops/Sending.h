// SPDX-License-Identifier: GPL-3.0-or-later
// Sending one local file into a box: the name on the server, the body, the
// information file beside it and the entry in the target box file.
#pragma once

#include <string>

namespace parvane {

class Inbox;
struct SendResult;

// Sends strFName into strBox, asking for a free name and a description as
// needed; what went wrong is told the user and kept in the result
// (Inbox::CreateDocument).
SendResult SendDocument(Inbox& inbox, const std::string& strBox, const std::string& strFName);

}  // namespace parvane
