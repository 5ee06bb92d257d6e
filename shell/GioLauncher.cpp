#include "GioLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "Utils.h"
#include "frmWaitForProcess.h"

namespace {

// The content type from the file's name and first bytes.
std::string ContentTypeOf(GFile* pFile, const std::string& strFile) {
    std::string strType;
    if (GFileInfo* pInfo = g_file_query_info(pFile, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                             G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
        if (const char* pszType = g_file_info_get_content_type(pInfo)) strType = pszType;
        g_object_unref(pInfo);
    }
    if (strType.empty()) {
        gchar* pszGuess = g_content_type_guess(strFile.c_str(), nullptr, 0, nullptr);
        strType = pszGuess;
        g_free(pszGuess);
    }
    return strType;
}

void StorePid(GDesktopAppInfo*, GPid pid, gpointer pData) {
    GPid* pPid = static_cast<GPid*>(pData);
    if (*pPid == 0) *pPid = pid;  // one file, one process
}

// The launched process is ours to reap: now when it has ended, else in the
// background once it ends, so that it never lingers as a zombie.
void ReleaseProcess(GPid pid) {
    if (pid <= 0) return;
    pid_t iDone;
    do {
        iDone = ::waitpid(pid, nullptr, WNOHANG);
    } while (iDone < 0 && errno == EINTR);
    if (iDone != 0) return;  // reaped, or not ours after all
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

parvane::LaunchResult GioLauncher::ShellOpenAndWait(const std::string& strFile) {
    parvane::LaunchResult result;
    const std::string strName = parvane::FileNameFromPath(strFile);
    GFile* pFile = g_file_new_for_path(strFile.c_str());
    const std::string strType = ContentTypeOf(pFile, strFile);

    GAppInfo* pApp = g_app_info_get_default_for_type(strType.c_str(), FALSE);
    if (pApp == nullptr || !G_IS_DESKTOP_APP_INFO(pApp)) {
        if (pApp != nullptr) g_object_unref(pApp);
        g_object_unref(pFile);
        result.strError = "No application is set up to open " + strName + ".";
        return result;
    }

    gchar* pszUri = g_file_get_uri(pFile);
    GList uris{pszUri, nullptr, nullptr};
    GPid pid = 0;
    GError* pError = nullptr;
    // Not reaped by GIO: the wait dialog watches the process, and we reap it.
    const gboolean fOK = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(pApp), &uris, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
        StorePid, &pid, &pError);
    g_free(pszUri);
    if (!fOK) {
        result.strError =
            strName + " could not be opened with " + g_app_info_get_name(pApp) + ": " +
            (pError != nullptr ? pError->message : "the application did not start") + ".";
        if (pError != nullptr) g_error_free(pError);
        g_object_unref(pApp);
        g_object_unref(pFile);
        ReleaseProcess(pid);
        return result;
    }
    g_object_unref(pApp);
    g_object_unref(pFile);
    result.fLaunched = true;

    {
        // Without a process (an application started over D-Bus), only Done
        // ends the wait.
        frmWaitForProcess dlg(m_pOwner);
        dlg.StartWait(pid);
        dlg.exec();
    }
    ReleaseProcess(pid);
    return result;
}
