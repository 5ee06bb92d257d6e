// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a document out of the own box: its entry leaves the own box file;
// the document itself stays on the server, where another box may list it.
#pragma once

#include <string>

#include "box/BoxFileStore.h"

namespace parvane {

class Inbox;

// Takes strDocName out of the own box file through the box-file store
// (conditional write, retries, read-back). Refused, with why, when the file
// as read no longer lists it; Failed or Unknown keep the entry as it is.
UpdateResult RemoveFromMyBox(Inbox& inbox, const std::string& strDocName);

}  // namespace parvane
