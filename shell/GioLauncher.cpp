// SPDX-License-Identifier: GPL-3.0-or-later
#include "GioLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <thread>
#include <utility>

#include "StartupToken.h"
#include "Utils.h"
#include "frmWaitForProcess.h"
#include "net/LoadedLibrary.h"

namespace {

// GIO and GObject with what they bring (eight libraries) are loaded by the
// first document opened, not before the window shows; GLib itself comes
// with Qt.
struct Gio {
    GFile* (*file_new_for_path)(const char*);
    GFileInfo* (*file_query_info)(GFile*, const char*, GFileQueryInfoFlags, GCancellable*,
                                  GError**);
    const char* (*file_info_get_content_type)(GFileInfo*);
    char* (*file_get_uri)(GFile*);
    gchar* (*content_type_guess)(const gchar*, const guchar*, gsize, gboolean*);
    GAppInfo* (*app_info_get_default_for_type)(const char*, gboolean);
    const char* (*app_info_get_name)(GAppInfo*);
    GList* (*app_info_get_all_for_type)(const char*);
    const char* (*app_info_get_id)(GAppInfo*);
    GDesktopAppInfo* (*desktop_app_info_new)(const char*);
    GType (*desktop_app_info_get_type)();
    gboolean (*desktop_app_info_launch_uris_as_manager)(GDesktopAppInfo*, GList*,
                                                        GAppLaunchContext*, GSpawnFlags,
                                                        GSpawnChildSetupFunc, gpointer,
                                                        GDesktopAppLaunchCallback, gpointer,
                                                        GError**);
    gboolean (*desktop_app_info_get_boolean)(GDesktopAppInfo*, const char*);
    const char* (*app_info_get_executable)(GAppInfo*);
    GAppLaunchContext* (*app_launch_context_new)();
    void (*app_launch_context_setenv)(GAppLaunchContext*, const char*, const char*);
    void (*app_launch_context_unsetenv)(GAppLaunchContext*, const char*);
    gboolean (*type_check_instance_is_a)(GTypeInstance*, GType);
    void (*object_unref)(gpointer);
    std::string strError;  // empty when loaded
};

const Gio& LoadGio() {
    static const Gio gio = [] {
        Gio g{};
        parvane::LoadedLibrary library("libgio-2.0.so.0");
        library.Bind("g_file_new_for_path", g.file_new_for_path);
        library.Bind("g_file_query_info", g.file_query_info);
        library.Bind("g_file_info_get_content_type", g.file_info_get_content_type);
        library.Bind("g_file_get_uri", g.file_get_uri);
        library.Bind("g_content_type_guess", g.content_type_guess);
        library.Bind("g_app_info_get_default_for_type", g.app_info_get_default_for_type);
        library.Bind("g_app_info_get_name", g.app_info_get_name);
        library.Bind("g_app_info_get_all_for_type", g.app_info_get_all_for_type);
        library.Bind("g_app_info_get_id", g.app_info_get_id);
        library.Bind("g_desktop_app_info_new", g.desktop_app_info_new);
        library.Bind("g_desktop_app_info_get_type", g.desktop_app_info_get_type);
        library.Bind("g_desktop_app_info_launch_uris_as_manager",
                     g.desktop_app_info_launch_uris_as_manager);
        library.Bind("g_desktop_app_info_get_boolean", g.desktop_app_info_get_boolean);
        library.Bind("g_app_info_get_executable", g.app_info_get_executable);
        library.Bind("g_app_launch_context_new", g.app_launch_context_new);
        library.Bind("g_app_launch_context_setenv", g.app_launch_context_setenv);
        library.Bind("g_app_launch_context_unsetenv", g.app_launch_context_unsetenv);
        library.Bind("g_type_check_instance_is_a",
                     g.type_check_instance_is_a);  // GObject's, through GIO
        library.Bind("g_object_unref", g.object_unref);
        if (!library.IsUsable()) g.strError = library.Error();
        return g;
    }();
    return gio;
}

// The content type from the file's name and first bytes.
std::string ContentTypeOf(const Gio& gio, GFile* pFile, const std::string& strFile) {
    std::string strType;
    // A failed query is not reported: the error argument is null and strType stays empty, which
    // leads to the guess below.
    if (GFileInfo* pInfo = gio.file_query_info(pFile, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
        // The text belongs to pInfo, so it is copied before the unref.
        if (const char* pszType = gio.file_info_get_content_type(pInfo)) strType = pszType;
        gio.object_unref(pInfo);
    }
    if (strType.empty()) {
        // With no data and length 0, GIO judges by the file name alone.
        gchar* pszGuess = gio.content_type_guess(strFile.c_str(), nullptr, 0, nullptr);
        strType = pszGuess;
        g_free(pszGuess);
    }
    return strType;
}

// GIO calls this during the launch with the id of a process it spawned. 0 stands for "none yet",
// so the caller must start at 0; it stays 0 when nothing was spawned.
void StorePid(GDesktopAppInfo*, GPid pid, gpointer pData) {
    GPid* pPid = static_cast<GPid*>(pData);
    if (*pPid == 0) *pPid = pid;  // one file, one process
}

// The launched process is ours to reap: now when it has ended, else in the
// background once it ends, so that it never lingers as a zombie.
void ReleaseProcess(GPid pid) {
    if (pid <= 0) return;
    pid_t iDone = 0;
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

GioLauncher::GioLauncher(QWidget* pOwner)
    : m_pOwner(pOwner), m_pToken(std::make_unique<StartupToken>(pOwner)) {}

GioLauncher::~GioLauncher() = default;

std::vector<GioLauncher::App> GioLauncher::AppsFor(const std::string& strFileName,
                                                   std::string* pstrWhy) {
    std::vector<App> apps;
    const Gio& gio = LoadGio();
    if (!gio.strError.empty()) {
        if (pstrWhy) *pstrWhy = gio.strError;
        return apps;
    }
    // By the name alone: the document is not downloaded yet.
    gchar* pszType = gio.content_type_guess(strFileName.c_str(), nullptr, 0, nullptr);
    GList* pList = gio.app_info_get_all_for_type(pszType);
    GAppInfo* pDefault = gio.app_info_get_default_for_type(pszType, FALSE);
    g_free(pszType);
    const std::string strDefault =
        pDefault && gio.app_info_get_id(pDefault) ? gio.app_info_get_id(pDefault) : "";
    if (pDefault) gio.object_unref(pDefault);
    for (GList* p = pList; p; p = p->next) {
        auto* pApp = static_cast<GAppInfo*>(p->data);
        const char* pszId = gio.app_info_get_id(pApp);
        if (pszId && gio.type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(pApp),
                                                  gio.desktop_app_info_get_type())) {
            App app{pszId, gio.app_info_get_name(pApp) ? gio.app_info_get_name(pApp) : pszId};
            if (app.strId == strDefault)
                apps.insert(apps.begin(), app);
            else
                apps.push_back(app);
        }
        gio.object_unref(pApp);
    }
    g_list_free(pList);
    return apps;
}

parvane::LaunchResult GioLauncher::ShellOpenAndWait(const std::string& strFile) {
    parvane::LaunchResult result;
    const std::string strName = parvane::FileNameFromPath(strFile);
    const Gio& gio = LoadGio();
    if (!gio.strError.empty()) {
        result.strError =
            QCoreApplication::translate("GioLauncher", "%1 could not be opened: %2.")
                .arg(QString::fromStdString(strName), QString::fromStdString(gio.strError))
                .toStdString();
        return result;
    }
    GFile* pFile = gio.file_new_for_path(strFile.c_str());
    const std::string strType = ContentTypeOf(gio, pFile, strFile);

    // Once: the choice of "Open with…" is for that one opening.
    const std::string strChosen = std::exchange(m_strNextApp, std::string());
    GAppInfo* pApp = strChosen.empty()
                         ? gio.app_info_get_default_for_type(strType.c_str(), FALSE)
                         : reinterpret_cast<GAppInfo*>(gio.desktop_app_info_new(strChosen.c_str()));
    if (pApp == nullptr || !gio.type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(pApp),
                                                         gio.desktop_app_info_get_type())) {
        if (pApp != nullptr) gio.object_unref(pApp);
        gio.object_unref(pFile);
        result.strError =
            QCoreApplication::translate("GioLauncher", "No application is set up to open %1.")
                .arg(QString::fromStdString(strName))
                .toStdString();
        return result;
    }

    gchar* pszUri = gio.file_get_uri(pFile);
    GList uris{pszUri, nullptr, nullptr};
    GPid pid = 0;
    GError* pError = nullptr;
    // The startup id of this launch, and never one this program was started
    // with or given for its own window (a stale one would raise nothing, or
    // the wrong window).
    GAppLaunchContext* pContext = gio.app_launch_context_new();
    gio.app_launch_context_unsetenv(pContext, "XDG_ACTIVATION_TOKEN");
    gio.app_launch_context_unsetenv(pContext, "DESKTOP_STARTUP_ID");
    const std::string strStartupId = m_pToken->ForLaunch();
    if (!strStartupId.empty())
        gio.app_launch_context_setenv(pContext, "DESKTOP_STARTUP_ID", strStartupId.c_str());
    // Announced only for an application that says it ends the announcement
    // itself once its window shows; ended here too once the wait is over.
    const bool fAnnounced =
        !strStartupId.empty() &&
        gio.desktop_app_info_get_boolean(reinterpret_cast<GDesktopAppInfo*>(pApp), "StartupNotify");
    if (fAnnounced) {
        const char* pszProgram = gio.app_info_get_executable(pApp);
        m_pToken->Announce(strStartupId, gio.app_info_get_name(pApp), pszProgram ? pszProgram : "");
    }
    // Not reaped by GIO: the wait dialog watches the process, and we reap it.
    const gboolean fOK = gio.desktop_app_info_launch_uris_as_manager(
        reinterpret_cast<GDesktopAppInfo*>(pApp), &uris, pContext,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
        StorePid, &pid, &pError);
    gio.object_unref(pContext);
    g_free(pszUri);
    if (!fOK && fAnnounced) m_pToken->Remove(strStartupId);
    if (!fOK) {
        result.strError =
            QCoreApplication::translate("GioLauncher", "%1 could not be opened with %2: %3.")
                .arg(QString::fromStdString(strName),
                     QString::fromUtf8(gio.app_info_get_name(pApp)),
                     pError != nullptr ? QString::fromUtf8(pError->message)
                                       : QCoreApplication::translate(
                                             "GioLauncher", "the application did not start"))
                .toStdString();
        if (pError != nullptr) g_error_free(pError);
        gio.object_unref(pApp);
        gio.object_unref(pFile);
        ReleaseProcess(pid);
        return result;
    }
    gio.object_unref(pApp);
    gio.object_unref(pFile);
    result.fLaunched = true;

    {
        // Without a process (an application started over D-Bus), only Done
        // ends the wait.
        frmWaitForProcess dlg(m_pOwner);
        dlg.SetDocument(QFileInfo(QString::fromStdString(strFile)).fileName());
        dlg.StartWait(pid);
        dlg.exec();
    }
    if (fAnnounced) m_pToken->Remove(strStartupId);
    ReleaseProcess(pid);
    return result;
}
