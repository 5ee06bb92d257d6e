// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/FirstRead.h"

#include <chrono>

#include "net/inetUtils.h"

namespace parvane {

FirstRead::FirstRead(const std::string& strURL) : m_strURL(strURL) {}

std::shared_ptr<FirstRead> FirstRead::Start(const WorkRunner& runOn, const std::string& strURL,
                                            const TransferLimits& limits) {
    auto pRead = std::make_shared<FirstRead>(strURL);
    pRead->m_inet.SetLimits(limits);
    // The work keeps the read alive until it ends, whoever lets go first.
    if (!runOn([pRead] { pRead->Run(); })) return nullptr;
    return pRead;
}

void FirstRead::Run() {
    HttpRequest request;
    request.strURL = m_strURL;
    HttpResponse response = m_inet.Execute(request);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_response = std::move(response);
    m_fDone = true;
    m_done.notify_all();
}

bool FirstRead::Answers(const HttpRequest& request) const {
    return request.strMethod == "GET" && request.strURL == m_strURL && request.strBody.empty() &&
           request.strBodyFile.empty() && request.strOutputFile.empty() &&
           request.strIfMatch.empty() && request.strIfNoneMatch.empty() &&
           request.vecHeaders.empty() && request.iMaxBody < 0 && !request.pProgress;
}

HttpResponse FirstRead::Wait(Inet& into, EventPump& pump) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_fDone; })) {
        lock.unlock();
        PumpEvents(pump);
        lock.lock();
    }
    into.TakeOver(m_inet);
    return std::move(m_response);
}

}  // namespace parvane
