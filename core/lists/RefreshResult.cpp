// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/RefreshResult.h"

#include "net/Inet.h"

namespace parvane {

ReadFault ClassifyReadFault(const HttpResponse& response) {
    if (response.fCancelled) return ReadFault::Cancelled;
    if (response.fTransportError) {
        if (response.fTooLarge) return ReadFault::TooLarge;
        if (response.fTimedOut) return ReadFault::TimedOut;
        if (response.fShortBody) return ReadFault::ShortBody;
        return ReadFault::Transport;
    }
    return response.iStatus == 200 ? ReadFault::None : ReadFault::HttpStatus;
}

}  // namespace parvane
