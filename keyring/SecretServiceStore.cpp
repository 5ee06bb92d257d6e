// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretServiceStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

#include "Translation.h"
#include "lists/ShownText.h"
#include "net/LoadedLibrary.h"

namespace parvane {

namespace {

// libsecret, with GIO and GObject, is loaded at the first question to a
// Secret Service that the session bus may have, not before main: without a
// session bus it is never loaded. GLib itself is linked.
struct Secret {
    // The variable arguments here and in the next two are attribute names and values in pairs,
    // ended by a null pointer. The compiler cannot check them against the schema.
    GList* (*password_search_sync)(const SecretSchema*, SecretSearchFlags, GCancellable*, GError**,
                                   ...);
    gboolean (*password_store_sync)(const SecretSchema*, const gchar*, const gchar*, const gchar*,
                                    GCancellable*, GError**, ...);
    gboolean (*password_clear_sync)(const SecretSchema*, GCancellable*, GError**, ...);
    GHashTable* (*retrievable_get_attributes)(SecretRetrievable*);
    SecretValue* (*retrievable_retrieve_secret_sync)(SecretRetrievable*, GCancellable*, GError**);
    const gchar* (*value_get)(SecretValue*, gsize*);
    void (*value_unref)(gpointer);
    GDBusConnection* (*bus_get_sync)(GBusType, GCancellable*, GError**);
    GVariant* (*dbus_connection_call_sync)(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, GVariant*,
                                           const GVariantType*, GDBusCallFlags, gint, GCancellable*,
                                           GError**);
    // Has the shape of a GLib destroy function, so it can be handed to g_list_free_full as it is.
    void (*object_unref)(gpointer);
    // The pointers above may be called only when this is true.
    bool fUsable = false;
};

// The static's initialiser runs once, even with several threads, so a failed load is not tried
// again in this process.
const Secret& LoadSecret() {
    static const Secret secret = [] {
        Secret l{};
        // This object ends with the lambda while the pointers bound through it stay in use, so the
        // library has to remain loaded beyond the object's life.
        LoadedLibrary library("libsecret-1.so.0");
        library.Bind("secret_password_search_sync", l.password_search_sync);
        library.Bind("secret_password_store_sync", l.password_store_sync);
        library.Bind("secret_password_clear_sync", l.password_clear_sync);
        library.Bind("secret_retrievable_get_attributes", l.retrievable_get_attributes);
        library.Bind("secret_retrievable_retrieve_secret_sync", l.retrievable_retrieve_secret_sync);
        library.Bind("secret_value_get", l.value_get);
        library.Bind("secret_value_unref", l.value_unref);
        // GIO's and GObject's, which libsecret brings.
        library.Bind("g_bus_get_sync", l.bus_get_sync);
        library.Bind("g_dbus_connection_call_sync", l.dbus_connection_call_sync);
        library.Bind("g_object_unref", l.object_unref);
        l.fUsable = library.IsUsable();
        return l;
    }();
    return secret;
}

const char kServiceName[] = "org.freedesktop.secrets";

const SecretSchema* Schema() {
    static const SecretSchema schema = {"org.parvane.Login",
                                        SECRET_SCHEMA_NONE,
                                        {{"server_root", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"box", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Whether the bus answers true to a question about the service's name.
bool BusSays(const Secret& secret, GDBusConnection* pBus, const char* pszMethod) {
    GError* pError = nullptr;
    // Only NameHasOwner takes an argument. The call consumes the floating variant, so it is not
    // released here. The wait ends after 2000 milliseconds, and a timeout counts as a no.
    GVariant* pReply = secret.dbus_connection_call_sync(
        pBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", pszMethod,
        std::strcmp(pszMethod, "NameHasOwner") == 0 ? g_variant_new("(s)", kServiceName) : nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &pError);
    if (!pReply) {
        g_clear_error(&pError);
        return false;
    }
    bool fYes = false;
    // The reply's type tells the two questions apart: one boolean from NameHasOwner, a list of
    // names from ListActivatableNames. A reply of another type leaves the answer false.
    if (g_variant_is_of_type(pReply, G_VARIANT_TYPE("(b)"))) {
        // GLib writes a gboolean, which is an int, so it needs its own variable rather than the
        // address of a bool.
        gboolean b = FALSE;
        g_variant_get(pReply, "(b)", &b);
        fYes = b;
    } else if (g_variant_is_of_type(pReply, G_VARIANT_TYPE("(as)"))) {
        GVariantIter* pIter = nullptr;
        const gchar* pszName = nullptr;
        g_variant_get(pReply, "(as)", &pIter);
        // The "&s" format borrows each name from the reply, so no name is freed, and the reply
        // must not be released before the loop ends.
        while (g_variant_iter_loop(pIter, "&s", &pszName))
            fYes = fYes || std::strcmp(pszName, kServiceName) == 0;
        g_variant_iter_free(pIter);
    }
    g_variant_unref(pReply);
    return fYes;
}

}  // namespace

bool SecretServiceStore::IsAvailable() {
    if (m_fAvailable) return *m_fAvailable;
    // Set before the checks so that each early return below leaves a remembered no. A service that
    // appears later is not noticed by this object.
    m_fAvailable = false;
    // No session bus named: none is started for us (GLib would otherwise
    // launch one through X11).
    const char* pszAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!pszAddress || !*pszAddress) return false;
    const Secret& secret = LoadSecret();
    if (!secret.fUsable) return false;
    GError* pError = nullptr;
    GDBusConnection* pBus = secret.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &pError);
    if (!pBus) {
        g_clear_error(&pError);
        return false;
    }
    // A service that is not running still counts if the bus can start it on demand. The second
    // question is asked only when the first gets a no.
    m_fAvailable =
        BusSays(secret, pBus, "NameHasOwner") || BusSays(secret, pBus, "ListActivatableNames");
    // Gives back only the reference taken here; the session bus connection is shared within the
    // process.
    secret.object_unref(pBus);
    return *m_fAvailable;
}

// The server root as the keyring keeps it. Attributes and labels are not
// secret (any program on the session bus may search them, the keyring's
// window shows them), so a password written into the address stays out.
std::string SecretServiceStore::KeyFor(const std::string& strServerRoot) {
    return HidePasswords(strServerRoot);
}

std::optional<StoredLogin> SecretServiceStore::Find(const std::string& strGivenRoot,
                                                    const std::string& strBox) {
    if (!IsAvailable()) return std::nullopt;
    const std::string strServerRoot = KeyFor(strGivenRoot);
    const Secret& secret = LoadSecret();
    GError* pError = nullptr;
    // Every entry of the root: the box's own first, else one an older
    // version kept under the root alone (it has no box attribute).
    GList* pItems = secret.password_search_sync(
        Schema(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &pError, "server_root", strServerRoot.c_str(), nullptr);
    if (!pItems) {
        g_clear_error(&pError);
        return std::nullopt;
    }
    std::optional<StoredLogin> own, older;
    for (GList* p = pItems; p && !own; p = p->next) {
        auto* pItem = static_cast<SecretRetrievable*>(p->data);
        GHashTable* pAttributes = secret.retrievable_get_attributes(pItem);
        auto attribute = [&](const char* pszName) {
            return pAttributes ? static_cast<const char*>(g_hash_table_lookup(pAttributes, pszName))
                               : nullptr;
        };
        const char* pszUser = attribute("user");
        const char* pszBox = attribute("box");
        const bool fOwn = pszBox && strBox == pszBox;
        if (pszUser && (fOwn || (!pszBox && !older))) {
            SecretValue* pValue = secret.retrievable_retrieve_secret_sync(pItem, nullptr, nullptr);
            if (pValue) {
                gsize nLength = 0;
                const gchar* pszSecret = secret.value_get(pValue, &nLength);
                StoredLogin login{pszUser, std::string(pszSecret, nLength), !fOwn};
                (fOwn ? own : older) = std::move(login);
                secret.value_unref(pValue);
            }
        }
        if (pAttributes) g_hash_table_unref(pAttributes);
    }
    g_list_free_full(pItems, secret.object_unref);
    return own ? own : older;
}

bool SecretServiceStore::Store(const std::string& strGivenRoot, const std::string& strBox,
                               const StoredLogin& login, const std::string& strReplacedUser) {
    if (!IsAvailable()) return false;
    const std::string strServerRoot = KeyFor(strGivenRoot);
    const Secret& secret = LoadSecret();
    // Only shown in the keyring's own window; the items are found by their
    // attributes, so the label may be in the user's language.
    const std::string strLabel = Tr("Parvane login for %1 on %2", {strBox, strServerRoot});
    GError* pError = nullptr;
    const gboolean fStored = secret.password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, strLabel.c_str(), login.strPassword.c_str(), nullptr,
        &pError, "server_root", strServerRoot.c_str(), "box", strBox.c_str(), "user",
        login.strUserName.c_str(), nullptr);
    g_clear_error(&pError);
    if (fStored && !strReplacedUser.empty() && strReplacedUser != login.strUserName) {
        secret.password_clear_sync(Schema(), nullptr, &pError, "server_root", strServerRoot.c_str(),
                                   "box", strBox.c_str(), "user", strReplacedUser.c_str(), nullptr);
        g_clear_error(&pError);
    }
    return fStored;
}

}  // namespace parvane
