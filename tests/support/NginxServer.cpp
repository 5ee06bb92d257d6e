// SPDX-License-Identifier: GPL-3.0-or-later
#include "NginxServer.h"

namespace parvane::test {

NginxServer::NginxServer(Options options)
    : DavServer(Program{
                    .strName = "nginx",
                    .strBinary = "/usr/sbin/nginx",
                    .strTemplate = "nginx/parvane-test.conf.in",
                    // -e: the error log before the configuration is read, so that
                    // nothing is written to the system's.
                    .argv =
                        [](const std::filesystem::path& dir, const std::filesystem::path& conf) {
                            // -p makes the test's folder the prefix, against which nginx resolves
                            // relative paths, instead of the one built into the program.
                            return std::vector<std::string>{"/usr/sbin/nginx",
                                                            "-p",
                                                            dir.string() + "/",
                                                            "-c",
                                                            conf.string(),
                                                            "-e",
                                                            (dir / "log" / "error.log").string()};
                        },
                    .userLines =
                        [](const std::string& strUser, const std::string& strGroup) {
                            // Gives one directive, such as "user www-data www-data;", with the
                            // semicolon nginx needs.
                            return "user " + strUser + " " + strGroup + ";";
                        },
                },
                std::move(options)) {}

}  // namespace parvane::test
