/*
 * Turns a dialog request into a modal Windows dialog and the person's answer into JSON.
 * show_native_dialog picks the path by the request's kind: open and save share make_dialog, which
 * creates and configures the item dialog before it is shown, and the chosen shell items come back
 * as UTF-8 file paths. Questions go through ask, which also serves the busy-page question.
 * Cancelling or failing gives null for a file dialog and false for a question, so the caller
 * cannot tell the two apart.
 */
#include "native_dialogs.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "com_callback.h"
#include "platform/windows/wide.h"

namespace ks::host {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

// Empty when the item has no file system path. The shell allocates the text, so it is copied to
// UTF-8 and then freed with CoTaskMemFree.
std::string item_path(IShellItem* item) {
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string text = to_utf8(path);
  CoTaskMemFree(path);
  return text;
}

// The file type list: one entry a filter, "*.png;*.jpg" (the dialog matches
// without regard to case).
void set_filters(IFileDialog* dialog, const std::vector<FileFilter>& filters) {
  if (filters.empty()) return;
  // COMDLG_FILTERSPEC holds bare pointers into these strings, so both vectors are filled before
  // any c_str() is taken: a later push_back could move the strings and leave the pointers
  // dangling. They must also outlive SetFileTypes.
  std::vector<std::wstring> labels;
  std::vector<std::wstring> patterns;
  for (const FileFilter& filter : filters) {
    labels.push_back(to_wide(filter.label));
    std::wstring joined;
    for (const std::string& pattern : filter.patterns) joined += (joined.empty() ? L"" : L";") + to_wide(pattern);
    // Patterns "*.png" and "*.jpg" join to "*.png;*.jpg"; a filter with no patterns shows every
    // file.
    patterns.push_back(joined.empty() ? L"*.*" : joined);
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t index = 0; index < labels.size(); ++index)
    specs.push_back({labels[index].c_str(), patterns[index].c_str()});
  dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
}

ComPtr<IShellItem> shell_item(const std::wstring& path) {
  ComPtr<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(item.GetAddressOf())))) {
    return nullptr;
  }
  return item;
}

void apply_default_path(IFileDialog* dialog, const std::string& default_path) {
  const DefaultPath start = split_default_path(default_path);
  if (!start.folder.empty()) {
    // A folder the shell cannot resolve, such as a deleted one, is skipped: the dialog then picks
    // its own start folder, and the suggested name below still applies.
    if (auto folder = shell_item(start.folder.wstring())) dialog->SetFolder(folder.Get());
  }
  if (!start.name.empty()) dialog->SetFileName(start.name.c_str());
}

// With `multiple` the answer is an array even for a single file; otherwise it is the first path
// alone, or null when there is none.
Json chosen(IFileOpenDialog* dialog, bool multiple) {
  ComPtr<IShellItemArray> items;
  if (FAILED(dialog->GetResults(items.GetAddressOf()))) return nullptr;
  DWORD count = 0;
  items->GetCount(&count);
  Json paths = Json::array();
  for (DWORD index = 0; index < count; ++index) {
    ComPtr<IShellItem> item;
    if (SUCCEEDED(items->GetItemAt(index, item.GetAddressOf()))) paths.push_back(item_path(item.Get()));
  }
  if (multiple) return paths;
  return paths.empty() ? Json(nullptr) : paths[0];
}

// A common item dialog with the request's title, file types and start, and
// the options added to the dialog's own; nothing when none can be made.
template <class Dialog>
ComPtr<Dialog> make_dialog(const CLSID& kind, const IID& iid, const DialogRequest& request,
                           FILEOPENDIALOGOPTIONS added) {
  ComPtr<Dialog> dialog;
  if (FAILED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, iid,
                              reinterpret_cast<void**>(dialog.GetAddressOf())))) {
    return nullptr;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // SetOptions replaces the whole set, so the dialog's defaults are read first and kept.
  // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which item_path needs.
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_FORCEFILESYSTEM | added);
  if (!request.title.empty()) dialog->SetTitle(to_wide(request.title).c_str());
  if (!request.directory) set_filters(dialog.Get(), request.filters);
  apply_default_path(dialog.Get(), request.default_path);
  return dialog;
}

Json show_open(HWND parent, const DialogRequest& request) {
  // A request for several folders gives FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT; one for a single
  // file gives FOS_FILEMUSTEXIST alone.
  const FILEOPENDIALOGOPTIONS options =
      (request.directory ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST) |
      (request.multiple ? FILEOPENDIALOGOPTIONS{FOS_ALLOWMULTISELECT} : FILEOPENDIALOGOPTIONS{0});
  auto dialog = make_dialog<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog, request, options);
  if (dialog == nullptr || FAILED(dialog->Show(parent))) return nullptr;  // cancelled
  return chosen(dialog.Get(), request.multiple);
}

Json show_save(HWND parent, const DialogRequest& request) {
  auto dialog = make_dialog<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog, request, FOS_OVERWRITEPROMPT);
  ComPtr<IShellItem> item;
  // The order matters: GetResult has an item only after Show succeeded, and Show fails when the
  // person cancels.
  if (dialog == nullptr || FAILED(dialog->Show(parent)) || FAILED(dialog->GetResult(item.GetAddressOf()))) {
    return nullptr;
  }
  return item_path(item.Get());
}

// A question gets the system's question mark, which the task dialog has no
// name for.
void set_question_icon(TASKDIALOGCONFIG& config, MessageKind kind) {
  switch (kind) {
    case MessageKind::info: config.pszMainIcon = TD_INFORMATION_ICON; return;
    case MessageKind::warning: config.pszMainIcon = TD_WARNING_ICON; return;
    case MessageKind::error: config.pszMainIcon = TD_ERROR_ICON; return;
    case MessageKind::question:
      // hMainIcon and pszMainIcon share a union, and this flag tells the dialog which one to read.
      // Without it the icon handle would be taken for a resource name.
      config.dwFlags |= TDF_USE_HICON_MAIN;
      config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
      return;
  }
}

using TaskDialogFunction = HRESULT WINAPI(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog lives in version 6 of the common controls (the manifest
// asks for it), looked up on the first question and kept loaded for the
// process; nothing on a system without it.
TaskDialogFunction* task_dialog_function() {
  // A static's first initialisation is thread-safe, though questions come
  // only on the window's thread.
  static TaskDialogFunction* const found = []() -> TaskDialogFunction* {
    HMODULE controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (controls == nullptr) return nullptr;
    // Looked up by name instead of imported, because a missing import would keep the whole program
    // from starting.
    return reinterpret_cast<TaskDialogFunction*>(
        reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
  }();
  return found;
}

// A system without the task dialog gets the plain message box.
// `default_button`: IDYES or IDNO, what Enter presses.
bool ask(HWND parent, const DialogRequest& request, int default_button) {
  const std::wstring title = to_wide(request.title);
  const std::wstring message = to_wide(request.message);
  const std::wstring yes = to_wide(request.ok_label);
  const std::wstring no = to_wide(request.cancel_label);
  TaskDialogFunction* task_dialog = task_dialog_function();
  if (task_dialog == nullptr) {
    const UINT default_flag = default_button == IDNO ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
    return MessageBoxW(parent, message.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION | default_flag) == IDYES;
  }
  // The custom buttons reuse the IDs MessageBoxW returns, so both ways compare with IDYES. The
  // captions are pointers into the strings above, which live until the call returns.
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, yes.c_str()}, {IDNO, no.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = parent;
  // Cancellation lets Esc and the close button end the question though it has no Cancel button;
  // `pressed` is then IDCANCEL, which counts as no.
  config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  set_question_icon(config, request.message_kind);
  config.pszContent = message.c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = default_button;
  int pressed = IDNO;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return false;
  return pressed == IDYES;
}

}  // namespace

// Blocks until the dialog closes, then replies once: true or false for a question, otherwise a
// path, an array of paths or null.
void show_native_dialog(HWND parent, const DialogRequest& request, HostReply reply) {
  switch (request.kind) {
    case DialogKind::ask: return reply(Json(ask(parent, request, IDYES)));
    case DialogKind::save: return reply(show_save(parent, request));
    case DialogKind::open: return reply(show_open(parent, request));
  }
}

bool ask_to_reload_busy_page(HWND parent, const std::string& title, const std::string& question) {
  DialogRequest request;
  request.kind = DialogKind::ask;
  request.title = title;
  request.message = question;
  request.message_kind = MessageKind::warning;
  request.ok_label = "重新加载";
  request.cancel_label = "等待";
  // IDNO makes Enter keep waiting, so a stray key press does not reload the page; a dialog that
  // cannot be shown counts as waiting too.
  return ask(parent, request, IDNO);
}

}  // namespace ks::host
