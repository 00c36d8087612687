#include "runner/platform/linux/gnome_proxy_settings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "runner/platform/linux/proxy_endpoints_check.h"

namespace korvanta {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kDesktop = "gnome";
constexpr const char* kBaseSchema = "org.gnome.system.proxy";

struct KeyRef {
  const char* child;  // "" for the base schema, else its child ("http" → org.gnome.system.proxy.http)
  const char* key;
  const char* name;   // the key's name in a snapshot
};
// Every key a change of ours touches or that the user's set-up depends on.
constexpr std::array<KeyRef, 9> kKeys = {{
    {"", "mode", "mode"},
    {"", "autoconfig-url", "autoconfig-url"},
    {"", "ignore-hosts", "ignore-hosts"},
    {"socks", "host", "socks.host"},
    {"socks", "port", "socks.port"},
    {"http", "host", "http.host"},
    {"http", "port", "http.port"},
    {"https", "host", "https.host"},
    {"https", "port", "https.port"},
}};
constexpr std::array<const char*, 4> kChildren = {"", "socks", "http", "https"};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct SchemaKeyUnref {
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using SettingsPtr = std::unique_ptr<GSettings, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using SchemaKeyPtr = std::unique_ptr<GSettingsSchemaKey, SchemaKeyUnref>;

std::string schemaId(const char* child) {
  return child[0] == '\0' ? kBaseSchema : std::string(kBaseSchema) + "." + child;
}

// Looking the schema up first matters: GSettings aborts the process for an unknown one.
SchemaPtr findSchema(const char* child) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  return SchemaPtr(g_settings_schema_source_lookup(source, schemaId(child).c_str(), TRUE));
}

// The four schemas' settings by child name; empty when one of them is not installed.
std::map<std::string, SettingsPtr> openAll() {
  std::map<std::string, SettingsPtr> all;
  for (const char* child : kChildren) {
    SchemaPtr schema = findSchema(child);
    if (!schema) return {};
    all.emplace(child, SettingsPtr(g_settings_new_full(schema.get(), nullptr, nullptr)));
  }
  return all;
}

bool backendKeepsSettings() {
  GSettingsBackend* backend = g_settings_backend_get_default();  // owned by GLib
  if (backend == nullptr) return false;
  const char* type = G_OBJECT_TYPE_NAME(backend);
  return std::strcmp(type, "GMemorySettingsBackend") != 0 &&
         std::strcmp(type, "GNullSettingsBackend") != 0;
}

bool setHostPort(GSettings* settings, const std::string& host, int port) {
  const bool hostSet = g_settings_set_string(settings, "host", host.c_str());
  const bool portSet = g_settings_set_int(settings, "port", port);
  return hostSet && portSet;
}

// A snapshot's value for `ref` as the variant to write back: the parsed value, or a
// null pointer with `ok` when the key was at its default.
VariantPtr parseSaved(const Json& value, const KeyRef& ref, bool& ok) {
  ok = value.is_null();
  if (ok || !value.is_string()) return nullptr;
  SchemaPtr schema = findSchema(ref.child);
  if (!schema || !g_settings_schema_has_key(schema.get(), ref.key)) return nullptr;
  SchemaKeyPtr key(g_settings_schema_get_key(schema.get(), ref.key));
  const auto& text = value.get_ref<const std::string&>();
  VariantPtr parsed(g_variant_parse(g_settings_schema_key_get_value_type(key.get()), text.c_str(),
                                    nullptr, nullptr, nullptr));
  if (!parsed) return nullptr;
  ok = g_settings_schema_key_range_check(key.get(), parsed.get());
  return ok ? std::move(parsed) : nullptr;
}

// Writes each key its value, or resets it where there is none; the mode last.
bool writeKeys(const std::array<VariantPtr, kKeys.size()>& parsed) {
  auto all = openAll();
  if (all.empty()) return false;
  for (auto& [child, settings] : all) g_settings_delay(settings.get());
  bool ok = true;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    GSettings* settings = all.at(kKeys[i].child).get();
    if (parsed[i]) ok = g_settings_set_value(settings, kKeys[i].key, parsed[i].get()) && ok;
    else g_settings_reset(settings, kKeys[i].key);
  }
  for (auto& [child, settings] : all) {
    if (!child.empty()) g_settings_apply(settings.get());
  }
  g_settings_apply(all.at("").get());
  g_settings_sync();
  return ok;
}

}  // namespace

bool GnomeProxySettings::available() {
  for (const char* child : kChildren) {
    if (!findSchema(child)) return false;
  }
  return backendKeepsSettings();
}

std::optional<std::string> GnomeProxySettings::snapshot() {
  if (!available()) return std::nullopt;
  auto all = openAll();
  if (all.empty()) return std::nullopt;
  Json values = Json::object();
  for (const KeyRef& ref : kKeys) {
    // Only what the user set: a key at its default is restored by resetting it.
    VariantPtr user(g_settings_get_user_value(all.at(ref.child).get(), ref.key));
    if (!user) {
      values[ref.name] = nullptr;
      continue;
    }
    std::unique_ptr<gchar, GFree> text(g_variant_print(user.get(), FALSE));
    values[ref.name] = std::string(text.get());
  }
  return Json{{"desktop", kDesktop}, {"values", values}}.dump();
}

bool GnomeProxySettings::apply(const ProxyEndpoints& endpoints) {
  if (!areWritableEndpoints(endpoints) || !available()) return false;
  auto all = openAll();
  if (all.empty()) return false;
  // The addresses first, so nothing reads "manual" with the old ones.
  bool ok = setHostPort(all.at("socks").get(), endpoints.socksHost, endpoints.socksPort);
  ok = setHostPort(all.at("http").get(), endpoints.httpHost, endpoints.httpPort) && ok;
  ok = setHostPort(all.at("https").get(), endpoints.httpHost, endpoints.httpPort) && ok;
  ok = g_settings_set_string(all.at("").get(), "mode", "manual") && ok;
  g_settings_sync();
  return ok;
}

bool GnomeProxySettings::restore(const std::string& snapshot) {
  if (snapshot == kProxyOffSnapshot) {
    if (!available()) return false;
    // Mode "none" said outright (a vendor override may hold another default), every
    // other key back to its default.
    static_assert(std::string_view(kKeys[0].name) == "mode");
    std::array<VariantPtr, kKeys.size()> off;
    off[0] = VariantPtr(g_variant_ref_sink(g_variant_new_string("none")));
    return writeKeys(off);
  }
  const Json saved = Json::parse(snapshot, nullptr, /*allow_exceptions=*/false);
  if (!saved.is_object()) return false;
  const auto desktop = saved.find("desktop");
  const auto values = saved.find("values");
  if (desktop == saved.end() || !desktop->is_string() ||
      desktop->get_ref<const std::string&>() != kDesktop || values == saved.end() ||
      !values->is_object() || !available())
    return false;

  // Everything is checked before anything is written.
  std::array<VariantPtr, kKeys.size()> parsed;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto value = values->find(kKeys[i].name);
    if (value == values->end()) return false;
    bool ok = false;
    parsed[i] = parseSaved(*value, kKeys[i], ok);
    if (!ok) return false;
  }
  return writeKeys(parsed);
}

}  // namespace korvanta
