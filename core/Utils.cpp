#include "Utils.h"

namespace parvane {

std::string JoinPath(const std::string& strFirst, const std::string& strSecond) {
    const char chSep = strFirst.find('\\') != std::string::npos ? '\\' : '/';
    if (!strFirst.empty() && strFirst.back() == chSep) return strFirst + strSecond;
    return strFirst + chSep + strSecond;
}

std::string FileNameFromPath(const std::string&) { return {}; }  // TODO
bool IsPlainFileName(const std::string&) { return false; }        // TODO
std::string EncodePathSegment(const std::string& s) { return s; } // TODO
bool IsWebRoot(const std::string&) { return false; }              // TODO

}  // namespace parvane
