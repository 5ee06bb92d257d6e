// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Md5.h"

#include <openssl/evp.h>

namespace parvane {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nDigest = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &nDigest, EVP_md5(), nullptr) != 1)
        return {};  // no digest: the write is read back instead
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(std::size_t{2} * nDigest);
    for (unsigned int i = 0; i < nDigest; ++i) {
        strHex += kDigits[digest[i] >> 4];
        strHex += kDigits[digest[i] & 0xf];
    }
    return strHex;
}

}  // namespace parvane
