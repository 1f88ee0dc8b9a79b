/*
 * Chooses the removal step from the entry's kind alone; a value outside the enumerators is treated
 * as a file.
 */
#include "platform/tree_removal.h"

namespace ks::platform {

RemovalStep removal_step(EntryKind kind) {
  switch (kind) {
    case EntryKind::folder: return RemovalStep::empty_then_remove_folder;
    case EntryKind::link: return RemovalStep::remove_link;
    case EntryKind::file:
    case EntryKind::other: return RemovalStep::remove_file;
  }
  return RemovalStep::remove_file;
}

}  // namespace ks::platform
