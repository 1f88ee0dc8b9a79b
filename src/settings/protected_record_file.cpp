/*
 * Reads and replaces a text file whose secret sits in the credential store; turning records into
 * text is left to the template in the header. A load calls read_text and then read_secret, while a
 * change goes through write, which ends at the first step that fails. read_secret and store_secret
 * share secret_unknown_, which decides whether an empty secret may delete the credential. The
 * reading and writing functions take no lock themselves, so the caller holds a Lock across them.
 */
#include "settings/protected_record_file.h"

#include <system_error>

#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/private_folder.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// How many copies of one second's time stamp are tried before giving up.
constexpr int kMaxKeptCopiesPerName = 100;

// "<name>.unreadable-<time stamp>", then with "-2", "-3"…
std::filesystem::path kept_copy_path(const std::filesystem::path& file, const std::string& stamp, int number) {
  std::string suffix = ".unreadable-" + stamp;
  if (number > 1) suffix += "-" + std::to_string(number);
  auto copy = file;
  copy += path_from_text(suffix).value();  // ASCII: always a path
  return copy;
}

}  // namespace

void ProtectedFile::Lock::lock_file(bool create_folder) {
  if (file_locked_) return;
  // Set before the attempt, so a second call within one operation neither creates the folder nor
  // tries the lock file again, even if the first attempt failed.
  file_locked_ = true;
  const auto path = file_.spec_.path();
  if (create_folder) (void)platform::create_folders(path.parent_path());
  auto lock_path = path;
  lock_path += ".lock";
  if (auto taken = platform::FileLock::acquire(lock_path)) file_lock_.emplace(std::move(*taken));
}

std::optional<std::string> ProtectedFile::read_text() const {
  // A file an older version (or the user) left readable by others is
  // narrowed before it is read, not only at the next write: it may hold a
  // secret in clear text that cannot be moved into the store.
  (void)platform::narrow_permissions(spec_.path(), kOwnerOnly);
  auto bytes = read_file(spec_.path());
  if (!bytes || !utf8::is_valid(*bytes) || bytes->starts_with(kUtf8ByteOrderMark)) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::string> ProtectedFile::read_secret() {
  auto stored = platform::credential_store().read(spec_.credential);
  secret_unknown_ = !stored.has_value();
  if (!stored) return std::nullopt;
  return std::move(*stored);
}

std::expected<void, std::string> ProtectedFile::store_secret(const std::string& secret) {
  auto& store = platform::credential_store();
  if (!secret.empty()) {
    if (auto written = store.write(spec_.credential, secret); !written) {
      return std::unexpected(error_context(spec_.credential_failure, written.error()));
    }
    // The store now holds what the caller gave, so a later empty secret may delete it.
    secret_unknown_ = false;
    return {};
  }
  // Reported as success, so the file is still written while the credential stays.
  if (secret_unknown_) return {};
  if (auto removed = store.remove(spec_.credential); !removed) {
    return std::unexpected(error_context(spec_.credential_failure, removed.error()));
  }
  return {};
}

std::expected<void, std::string> ProtectedFile::keep_unreadable_file() {
  const auto path = spec_.path();
  // read_text gives nothing for a missing file too, so write can arrive here with no file to keep.
  if (platform::name_state(path) == platform::NameState::missing) return {};
  const std::string stamp = platform::format_local_time("%Y%m%d-%H%M%S");
  for (int number = 1; number <= kMaxKeptCopiesPerName; ++number) {
    const auto copy = kept_copy_path(path, stamp, number);
    const auto moved = platform::move_to_free_name(path, copy);
    if (moved) {
      kept_notice_ = std::string(spec_.kept_notice) + display_path(copy);
      return {};
    }
    // Only a taken name leads to the next number, up to "-100"; another error would end the search
    // at once.
    if (moved.error() != std::errc::file_exists) {
      return std::unexpected(error_context(spec_.keep_failure, moved.error()));
    }
  }
  return std::unexpected(error_context(spec_.keep_failure, std::make_error_code(std::errc::file_exists)));
}

std::expected<void, std::string> ProtectedFile::write(const std::expected<std::string, std::string>& file_text,
                                                      const std::string& secret, bool unreadable) {
  if (!file_text) return std::unexpected(error_context(spec_.serialise_failure, file_text.error()));
  if (unreadable && !spec_.kept_notice.empty()) {
    if (auto kept = keep_unreadable_file(); !kept) return kept;
  }
  // Comes before the file is replaced: the new text has an empty secret, so a clear-text secret in
  // the old file is not overwritten when the store refuses it.
  if (auto stored = store_secret(secret); !stored) return stored;
  return write_file(spec_.path(), *file_text, {.widest_mode = kOwnerOnly});
}

void ProtectedFile::remove() {
  std::error_code ignored;
  // With the error_code overload a failed deletion does not throw, and the credential is still
  // removed.
  std::filesystem::remove(spec_.path(), ignored);
  (void)platform::credential_store().remove(spec_.credential);
}

}  // namespace ks
