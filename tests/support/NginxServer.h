// SPDX-License-Identifier: GPL-3.0-or-later
// nginx with its WebDAV module (PUT only, no folders made on the way) on a
// free loopback port, from tests/support/nginx/parvane-test.conf.in; the
// layout is DavServer's.
#pragma once

#include "DavServer.h"

namespace parvane::test {

class NginxServer : public DavServer {
public:
    NginxServer() : NginxServer(Options{}) {}
    explicit NginxServer(Options options);
};

}  // namespace parvane::test
