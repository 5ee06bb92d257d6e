#include "GioLauncher.h"
// TODO: stub
parvane::LaunchResult GioLauncher::ShellOpenAndWait(const std::string&) { return {}; }
