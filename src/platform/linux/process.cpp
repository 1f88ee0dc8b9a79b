/*
 * Starts child processes with posix_spawn, collects their output and ends whole process trees.
 * spawn connects the child's standard streams and returns a Child that owns the parent's pipe
 * ends; read_both_to_end drains two pipes together. wait_for_exit leaves the ended child unreaped,
 * so its id stays taken until reap; a tree must be killed before that, since the id may afterwards
 * name another process. Each child leads a process group of its own, which kill_process_tree
 * combines with the parent links in /proc to find the descendants.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>
#include <mutex>
#include <set>
#include <thread>

#include "platform/child_output.h"
#include "platform/environment.h"

namespace ks::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Writing to a pipe whose reader has gone must give EPIPE, not end the
// program. Children get the default action back when they start.
void ignore_broken_pipe_signal() {
  // The signal action is shared by the whole process, so it is set once, even when several threads
  // spawn.
  static std::once_flag done;
  std::call_once(done, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
  FileHandle read_end, write_end;
};

std::expected<Pipe, std::error_code> make_pipe() {
  int ends[2];
  // Close-on-exec keeps these ends out of other children started meanwhile; a stray write end
  // there would keep the reader from ever seeing the end of the output.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(last_error());
  return Pipe{FileHandle(ends[0]), FileHandle(ends[1])};
}

// The child's environment: the inherited variables with the request's
// settings over them, read under the environment lock.
std::vector<std::string> environment_block(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> block;
  for (const auto& [name, value] : merge_environment(env_snapshot(), settings)) block.push_back(name + "=" + value);
  return block;
}

// The null-terminated array that posix_spawn expects. The pointers lead into `texts`, which must
// stay alive and unchanged while they are used.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the two posix_spawn objects from init to destroy. Copying is deleted because a second
// destructor would destroy the same objects again. The file actions run in the child in the order
// they were added.
class SpawnActions {
 public:
  SpawnActions() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnActions() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // A group of its own (so the tree can be killed), no blocked signals and
  // the default action for every signal, SIGPIPE included.
  void use_own_group_and_default_signals() {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  void open_null_device(int target) { ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_RDONLY, 0); }
  // The duplicate does not inherit close-on-exec, so the target stays open in the started program
  // although the pipe ends themselves are closed.
  void dup_to(const FileHandle& handle, int target) {
    ::posix_spawn_file_actions_adddup2(&actions_, handle.native(), target);
  }
  void change_folder(const std::filesystem::path& folder) {
    ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// What /proc tells of one process.
struct ProcessEntry {
  std::uint32_t parent = 0;
  std::uint32_t group = 0;
  char state = 0;  // 'T' stopped, 'Z' ended, ...
};

// Gives nothing when the process has gone or its line cannot be parsed, which may happen at any
// moment between listing and reading.
std::optional<ProcessEntry> read_process_entry(const std::string& id) {
  std::ifstream stat_file("/proc/" + id + "/stat");
  std::string text;
  if (!std::getline(stat_file, text)) return std::nullopt;
  // "pid (name) state ppid pgrp ..."; the name may hold blanks and ")".
  const auto name_end = text.rfind(')');
  // The last ")" ends the name: "42 (a) b) S 1 42" leaves " S 1 42", so state S, parent 1, group
  // 42.
  if (name_end == std::string::npos) return std::nullopt;
  ProcessEntry entry;
  unsigned parent = 0, group = 0;
  if (std::sscanf(text.c_str() + name_end + 1, " %c %u %u", &entry.state, &parent, &group) != 3) return std::nullopt;
  entry.parent = parent;
  entry.group = group;
  return entry;
}

// A snapshot taken entry by entry: processes may start or end during the walk, so one look does
// not prove the table complete.
std::map<std::uint32_t, ProcessEntry> process_table() {
  std::map<std::uint32_t, ProcessEntry> table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(entry->d_name, &end, 10);
    // Only names that are numbers throughout are processes; "self" or "12x" is skipped.
    if (end == entry->d_name || *end != '\0') continue;
    if (auto process = read_process_entry(entry->d_name)) table.emplace(static_cast<std::uint32_t>(id), *process);
  }
  ::closedir(proc);
  return table;
}

// The root, the members of its process group and everything below them.
std::set<std::uint32_t> tree_members(std::uint32_t root) {
  const auto table = process_table();
  std::set<std::uint32_t> members{root};
  // The group finds members whose parent has ended and which now hang below another process; the
  // parent links below find those that changed group.
  for (const auto& [id, process] : table) {
    if (process.group == root) members.insert(id);
  }
  std::vector<std::uint32_t> pending(members.begin(), members.end());
  while (!pending.empty()) {
    const std::uint32_t parent = pending.back();
    pending.pop_back();
    for (const auto& [id, process] : table) {
      // Insertion succeeds once per id, so each process is queued once and the loop ends. With
      // root 10, a child 11 and its child 12 in another group, 11 brings in 12.
      if (process.parent == parent && members.insert(id).second) pending.push_back(id);
    }
  }
  return members;
}

bool has_stopped_or_ended(std::uint32_t id) {
  const auto entry = read_process_entry(std::to_string(id));
  // An unreadable entry counts as ended, so the wait does not go on for a process that has gone.
  return !entry || entry->state == 'T' || entry->state == 't' || entry->state == 'Z' || entry->state == 'X';
}

// A stop takes effect when the process next leaves the kernel; until then it
// may still finish a fork. Bounded, for a process stuck in the kernel.
void await_stopped(const std::set<std::uint32_t>& ids) {
  for (const std::uint32_t id : ids) {
    for (int tries = 0; tries < 200 && !has_stopped_or_ended(id); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace

// The source is marked as reaped, so its destructor leaves the child to the new owner.
Child::Child(Child&& other) noexcept
    : id_(other.id_),
      reaped_(std::exchange(other.reaped_, true)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

// Never blocks on a child that still runs: a detached thread reaps it. The id is captured by value
// because this object is gone by then.
Child::~Child() {
  if (reaped_) return;
  const pid_t id = static_cast<pid_t>(id_);
  try {
    std::thread([id] { ::waitpid(id, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until the program ends.
  }
}

std::expected<void, std::error_code> Child::wait_for_exit() {
  siginfo_t info{};
  // WNOWAIT leaves the child as a zombie, so its id cannot be reused and reap can still fetch the
  // status.
  while (::waitid(P_PID, static_cast<id_t>(id_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return {};
}

// Blocks until the child has ended. A child ended by a signal has no exit code and gives a default
// ExitStatus, as does a failed wait.
ExitStatus Child::reap() {
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (result < 0 && errno == EINTR);
  reaped_ = true;
  if (result < 0 || !WIFEXITED(status)) return {};
  return {WEXITSTATUS(status)};
}

// On failure every pipe made so far closes with its handle. On success the child's ends close when
// the local pipes go out of scope, so the readers see the end once the last process holding a
// write end is gone.
std::expected<Child, std::error_code> spawn(SpawnRequest request) {
  ignore_broken_pipe_signal();
  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  auto errors = make_pipe();
  if (!errors) return std::unexpected(errors.error());
  std::optional<Pipe> input;
  if (request.stdin_source.kind == ChildStdin::Kind::pipe) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    input = std::move(*made);
  }

  SpawnActions spawn_actions;
  spawn_actions.use_own_group_and_default_signals();
  switch (request.stdin_source.kind) {
    case ChildStdin::Kind::null_device: spawn_actions.open_null_device(STDIN_FILENO); break;
    case ChildStdin::Kind::pipe: spawn_actions.dup_to(input->read_end, STDIN_FILENO); break;
    case ChildStdin::Kind::handle: spawn_actions.dup_to(request.stdin_source.handle, STDIN_FILENO); break;
  }
  spawn_actions.dup_to(output->write_end, STDOUT_FILENO);
  spawn_actions.dup_to(errors->write_end, STDERR_FILENO);
  // The folder changes before the program is started, so a relative program path is looked up from
  // `cwd`.
  if (request.cwd) spawn_actions.change_folder(*request.cwd);

  // By convention the program's own path is the first argument.
  std::vector<std::string> argv_texts{request.program.string()};
  argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
  std::vector<std::string> env_texts = environment_block(request.env);
  const auto argv = pointers_to(argv_texts);
  const auto envp = pointers_to(env_texts);

  pid_t id = 0;
  const int failed = ::posix_spawn(&id, request.program.c_str(), spawn_actions.actions(), spawn_actions.attributes(),
                                   argv.data(), envp.data());
  // posix_spawn returns the error number itself; errno is not used.
  if (failed != 0) return std::unexpected(std::error_code(failed, std::system_category()));
  // The child has its copies; the parent's copies would keep the pipes open.
  request.stdin_source.handle.close();
  return Child(static_cast<std::uint32_t>(id), input ? std::move(input->write_end) : FileHandle(),
               std::move(output->read_end), std::move(errors->read_end));
}

// Waits on both pipes at once: reading one to its end first could deadlock with a child that is
// blocked on filling the other.
std::pair<std::string, std::string> read_both_to_end(FileHandle& first, FileHandle& second) {
  std::pair<std::string, std::string> contents;
  FileHandle* const pipes[] = {&first, &second};
  std::string* const sinks[] = {&contents.first, &contents.second};
  while (first.is_open() || second.is_open()) {
    pollfd waiting[2];
    // Maps a poll slot to its pipe: once the first pipe is closed, slot 0 belongs to pipe 1.
    int owner[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (!pipes[i]->is_open()) continue;
      waiting[count] = {pipes[i]->native(), POLLIN, 0};
      owner[count++] = i;
    }
    if (::poll(waiting, count, -1) < 0) {
      if (errno == EINTR) continue;
      // Any other poll error ends the reading; what was collected so far is returned.
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      // Any event counts, not just POLLIN, because a closed write end may be reported as POLLHUP
      // alone.
      if (waiting[k].revents != 0) backend::read_once_into(*pipes[owner[k]], *sinks[owner[k]]);
    }
  }
  return contents;
}

void kill_process_tree(std::uint32_t id) {
  // Stopped first, round by round, until no new process turns up: a running
  // member could otherwise start a child, or leave the group, between the
  // look at /proc and the kill, and that process would live on.
  std::set<std::uint32_t> stopped;
  // Usually the second round finds nothing new and ends the loop; the limit of 32 keeps a tree
  // that goes on growing from holding the caller forever.
  for (int round = 0; round < 32; ++round) {
    ::kill(-static_cast<pid_t>(id), SIGSTOP);
    bool found_new = false;
    for (const std::uint32_t member : tree_members(id)) {
      // `stopped` keeps ids from earlier rounds, so only a newcomer calls for another round.
      if (!stopped.insert(member).second) continue;
      ::kill(static_cast<pid_t>(member), SIGSTOP);
      found_new = true;
    }
    if (!found_new) break;
    await_stopped(stopped);
  }
  ::kill(-static_cast<pid_t>(id), SIGKILL);
  // Reaches members that left the group; SIGKILL also ends a stopped process, so none needs to be
  // continued first.
  for (const std::uint32_t member : stopped) ::kill(static_cast<pid_t>(member), SIGKILL);
}

// In order of preference: "tool" gives "tool.exe", then "tool"; a name with a dot, such as "a.sh",
// gives only itself.
std::vector<std::string> program_file_candidates(std::string_view name) {
  std::vector<std::string> candidates;
  if (name.find('.') == std::string_view::npos) candidates.push_back(std::string(name) + ".exe");
  candidates.emplace_back(name);
  return candidates;
}

std::vector<std::filesystem::path> system_program_folders() { return {}; }

bool is_startable_file(const std::filesystem::path& path) {
  std::error_code error;
  // Folders may carry the execute bit too, hence the check for a regular file; it follows links,
  // so a link to a program counts.
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace ks::platform
