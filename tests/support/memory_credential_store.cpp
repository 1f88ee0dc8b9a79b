/*
 * Keeps secrets in a map behind one mutex, which each method holds for its whole body, so
 * concurrent calls see complete changes only. Two switches make reads, or writes and removals,
 * return a fixed error before the map is touched, while peek ignores both.
 */
#include "support/memory_credential_store.h"

namespace ks::test {
namespace {

constexpr const char* kRefusedText = "the credential store refused the request";

}  // namespace

std::expected<std::optional<std::string>, std::string> MemoryCredentialStore::read(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (fail_reads_) return std::unexpected(kRefusedText);
  const auto found = secrets_.find(target);
  // A target without a secret is a successful read holding an empty optional, which callers can
  // tell apart from a refusal.
  if (found == secrets_.end()) return std::optional<std::string>();
  return found->second;
}

std::expected<void, std::string> MemoryCredentialStore::write(std::string_view target, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return std::unexpected(kRefusedText);
  secrets_.insert_or_assign(std::string(target), std::string(secret));
  return {};
}

std::expected<void, std::string> MemoryCredentialStore::remove(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return std::unexpected(kRefusedText);
  // Removing a target that is not there succeeds too.
  if (const auto found = secrets_.find(target); found != secrets_.end()) secrets_.erase(found);
  return {};
}

void MemoryCredentialStore::fail_reads(bool fail) {
  std::lock_guard lock(mutex_);
  fail_reads_ = fail;
}

void MemoryCredentialStore::fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view target) const {
  std::lock_guard lock(mutex_);
  const auto found = secrets_.find(target);
  if (found == secrets_.end()) return std::nullopt;
  return found->second;
}

}  // namespace ks::test
