// SPDX-License-Identifier: GPL-3.0-or-later
// lighttpd with mod_webdav on a free loopback port, from
// tests/support/lighttpd/parvane-test.conf.in; the layout is DavServer's.
#pragma once

#include "DavServer.h"

namespace parvane::test {

class LighttpdServer : public DavServer {
public:
    LighttpdServer() : LighttpdServer(Options{}) {}
    explicit LighttpdServer(Options options);
};

}  // namespace parvane::test
