// SPDX-License-Identifier: GPL-3.0-or-later
#include "LighttpdServer.h"

namespace parvane::test {

LighttpdServer::LighttpdServer(Options options)
    : DavServer(Program{
                    .strName = "lighttpd",
                    .strBinary = "/usr/sbin/lighttpd",
                    .strTemplate = "lighttpd/parvane-test.conf.in",
                    // -D: in the foreground, as the fixture's own child.
                    .argv =
                        [](const std::filesystem::path&, const std::filesystem::path& conf) {
                            // The folder goes unused, as the configuration file is all that the
                            // command line names.
                            return std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f",
                                                            conf.string()};
                        },
                    .userLines =
                        [](const std::string& strUser, const std::string& strGroup) {
                            // Gives two lines, such as server.username = "www-data" and
                            // server.groupname = "www-data"; the quotes belong to the syntax.
                            return "server.username = \"" + strUser + "\"\nserver.groupname = \"" +
                                   strGroup + "\"";
                        },
                },
                std::move(options)) {}

}  // namespace parvane::test
