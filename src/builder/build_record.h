#pragma once
// The record of one build run that is sent to the account service: what was
// built, from which project, with which signing certificate, and how it
// ended. Assembled on the build worker thread; may run keytool (Android
// targets) and hostname. Never fails: a lookup that fails gives "".
#include <string>
#include <vector>

#include "builder/build_types.h"
#include "process/process_runner.h"
#include "util/json.h"

namespace ks {

// What the worker knows at the end of a run.
struct RunSummary {
  std::string status;  // "success", "failed" or "cancelled"
  std::vector<Artifact> artifacts;
  std::uint64_t duration_ms = 0;
  std::vector<std::string> errors;
  std::string client_version;  // the application's own version
};

// The record: 22 keys in byte order (agreementVersion … version), each
// artifact as {name, size, target}.
Json build_record(const TaskContext& context, const BuildRequest& request, const RunSummary& run);

}  // namespace ks
