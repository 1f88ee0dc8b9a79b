#pragma once
// An in-memory credential store for tests and benchmarks, in place of the
// system's: its reads and its writes can be made to fail, and a test can look
// at a secret without going through a read. Any thread.
#include <map>
#include <mutex>
#include <string>

#include "platform/credentials.h"

namespace ks::test {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view target) override;
  std::expected<void, std::string> write(std::string_view target, std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view target) override;

  void fail_reads(bool fail);
  void fail_writes(bool fail);  // writes and removals
  std::optional<std::string> peek(std::string_view target) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> secrets_;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
};

}  // namespace ks::test
