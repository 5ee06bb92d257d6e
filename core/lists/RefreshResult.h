// SPDX-License-Identifier: GPL-3.0-or-later
// What one refresh of a box file came to. The window stays silent whatever
// it is; the command line and the offline hint act on it.
#pragma once

#include <string>

#include "lists/ListItems.h"

namespace parvane {

struct HttpResponse;

enum class RefreshStatus {
    Changed,    // the box file was read and the lists brought up to date
    Unchanged,  // the server said the box file had not changed since the last read
    Failed,     // the box file could not be read; the lists stay as they were
    Skipped,    // another refresh or a login prompt was in progress: nothing was asked
};

// Why a read failed.
enum class ReadFault {
    None,
    Transport,      // no complete answer: refused, reset, not a web address...
    TimedOut,       // no answer, or the answer stopped, for longer than the limit
    ShortBody,      // the answer ended before the length it announced
    TooLarge,       // the answer was larger than any read takes
    Cancelled,      // the user cancelled the transfer
    LoginDeclined,  // the server asks for a login and none was given
    HttpStatus,     // an answer other than 200 (iStatus)
    NotABoxFile,    // a 200 whose body is empty, not XML, or holds no box lists
};

struct RefreshResult {
    RefreshStatus status = RefreshStatus::Skipped;
    ReadFault failure = ReadFault::None;
    long iStatus = 0;    // the answer's status; 0 when none arrived
    std::string strWhy;  // why it failed, in words for the user; "" otherwise
    // What a Changed read changed in the own box's documents list.
    ListChanges docChanges;

    bool Failed() const { return status == RefreshStatus::Failed; }
    bool WasRead() const {
        return status == RefreshStatus::Changed || status == RefreshStatus::Unchanged;
    }
};

// The failure of a read that did not give a 200 (a 304 is no failure).
ReadFault ClassifyReadFault(const HttpResponse& response);

}  // namespace parvane
