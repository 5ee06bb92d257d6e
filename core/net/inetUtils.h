// SPDX-License-Identifier: GPL-3.0-or-later
// Free functions around the transfer object, and the event-pump depth.
#pragma once

#include <chrono>
#include <string>

#include "Desktop.h"

namespace parvane {

struct HttpResponse;

// The status code of a response: the second field of its status line (the
// header block up to its first carriage return, split at single spaces).
// 0 when that field is missing or not a number.
int GetStatusCode(const HttpResponse& response);
int GetStatusCode(const std::string& strHeaderBlock);

// The value of the first header of that name (any letter case) in a
// header block, trimmed; false when there is none.
bool FindHeader(const std::string& strBlock, const char* szName, std::string* pstrValue);

// True for a weak entity tag ("W/..."), which never matches If-Match.
bool IsWeakETag(const std::string& strETag);

// Handles every pending desktop event, with the pump depth raised meanwhile.
void PumpEvents(EventPump& pump);

// Waits that long with the desktop's events handled meanwhile in short
// slices (the pump depth keeps the refresh timer away).
void WaitWithEvents(EventPump& pump, std::chrono::milliseconds span);

// True while some transfer of this thread is waiting inside PumpEvents
// (Activity::IsTransferWaiting).
bool IsTransferBusy();

}  // namespace parvane
