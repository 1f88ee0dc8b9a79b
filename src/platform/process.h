#pragma once
// Child processes: starting one with pipes, waiting for it, killing its tree.
// Every pipe end the program keeps is closed on exec, so no other child can
// inherit it and hold a pipe open after its own child has ended.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

#ifdef _WIN32
  // Windows: the process handle, held until reap() so that the id cannot be
  // given to another process while someone may still kill the tree by it.
  Child(std::uint32_t id, void* process, FileHandle stdin_pipe, FileHandle stdout_pipe, FileHandle stderr_pipe)
      : Child(id, std::move(stdin_pipe), std::move(stdout_pipe), std::move(stderr_pipe)) {
    process_ = process;
  }
#endif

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
#ifdef _WIN32
  void* process_ = nullptr;
#endif
  FileHandle stdin_, stdout_, stderr_;
};

// Reads two pipes to their ends at the same time, so that neither can fill
// up and block the child writing the other. A read error ends that pipe.
std::pair<std::string, std::string> read_both_to_end(FileHandle& first, FileHandle& second);

// Starts `request.program` (not searched for) in a process group of its own
// (Linux) or without a console window (Windows, where a ".bat" or ".cmd" runs
// through the system's cmd.exe with its arguments quoted for it). The child
// inherits only its three standard handles.
std::expected<Child, std::error_code> spawn(SpawnRequest request);

// Kills a child that spawn started and not yet reaped, and everything it
// started, including processes that moved to a group of their own (Linux)
// and those whose parent has already ended: on Windows every child runs in a
// job object of its own, which this ends whole.
void kill_process_tree(std::uint32_t id);

// How the system looks a bare program name up, for the tool launcher.
// The file names a bare name may stand for, in the order they are tried: on
// Windows the name itself when it holds a dot, else the name with ".exe"; on
// Linux also the bare name after the ".exe" form.
std::vector<std::string> program_file_candidates(std::string_view name);
// The system's own program folders, searched after the program's own folder:
// the Windows system folder and the Windows folder; none on Linux.
std::vector<std::filesystem::path> system_program_folders();
// Whether the system would start this file: a regular file (following links),
// on Linux also executable by this user.
bool is_startable_file(const std::filesystem::path& path);

}  // namespace ks::platform
