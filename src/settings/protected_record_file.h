#pragma once
// A record kept in one JSON file of the settings folder whose one secret
// field lives in the protected credential store instead of the file
// (settings.json with the AI key, account.json with the sign-in token).
//
// Reading: the file must be UTF-8 text holding one JSON value that fits the
// record, with no byte-order mark; anything else counts as no file. The
// secret comes from the credential store. The file is narrowed to the user
// (0600) when it is read, if it was wider. A secret found in the file in
// clear text (written by hand or by an older version) is the one used, and it
// is moved into the store, which rewrites the file with an empty secret; a
// failed move (no credential store) leaves it there, readable by the user
// only, and is tried again by the next load. A secret is never written into
// the file.
//
// Writing: the record is serialised first, so that a record that cannot be
// written leaves store and file as they were; then the secret is stored (an
// empty secret deletes the credential), then the file is replaced with an
// empty secret. The file is readable by the user only (mode 0600; a wider
// one is narrowed): the record holds more than the secret, such as a
// build's dart-defines among a project's preferences. While the latest read of the credential failed, an empty
// secret deletes nothing: the caller cannot have seen the stored one. A read
// that succeeds ends this, so a secret the user saw and then cleared is
// deleted; update() saves after its own read, so only that read counts.
//
// A file that is there but cannot be read holds what the user entered (the
// settings' recent projects and preferences), so when `kept_notice` is
// set, the first change moves it aside beside itself, as
// "<name>.unreadable-<local time>" ("-2", "-3"… when that name is taken; no
// earlier copy is ever replaced), before it writes; the notice naming the
// copy is handed out once (take_kept_notice). When it cannot be moved aside,
// the change writes nothing and fails with keep_failure's message.
//
// Threads: any thread. Every operation runs under a lock of this process, and
// every change also under a lock file beside the record file, so that no
// other change (of this process, a second instance or ks-builder-invoke) can
// come between a load and the save that follows it.
//
// Messages: the owner's texts of ProtectedFileSpec followed by ": " and the
// reason (kept_notice by the copy's path), and those of write_file.
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_lock.h"
#include "util/record.h"

namespace ks {

struct ProtectedFileSpec {
  std::filesystem::path (*path)();
  std::string_view credential;          // target name in the credential store
  std::string_view serialise_failure;   // the record cannot be written as JSON
  std::string_view credential_failure;  // the credential store refused a write or a removal
  // Whether a missing or unusable file still takes the stored secret, or
  // stands for "nothing stored" (the store is then not asked).
  bool secret_without_file = true;
  // Whether a file that cannot be read is kept aside before a change writes
  // over it (empty: it is simply replaced): the notice that says so, and the
  // message when it cannot be moved.
  std::string_view kept_notice;
  std::string_view keep_failure;
};

// The part of ProtectedRecordFile that does not depend on the record type.
class ProtectedFile {
 public:
  explicit ProtectedFile(ProtectedFileSpec spec) : spec_(spec) {}

  // Held for one operation: this process's lock, and for a change also the
  // lock file (taken after the process's lock, never before).
  class Lock {
   public:
    // Takes the lock file too. For a change the record's folder is created
    // first; when no lock file can be made there the change goes on and its
    // write fails with write_file's message.
    void lock_file(bool create_folder);
    // Whether lock_file was called (the lock is then held, or none could be made).
    bool holds_file_lock() const { return file_locked_; }

   private:
    friend class ProtectedFile;
    explicit Lock(ProtectedFile& file) : file_(file), process_(file.mutex_) {}
    ProtectedFile& file_;
    std::unique_lock<std::mutex> process_;
    std::optional<platform::FileLock> file_lock_;
    bool file_locked_ = false;
  };

  [[nodiscard]] Lock lock() { return Lock(*this); }
  const ProtectedFileSpec& spec() const { return spec_; }

  // The file's text when it is UTF-8 without a byte-order mark. Needs lock().
  std::optional<std::string> read_text() const;
  // The stored secret; nothing when none is stored or the store failed.
  // Needs lock().
  std::optional<std::string> read_secret();
  // Stores the secret, then the file's text (already serialised, or the
  // writer's error), first moving aside the file there when it is
  // `unreadable` and `kept_notice` is set. Needs lock() with the lock file.
  std::expected<void, std::string> write(const std::expected<std::string, std::string>& file_text,
                                         const std::string& secret, bool unreadable);
  // The notice of a file kept aside, once. Needs lock().
  std::optional<std::string> take_kept_notice() { return std::exchange(kept_notice_, std::nullopt); }
  // Deletes the file and the credential, ignoring every failure.
  void remove();

 private:
  std::expected<void, std::string> store_secret(const std::string& secret);
  std::expected<void, std::string> keep_unreadable_file();

  ProtectedFileSpec spec_;
  std::mutex mutex_;
  // Whether the latest read of the credential failed: the secret handed out
  // then was empty although one may be stored. Guarded by mutex_.
  bool secret_unknown_ = false;
  // The notice of the latest file kept aside, until it is taken. Guarded by mutex_.
  std::optional<std::string> kept_notice_;
};

template <JsonRecord Record>
class ProtectedRecordFile {
 public:
  using SecretField = std::string& (*)(Record&);

  ProtectedRecordFile(ProtectedFileSpec spec, SecretField secret_field) : file_(spec), secret_field_(secret_field) {}

  // The stored record with its secret. Never fails: see the reading rules above.
  Record load() {
    auto lock = file_.lock();
    return load_locked(lock);
  }

  std::expected<void, std::string> save(const Record& record) {
    auto lock = file_.lock();
    lock.lock_file(true);
    return save_locked(record);
  }

  // Loads, changes and saves as one step.
  std::expected<void, std::string> update(const std::function<void(Record&)>& change) {
    const auto saved = update_if([&](Record& record) {
      change(record);
      return true;
    });
    if (!saved) return std::unexpected(saved.error());
    return {};
  }

  // Loads and changes as one step, and saves when the change answers true
  // (it then answers true too); false leaves store and file as they were.
  std::expected<bool, std::string> update_if(const std::function<bool(Record&)>& change) {
    auto lock = file_.lock();
    lock.lock_file(true);
    Record record = load_locked(lock);
    if (!change(record)) return false;
    if (auto saved = save_locked(record); !saved) return std::unexpected(saved.error());
    return true;
  }

  // The notice that a file which could not be read was kept aside, once.
  std::optional<std::string> take_kept_notice() {
    auto lock = file_.lock();
    return file_.take_kept_notice();
  }

  // Deletes the file and the credential, ignoring every failure.
  void remove() {
    auto lock = file_.lock();
    lock.lock_file(false);
    file_.remove();
  }

 private:
  std::optional<Record> read_record() const {
    const auto text = file_.read_text();
    if (!text) return std::nullopt;
    auto record = read_value_from_text<Record>(*text);
    if (!record) return std::nullopt;
    return std::move(*record);
  }

  bool has_clear_secret(std::optional<Record>& record) const { return record && !secret_field_(*record).empty(); }

  Record load_locked(ProtectedFile::Lock& lock) {
    auto record = read_record();
    if (has_clear_secret(record) && !lock.holds_file_lock()) {
      // Moving the secret is a change: read again under the lock file.
      lock.lock_file(true);
      record = read_record();
    }
    if (has_clear_secret(record)) {
      (void)save_locked(*record);  // on failure the file keeps it and the next load tries again
      return std::move(*record);
    }
    if (!record && !file_.spec().secret_without_file) return Record{};
    Record loaded = std::move(record).value_or(Record{});
    if (auto secret = file_.read_secret()) secret_field_(loaded) = std::move(*secret);
    return loaded;
  }

  std::expected<void, std::string> save_locked(const Record& record) {
    Record file_form = record;
    const std::string secret = std::exchange(secret_field_(file_form), std::string());
    return file_.write(to_pretty_json(write_value(file_form)), secret, !read_record());
  }

  ProtectedFile file_;
  SecretField secret_field_;
};

}  // namespace ks
