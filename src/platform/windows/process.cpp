#include "platform/process.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/child_output.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

using windows::last_error;
using windows::to_wide;

struct Pipe {
  FileHandle read_end, write_end;
};

// Both ends private to this process; the child's end is made inheritable
// only for the start, and only the handles in the start's explicit list are
// inherited, so no other child started meanwhile can catch it.
std::expected<Pipe, std::error_code> make_pipe() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return std::unexpected(last_error());
  return Pipe{FileHandle(read_end), FileHandle(write_end)};
}

std::expected<FileHandle, std::error_code> open_null_device() {
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileHandle(null);
}

std::filesystem::path system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT size = GetSystemDirectoryW(buffer, MAX_PATH);
  return size == 0 || size >= MAX_PATH ? std::filesystem::path() : std::filesystem::path(std::wstring(buffer, size));
}

std::filesystem::path windows_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
  return size == 0 || size >= MAX_PATH ? std::filesystem::path() : std::filesystem::path(std::wstring(buffer, size));
}

// The child's environment block: the inherited variables with the request's
// settings over them (names compared without case), sorted, each
// "NAME=value" ended by a NUL, the block by one more.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::wstring block;
  for (const auto& [name, value] : merge_environment(env_snapshot(), settings)) {
    block += to_wide(name) + L"=" + to_wide(value);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// What CreateProcessW runs: the program itself, or cmd.exe for a batch file.
struct Launch {
  std::wstring application;
  std::wstring command_line;
};

std::expected<Launch, std::error_code> launch_for(const SpawnRequest& request) {
  // UTF-8 from the wide name: path::string() would give the ANSI code page.
  const std::string program = windows::to_utf8(request.program.wstring());
  if (!is_batch_file(windows::to_utf8(request.program.filename().wstring()))) {
    return Launch{request.program.wstring(), to_wide(windows_command_line(program, request.args))};
  }
  auto line = quote_for_cmd(program, request.args);
  if (!line) return std::unexpected(line.error());
  return Launch{(system_folder() / "cmd.exe").wstring(), to_wide(*line)};
}

// A start attribute list that lets the child inherit exactly these handles.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~InheritedHandles() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, std::error_code> attributes() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::unexpected(last_error());
    list_ = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return std::unexpected(last_error());
    }
    for (HANDLE handle : handles_) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return list;
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Every child starts in a job of its own, and whatever it starts joins that
// job, however short-lived the processes between them: ending the job ends
// them all, and no process is ever found by a parent id that the system may
// have given to an unrelated one. The program's handle on a job closes once
// its child has been reaped and no process is left in the job; a job still
// holding a process (a daemon the build left) stays open until the program
// ends, and then ends with it (KILL_ON_JOB_CLOSE).
class ChildJobs {
 public:
  static ChildJobs& instance() {
    static ChildJobs jobs;
    return jobs;
  }

  // A new job that ends its processes when its last handle closes.
  static HANDLE make_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job);
      return nullptr;
    }
    return job;
  }

  // The child's job, or the child alone when the system would not put it in
  // one (an old system, or a program already in a job that allows no other):
  // then a copy of its process handle.
  struct Member {
    HANDLE job = nullptr;
    HANDLE process = nullptr;
  };

  void add(DWORD child, Member member) {
    std::lock_guard lock(mutex_);
    members_[child] = member;
  }

  void end(DWORD child) {
    std::lock_guard lock(mutex_);
    const auto found = members_.find(child);
    if (found == members_.end()) return;
    if (found->second.job != nullptr) {
      TerminateJobObject(found->second.job, 1);
    } else {
      TerminateProcess(found->second.process, 1);
    }
  }

  // The child has been reaped: its id may belong to another process from now on.
  void release(DWORD child) {
    std::lock_guard lock(mutex_);
    const auto found = members_.find(child);
    if (found != members_.end()) {
      if (found->second.job != nullptr) lingering_.push_back(found->second.job);
      if (found->second.process != nullptr) CloseHandle(found->second.process);
      members_.erase(found);
    }
    std::erase_if(lingering_, [](HANDLE job) {
      if (has_processes(job)) return false;
      CloseHandle(job);
      return true;
    });
  }

 private:
  static bool has_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)) {
      return true;
    }
    return accounting.ActiveProcesses > 0;
  }

  std::mutex mutex_;
  std::map<DWORD, Member> members_;  // by child, until the child is reaped
  std::vector<HANDLE> lingering_;
};

// Puts the suspended new process into a job of its own, then lets it run.
void start_in_job(const PROCESS_INFORMATION& process) {
  ChildJobs::Member member;
  member.job = ChildJobs::make_job();
  if (member.job != nullptr && !AssignProcessToJobObject(member.job, process.hProcess)) {
    CloseHandle(std::exchange(member.job, nullptr));
  }
  if (member.job == nullptr) {
    DuplicateHandle(GetCurrentProcess(), process.hProcess, GetCurrentProcess(), &member.process, PROCESS_TERMINATE,
                    FALSE, 0);
  }
  ChildJobs::instance().add(process.dwProcessId, member);
  ResumeThread(process.hThread);
}

}  // namespace

Child::Child(Child&& other) noexcept
    : id_(other.id_),
      reaped_(std::exchange(other.reaped_, true)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      process_(std::exchange(other.process_, nullptr)) {}

Child::~Child() {
  if (process_ == nullptr) return;
  ChildJobs::instance().release(id_);
  CloseHandle(process_);
}

std::expected<void, std::error_code> Child::wait_for_exit() {
  if (WaitForSingleObject(process_, INFINITE) == WAIT_FAILED) return std::unexpected(last_error());
  return {};
}

ExitStatus Child::reap() {
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process_, &code);
  ChildJobs::instance().release(id_);
  CloseHandle(std::exchange(process_, nullptr));
  reaped_ = true;
  if (!known) return {};
  return {static_cast<int>(code)};
}

std::expected<Child, std::error_code> spawn(SpawnRequest request) {
  auto launch = launch_for(request);
  if (!launch) return std::unexpected(launch.error());
  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  auto errors = make_pipe();
  if (!errors) return std::unexpected(errors.error());
  std::optional<Pipe> input;
  FileHandle child_stdin;
  switch (request.stdin_source.kind) {
    case ChildStdin::Kind::null_device: {
      auto null = open_null_device();
      if (!null) return std::unexpected(null.error());
      child_stdin = std::move(*null);
      break;
    }
    case ChildStdin::Kind::pipe: {
      auto made = make_pipe();
      if (!made) return std::unexpected(made.error());
      input = std::move(*made);
      child_stdin = std::move(input->read_end);
      break;
    }
    case ChildStdin::Kind::handle: child_stdin = std::move(request.stdin_source.handle); break;
  }

  InheritedHandles inherited({child_stdin.native(), output->write_end.native(), errors->write_end.native()});
  auto attributes = inherited.attributes();
  if (!attributes) return std::unexpected(attributes.error());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_stdin.native();
  startup.StartupInfo.hStdOutput = output->write_end.native();
  startup.StartupInfo.hStdError = errors->write_end.native();
  startup.lpAttributeList = *attributes;

  std::wstring environment = environment_block(request.env);
  const std::wstring folder = request.cwd ? request.cwd->wstring() : std::wstring();
  PROCESS_INFORMATION process{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  if (!CreateProcessW(launch->application.c_str(), launch->command_line.data(), nullptr, nullptr, TRUE, flags,
                      environment.data(), request.cwd ? folder.c_str() : nullptr, &startup.StartupInfo, &process)) {
    return std::unexpected(last_error());
  }
  start_in_job(process);
  CloseHandle(process.hThread);
  // The child has its copies; the parent's copies would keep the pipes open.
  return Child(process.dwProcessId, process.hProcess, input ? std::move(input->write_end) : FileHandle(),
               std::move(output->read_end), std::move(errors->read_end));
}

std::pair<std::string, std::string> read_both_to_end(FileHandle& first, FileHandle& second) {
  // Anonymous pipes cannot be waited on together: one thread per pipe.
  const auto drain = [](FileHandle& pipe, std::string& sink) {
    while (pipe.is_open()) backend::read_once_into(pipe, sink);
  };
  std::pair<std::string, std::string> contents;
  std::thread second_reader(drain, std::ref(second), std::ref(contents.second));
  drain(first, contents.first);
  second_reader.join();
  return contents;
}

void kill_process_tree(std::uint32_t id) { ChildJobs::instance().end(id); }

std::vector<std::string> program_file_candidates(std::string_view name) {
  if (name.find('.') != std::string_view::npos) return {std::string(name)};
  return {std::string(name) + ".exe"};
}

bool is_startable_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::filesystem::path> system_program_folders() {
  std::vector<std::filesystem::path> folders;
  for (auto folder : {system_folder(), windows_folder()}) {
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace ks::platform
