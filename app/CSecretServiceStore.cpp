/// @brief CSecretServiceStore over libsecret's simple password calls.
#include "app/CSecretServiceStore.h"

// Before any Qt header: glib names struct members "signals", a Qt keyword.
#include <libsecret/secret.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* kApplication = "Yolvane";
// How long a question to the bus may take before the keyring counts as absent.
constexpr int kBusTimeoutMs = 3000;
constexpr const char* kSecretsName = "org.freedesktop.secrets";

const SecretSchema* schema() {
  static const SecretSchema s = {"Kestrova.Yolvane.Setting",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// A session bus is there to be reached without starting one: glib would
// otherwise launch a bus of its own (dbus-launch) when none is named.
bool sessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// One question to the bus daemon; the reply, or null.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* replyType) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                     kBusTimeoutMs, nullptr, nullptr);
}

void report(const char* what, GError* error) {
  // The key and the message only: never the secret.
  if (error == nullptr) return;
  std::fprintf(stderr, "yolvane: keyring: %s: %s\n", what, error->message);
  g_error_free(error);
}

std::string label(const std::string& key) { return std::string(kApplication) + " " + key; }

}  // namespace

bool CSecretServiceStore::Available() {
  if (!sessionBusNamed()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool available = false;
  if (GVariant* owner = askBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)")) {
    gboolean has = FALSE;
    g_variant_get(owner, "(b)", &has);
    available = has;
    g_variant_unref(owner);
  }
  if (!available) {
    // A keyring the bus starts on the first call counts as there.
    if (GVariant* names = askBus(bus, "ListActivatableNames", nullptr, "(as)")) {
      GVariantIter* iter = nullptr;
      const gchar* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (!available && g_variant_iter_loop(iter, "&s", &name)) available = g_strcmp0(name, kSecretsName) == 0;
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  g_object_unref(bus);
  return available;
}

bool CSecretServiceStore::Lookup(const std::string& key, std::string& out) {
  out.clear();
  if (!Available()) return false;
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "application", kApplication, "key",
                                             key.c_str(), nullptr);
  if (found == nullptr) {
    report(("reading " + key).c_str(), error);
    return false;
  }
  QString text = QString::fromUtf8(found);
  secret_password_free(found);
  for (QChar c : text) {
    if (c.unicode() > 0xFF) return false;  // not a value of ours: it cannot be Latin-1
  }
  QByteArray latin1 = text.toLatin1();
  out.assign(latin1.constData(), static_cast<std::size_t>(latin1.size()));
  return true;
}

bool CSecretServiceStore::Store(const std::string& key, const std::string& value) {
  if (!Available()) return false;
  QByteArray utf8 = QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())).toUtf8();
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label(key).c_str(),
                                               utf8.constData(), nullptr, &error, "application", kApplication,
                                               "key", key.c_str(), nullptr);
  utf8.fill('\0');
  if (!stored) report(("storing " + key).c_str(), error);
  return stored;
}

bool CSecretServiceStore::Clear(const std::string& key) {
  if (!Available()) return false;
  GError* error = nullptr;
  // False with no error only says there was nothing to remove.
  secret_password_clear_sync(schema(), nullptr, &error, "application", kApplication, "key", key.c_str(), nullptr);
  if (error != nullptr) {
    report(("removing " + key).c_str(), error);
    return false;
  }
  return true;
}
