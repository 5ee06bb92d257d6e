// SPDX-License-Identifier: GPL-3.0-or-later
// The MD5 digest of some bytes, as an object store names an object it was
// given in one piece (its ETag): how a write is known to have stored
// exactly what was sent without reading it back. Not for security.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace parvane
