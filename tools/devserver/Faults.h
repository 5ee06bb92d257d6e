// SPDX-License-Identifier: GPL-3.0-or-later
// Fault injection for tests, enabled only with --faults.
//
// Control: requests to the reserved path /__faults (never faulted, never
// asking for a login):
//   PUT or POST /__faults      body: one command per line, applied in order
//   GET /__faults              the rules in force, with their remaining counts
//   GET /__faults/log          one line per request served: "METHOD PATH OUTCOME"
//
// Commands:
//   clear                      remove every rule
//   clearlog                   empty the request log
//   status CODE [options]      answer CODE (a 401 carries the Basic challenge)
//   reset [options]            reset the connection (RST) in the middle of the body
//   truncate [options]         promise a body in Content-Length, send half, close
//   stall [options]            send the headers, then nothing until the client leaves
//   delay MS [options]         wait MS milliseconds before handling the request
//   locked [options]           a PUT of a path while another PUT of the same path is in
//                              progress is answered 423 Locked, as some WebDAV servers do
//   torn [options]             a GET of a path while a PUT of it is in progress promises
//                              the whole file in Content-Length and sends half of it
//   readback [options]         after a PUT of a path is stored (and answered as stored),
//                              the next GETs of that path are reset: the write went well,
//                              its read-back does not
//   lockbare [options]         a LOCK granted gives its Lock-Token without the angle
//                              brackets (the token is still in the body's lockdiscovery)
//   locknotoken [options]      a LOCK granted gives its token nowhere (no Lock-Token
//                              header, none in the body): a lock nobody can give back
//   lockowner [options]        a LOCK whose lockinfo has no owner element is refused
//                              with 400, as some servers do
//   noconditional [options]    a PUT's If-Match and If-None-Match are ignored: the PUT
//                              overwrites whatever is there, as some stores do
//   busyget [options]          a GET of a path while a PUT of it is in progress is
//                              answered 500, as some object stores do
// Options:
//   count=N | count=all        how many requests it hits (1 by default; all for delay)
//   method=NAME                only requests with this method (GET, HEAD, PUT...)
//   prefix=/PATH               only request paths (as sent, still encoded) starting so
//   apply=1                    carry the request out before spoiling its answer
//                              (a PUT is stored although the client sees the fault)
//   hold=MS                    locked, torn, busyget: every matching PUT takes MS milliseconds
//                              between its body and storing it (a slow disk), which
//                              widens the window in which the others meet it
//   fails=N                    readback: how many GETs after each stored PUT fail (3)
//
// locked, torn, readback, lockbare, locknotoken, lockowner, noconditional and
// busyget act only in their situation, and count= counts the requests they
// hit (for readback: the PUTs that arm it).
//
// A request takes every matching delay and then the first matching other rule.
// Without apply, a faulted PUT stores nothing. A PUT hit by reset is reset
// while its body comes in. HEAD answers carry no body, so for HEAD reset and
// truncate close the connection before any answer, and stall keeps silent.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct MHD_Connection;
struct MHD_Response;

namespace parvane::devserver {

enum class FaultKind {
    Status,
    Reset,
    Truncate,
    Stall,
    Delay,
    Locked,
    Torn,
    ReadBack,
    LockBare,
    LockNoToken,
    LockOwner,
    NoConditional,
    BusyGet,
};

struct FaultRule {
    FaultKind kind = FaultKind::Status;
    int iStatus = 0;
    int iDelayMs = 0;
    long iRemaining = 1;  // -1: until cleared
    std::string strMethod;
    std::string strPrefix;
    bool fApply = false;
    int iHoldMs = 0;
    int iFails = 3;
};

// Lets waits in request threads end at once when the server stops.
class StopSignal {
public:
    // True when the server began stopping during (or before) the wait.
    bool WaitFor(int iMs);
    bool IsStopping();
    void Stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fStopping = false;
};

class Faults {
public:
    // Applies the commands in strBody; on a bad line nothing is applied and
    // strError names it.
    bool Apply(const std::string& strBody, std::string& strError);

    struct Pick {
        int iDelayMs = 0;
        std::optional<FaultRule> fault;
    };
    // What to do with one request; takes one from the counts of the rules hit.
    // Rules that act only in a situation (locked, torn, readback) are left.
    Pick Take(const std::string& strMethod, const std::string& strRawPath);
    // The first rule of that kind for the request, taken from its count
    // (TakeWhen) or only looked at (PeekWhen).
    std::optional<FaultRule> TakeWhen(FaultKind kind, const std::string& strMethod,
                                      const std::string& strRawPath);
    std::optional<FaultRule> PeekWhen(FaultKind kind, const std::string& strMethod,
                                      const std::string& strRawPath);

    // Read-back failures armed by a stored PUT: the next GETs of that file
    // that are to fail. "clear" disarms them too.
    void ArmReadBack(const std::string& strFile, int iFails);
    bool TakeReadBack(const std::string& strFile);

    std::string Describe();
    void Record(const std::string& strLine);
    std::string LogText();

private:
    std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::deque<std::string> m_log;
    std::map<std::string, int> m_readBackFails;
};

// Aborts the TCP connection at once with a reset (RST), before the library
// gets to close it in order.
void ResetConnection(MHD_Connection* pConnection);

// A response whose body (strBody, or filler when empty) is spoiled
// as kind says: Reset, Truncate or Stall.
MHD_Response* MakeSpoiledResponse(FaultKind kind, std::string strBody, MHD_Connection* pConnection,
                                  StopSignal& stop);

// Waits until the client closes its end or the server stops.
void WaitForClientToLeave(MHD_Connection* pConnection, StopSignal& stop);

}  // namespace parvane::devserver
