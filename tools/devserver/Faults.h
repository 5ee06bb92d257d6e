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
// Options:
//   count=N | count=all        how many requests it hits (1 by default; all for delay)
//   method=NAME                only requests with this method (GET, HEAD, PUT...)
//   prefix=/PATH               only request paths (as sent, still encoded) starting so
//   apply=1                    carry the request out before spoiling its answer
//                              (a PUT is stored although the client sees the fault)
//
// A request takes every matching delay and then the first matching other rule.
// Without apply, a faulted PUT stores nothing. A PUT hit by reset is reset
// while its body comes in. HEAD answers carry no body, so for HEAD reset and
// truncate close the connection before any answer, and stall keeps silent.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct MHD_Connection;
struct MHD_Response;

namespace parvane::devserver {

enum class FaultKind { Status, Reset, Truncate, Stall, Delay };

struct FaultRule {
    FaultKind kind = FaultKind::Status;
    int iStatus = 0;
    int iDelayMs = 0;
    long iRemaining = 1;  // -1: until cleared
    std::string strMethod;
    std::string strPrefix;
    bool fApply = false;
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
    Pick Take(const std::string& strMethod, const std::string& strRawPath);

    std::string Describe();
    void Record(const std::string& strLine);
    std::string LogText();

private:
    std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::deque<std::string> m_log;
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
