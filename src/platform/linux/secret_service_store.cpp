// Credentials in the Secret Service (GNOME Keyring, KWallet) via libsecret:
// one item per target in the default collection, the secret as UTF-8 text.
#include <libsecret/secret.h>

#include "platform/credentials.h"

namespace ks::platform {
namespace {

// Lookup, store and clear all pass this one schema, so an item is found again by the same schema
// name and "target" attribute it was stored under. The entry with a null name ends the attribute
// list.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "ks-builder.Credential",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

// Takes ownership of a GError and returns its message.
std::string take_error_text(GError* error) {
  // The message belongs to the GError, so it is copied before the error is freed. The error itself
  // must not be null.
  std::string text = error->message != nullptr ? error->message : "Secret Service error";
  g_error_free(error);
  return text;
}

// Holds no state of its own. Each call copies its views into strings first, because libsecret
// needs NUL-terminated text and a string_view does not promise it.
class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view target) override {
    const std::string key(target);
    GError* error = nullptr;
    // Blocks until the service answers. The last nullptr ends the list of attribute names and
    // values.
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "target", key.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error_text(error));
    // Null without an error means that no item matches, which is an empty result and not a
    // failure.
    if (secret == nullptr) return std::optional<std::string>();
    std::string value(secret);
    secret_password_free(secret);
    return value;
  }

  std::expected<void, std::string> write(std::string_view target, std::string_view secret) override {
    const std::string key(target);
    const std::string value(secret);
    GError* error = nullptr;
    // The target serves twice, as the label a user sees and as the attribute searched by. Storing
    // again under the same attribute replaces the earlier item.
    secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, key.c_str(), value.c_str(), nullptr,
                               &error, "target", key.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error_text(error));
    return {};
  }

  std::expected<void, std::string> remove(std::string_view target) override {
    const std::string key(target);
    GError* error = nullptr;
    secret_password_clear_sync(credential_schema(), nullptr, &error, "target", key.c_str(), nullptr);
    // Only a set error counts as failure, so removing a target that has no item succeeds.
    if (error != nullptr) return std::unexpected(take_error_text(error));
    return {};
  }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
  static const auto store = std::make_shared<SecretServiceStore>();
  return store;
}

}  // namespace ks::platform
