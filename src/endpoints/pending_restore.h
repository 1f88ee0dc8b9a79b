#pragma once
// The record of a build's switched server addresses, kept beside the
// settings (one file per project) from just before the switch until the
// build has put them back. A build the program never finished (killed,
// crashed, power lost) leaves it behind, and the next opening or build of
// the project puts the addresses back first.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endpoints/rewriter.h"

namespace ks {

// The event that tells the interface of a restore made for an unfinished
// build; its payload is the message text, shown as a notice.
inline constexpr const char* kPendingRestoreEvent = "endpoints:restored";

// Records `changes` (as the switch will write them) for the project,
// replacing an older record. Error: write_file's.
std::expected<void, std::string> record_pending_restore(std::string_view project, const std::vector<Change>& changes);

// Drops the project's record; nothing when there is none.
void drop_pending_restore(std::string_view project);

struct PendingRestoreOutcome {
  bool complete = false;  // every recorded file was put back
  std::string message;    // what to tell the user
};

// When the project has a record: writes the old addresses back file by file
// (a file changed since is refused with apply_endpoints' message, and the
// other files are still restored) and drops the record. Nothing without one.
std::optional<PendingRestoreOutcome> restore_pending(std::string_view project);

}  // namespace ks
