#pragma once
// Child processes: starting one with pipes, waiting for it, killing its tree.
// Every pipe end the program keeps is closed on exec, so no other child can
// inherit it and hold a pipe open after its own child has ended.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace ks::platform {

// Where a child reads its standard input.
struct ChildStdin {
  enum class Kind { null_device, pipe, handle };
  Kind kind = Kind::null_device;
  FileHandle handle;  // for Kind::handle: taken over, and closed here once the child has it

  static ChildStdin null_device() { return {}; }
  static ChildStdin pipe() { return {Kind::pipe, {}}; }
  static ChildStdin from(FileHandle readable) { return {Kind::handle, std::move(readable)}; }
};

struct SpawnRequest {
  std::filesystem::path program;  // the file to run
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // over the inherited environment; the last setting wins
  std::optional<std::filesystem::path> cwd;
  ChildStdin stdin_source;
};

struct ExitStatus {
  std::optional<int> code;  // nothing when a signal ended the child
  bool success() const { return code == 0; }
};

// A started child with its standard output and standard error as pipes.
// Waiting and reaping are separate, so that the child's id cannot be given to
// another process while someone may still want to kill it by that id.
class Child {
 public:
  Child(std::uint32_t id, FileHandle stdin_pipe, FileHandle stdout_pipe, FileHandle stderr_pipe)
      : id_(id), stdin_(std::move(stdin_pipe)), stdout_(std::move(stdout_pipe)), stderr_(std::move(stderr_pipe)) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child that was never reaped is reaped in the background.
  ~Child();

  std::uint32_t id() const { return id_; }
  FileHandle& stdin_pipe() { return stdin_; }  // open only for ChildStdin::pipe
  FileHandle& stdout_pipe() { return stdout_; }
  FileHandle& stderr_pipe() { return stderr_; }

  // Blocks until the child has ended; it keeps its id until reap().
  std::expected<void, std::error_code> wait_for_exit();
  // Collects the ended child's status; its id is free afterwards.
  ExitStatus reap();

 private:
  std::uint32_t id_ = 0;
  bool reaped_ = false;
  FileHandle stdin_, stdout_, stderr_;
};

// Reads two pipes to their ends at the same time, so that neither can fill
// up and block the child writing the other. A read error ends that pipe.
std::pair<std::string, std::string> read_both_to_end(FileHandle& first, FileHandle& second);

// Starts `request.program` (not searched for) in a process group of its own.
std::expected<Child, std::error_code> spawn(SpawnRequest request);

// Kills the process and everything it started, including processes that
// moved to a group of their own.
void kill_process_tree(std::uint32_t id);

}  // namespace ks::platform
