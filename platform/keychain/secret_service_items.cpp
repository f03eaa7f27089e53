#include "platform/keychain/secret_service_items.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>

namespace quillix::keychain {
namespace {

constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kContentType = "application/octet-stream";

const SecretSchema* schema() {
  static const std::string name = std::string(QUILLIX_APP_ID_PREFIX) + ".keychain";
  static const SecretSchema value = {name.c_str(),
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

// Every item carries the access-group attribute, so that items with and
// without a group, or of two groups, never match one another.
class Attributes {
 public:
  explicit Attributes(const ItemAddress& address)
      : group_(address.accessGroup ? "group:" + *address.accessGroup : "none"),
        table_(g_hash_table_new(g_str_hash, g_str_equal), g_hash_table_unref) {
    g_hash_table_insert(table_.get(), const_cast<char*>("service"), const_cast<char*>(address.service.c_str()));
    g_hash_table_insert(table_.get(), const_cast<char*>("account"), const_cast<char*>(address.account.c_str()));
    g_hash_table_insert(table_.get(), const_cast<char*>("access-group"), const_cast<char*>(group_.c_str()));
  }
  GHashTable* table() const { return table_.get(); }

 private:
  std::string group_;
  std::unique_ptr<GHashTable, void (*)(GHashTable*)> table_;
};

Status statusOf(const GError* error) {
  if (error != nullptr && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    return Status::interactionNotAllowed;
  }
  return Status::notAvailable;
}

// Asked of the service each time: a proxy's cached property can lag behind.
std::optional<bool> isLocked(gpointer object, const char* interface) {
  GDBusProxy* proxy = G_DBUS_PROXY(object);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), g_dbus_proxy_get_object_path(proxy),
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, "Locked"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) return std::nullopt;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value) != FALSE;
}

Status lockStatus(gpointer object, const char* interface) {
  auto locked = isLocked(object, interface);
  if (!locked) return Status::notAvailable;
  return *locked ? Status::interactionNotAllowed : Status::success;
}

SecretService* service(GError** error) { return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error); }

// The items at an address, or the status that stands in for them.
struct Search {
  Status status = Status::success;
  GList* items = nullptr;
  Search() = default;
  Search(const Search&) = delete;
  ~Search() { g_list_free_full(items, g_object_unref); }
  std::size_t size() const { return g_list_length(items); }
};

void search(GHashTable* attributes, Search& found) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) connected = service(&error);
  if (connected == nullptr) {
    found.status = statusOf(error);
    return;
  }
  found.items = secret_service_search_sync(connected, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
  if (error != nullptr) found.status = statusOf(error);
}

void search(const ItemAddress& address, Search& found) { search(Attributes(address).table(), found); }

// Deletes every item the attributes match, none while any of them is locked.
Status removeMatching(GHashTable* attributes) {
  Search found;
  search(attributes, found);
  if (found.status != Status::success) return found.status;
  if (found.size() == 0) return Status::itemNotFound;
  for (GList* node = found.items; node != nullptr; node = node->next) {
    if (Status locked = lockStatus(node->data, kItemInterface); locked != Status::success) return locked;
  }
  for (GList* node = found.items; node != nullptr; node = node->next) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error)) return statusOf(error);
  }
  return Status::success;
}

SecretValue* valueOf(ByteView data) {
  return secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()), kContentType);
}

}  // namespace

void SecretServiceItems::disconnect() { secret_service_disconnect(); }

SecretServiceItems::State SecretServiceItems::probe() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) connected = service(&error);
  if (connected == nullptr) return State::unavailable;
  g_autoptr(SecretCollection) collection =
      secret_collection_for_alias_sync(connected, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (error != nullptr) return State::unavailable;
  if (collection == nullptr) return State::locked;
  auto locked = isLocked(collection, kCollectionInterface);
  if (!locked) return State::unavailable;
  return *locked ? State::locked : State::ready;
}

SecretServiceItems::Count SecretServiceItems::count(const ItemAddress& address) {
  Search found;
  search(address, found);
  return {found.status, found.size()};
}

Status SecretServiceItems::create(const ItemAddress& address, ByteView data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) connected = service(&error);
  if (connected == nullptr) return statusOf(error);
  g_autoptr(SecretCollection) collection =
      secret_collection_for_alias_sync(connected, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (collection == nullptr) return error != nullptr ? statusOf(error) : Status::interactionNotAllowed;
  if (Status locked = lockStatus(collection, kCollectionInterface); locked != Status::success) return locked;
  // The desktop's keyring tool shows what the item is.
  const std::string label = address.service + " (" + address.account + ")";
  Attributes attributes(address);
  SecretValue* value = valueOf(data);
  g_autoptr(SecretItem) item = secret_item_create_sync(collection, schema(), attributes.table(), label.c_str(), value,
                                                       SECRET_ITEM_CREATE_NONE, nullptr, &error);
  secret_value_unref(value);
  return item != nullptr ? Status::success : statusOf(error);
}

ReadOutcome SecretServiceItems::read(const ItemAddress& address) {
  Search found;
  search(address, found);
  if (found.status != Status::success) return {found.status, std::nullopt};
  if (found.size() == 0) return {Status::itemNotFound, std::nullopt};
  if (found.size() > 1) return {Status::decodeFailure, std::nullopt};
  SecretItem* item = SECRET_ITEM(found.items->data);
  if (Status locked = lockStatus(item, kItemInterface); locked != Status::success) return {locked, std::nullopt};
  g_autoptr(GError) error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return {statusOf(error), std::nullopt};
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return {Status::decodeFailure, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  Bytes data(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
  secret_value_unref(value);
  return {Status::success, std::move(data)};
}

Status SecretServiceItems::update(const ItemAddress& address, ByteView data) {
  Search found;
  search(address, found);
  if (found.status != Status::success) return found.status;
  if (found.size() == 0) return Status::itemNotFound;
  if (found.size() > 1) return Status::decodeFailure;
  SecretItem* item = SECRET_ITEM(found.items->data);
  if (Status locked = lockStatus(item, kItemInterface); locked != Status::success) return locked;
  g_autoptr(GError) error = nullptr;
  SecretValue* value = valueOf(data);
  const bool stored = secret_item_set_secret_sync(item, value, nullptr, &error);
  secret_value_unref(value);
  return stored ? Status::success : statusOf(error);
}

Status SecretServiceItems::remove(const ItemAddress& address) { return removeMatching(Attributes(address).table()); }

Status SecretServiceItems::removeAll(const std::string& service) {
  std::unique_ptr<GHashTable, void (*)(GHashTable*)> attributes(g_hash_table_new(g_str_hash, g_str_equal),
                                                                g_hash_table_unref);
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  return removeMatching(attributes.get());
}

}  // namespace quillix::keychain
