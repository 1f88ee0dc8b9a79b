#pragma once
// How the delete walk (remove_tree, files.h) treats each entry it meets,
// decided only by the kind the folder's listing gives the entry: the name
// itself, never what a link leads to. Pure; any thread.
#include "platform/folder_listing.h"

namespace ks::platform {

enum class RemovalStep {
  empty_then_remove_folder,  // a real folder: its entries first, then the folder
  remove_link,               // a link to a file or a folder, or a junction: the link itself, never entered
  remove_file,               // a file, or anything else that is no folder
};

RemovalStep removal_step(EntryKind kind);

}  // namespace ks::platform
