/*
 * Makes a signing keystore by running keytool, for a target path that must be free.
 * generate_keystore checks the request, creates the missing folders and has keytool write into a
 * private folder beside the target; the finished file is narrowed to its owner and only then moved
 * into place. When that fails, the folders created on the way are removed again. On success the
 * answer is what keystore_info says about the saved file.
 */
#include "signing/keystore_generation.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/private_folder.h"
#include "platform/system_error.h"
#include "util/ascii.h"
#include "util/regex.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

bool is_blank(std::string_view text) { return utf8::trim(text).empty(); }

bool is_ascii(std::string_view text) {
  // The cast matters where char is signed: the byte 0xE4 would be -28 there and pass as smaller
  // than 0x80.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Anything at the path, a dangling link included, counts as existing.
bool something_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, whereas following a dangling link would report that
  // nothing is there.
  return fs::exists(fs::symlink_status(path, ec));
}

std::expected<void, std::string> check_request(const KeystoreRequest& request) {
  if (is_blank(request.alias) || !is_ascii(request.alias)) {
    return std::unexpected(std::string("别名不能为空，且只能使用英文"));
  }
  // keytool refuses passwords under six characters; asking here gives the reason before any folder
  // is created.
  if (request.password.size() < 6) return std::unexpected(std::string("密码至少 6 位"));
  // Asked through keystore_type, so an empty or unknown storeType gets the PKCS12 password check
  // as well.
  if (keystore_type(request.storeType) == "PKCS12") {
    if (auto accepted = check_pkcs12_password(request.password); !accepted) return accepted;
  }
  const auto output = path_from_text(request.output);
  if (!output) return std::unexpected(std::string("签名文件路径无效"));
  // This early test spares a keytool run. The deciding one is the move in make_keystore, since a
  // file can still appear in between.
  if (something_exists(*output)) {
    return std::unexpected("文件已存在，为防止覆盖已有签名，请换一个文件名: " + request.output);
  }
  return {};
}

// The folders missing above `output`, innermost first.
std::vector<fs::path> missing_folders(const fs::path& output) {
  // For /a/b/c/k.jks with only /a present this gives /a/b/c, then /a/b, the order in which
  // remove_made_folders can delete them.
  std::vector<fs::path> missing;
  for (fs::path folder = output.parent_path(); !folder.empty() && !something_exists(folder);
       folder = folder.parent_path()) {
    missing.push_back(folder);
    // A root is its own parent, so a drive that does not exist would keep the loop running
    // forever.
    if (folder == folder.parent_path()) break;
  }
  return missing;
}

std::expected<void, std::string> create_parent_folder(const fs::path& output) {
  const fs::path parent = output.parent_path();
  if (parent.empty()) return {};
  if (const auto error = platform::create_folders(parent)) return std::unexpected(error_context("创建目录失败", error));
  return {};
}

// A keystore that could not be saved, in the user's words: why, what to do,
// then the system's or keytool's own text.
std::string unsaveable_text(std::string_view why, std::string_view detail) {
  return "生成签名失败：签名文件无法保存（" + std::string(why) + "），请换一个可以写入的保存位置再试。详情：" +
         std::string(detail);
}

// Why a save location takes no keystore, in the user's words; empty for a
// failure a user cannot act on in the same way.
std::string_view reason_text(platform::SystemErrorKind kind) {
  using enum platform::SystemErrorKind;
  switch (kind) {
    case read_only: return "保存位置是只读的";
    case permission_denied: return "没有权限写入保存位置";
    case no_space: return "磁盘空间不足";
    case not_found: return "保存位置的文件夹不存在";
    case name_too_long: return "保存位置的路径太长";
    case other: return "";
  }
  return "";
}

// keytool makes the keystore under the user's umask (readable by everyone
// by default) and fills it in place; so it runs in a folder of its own that
// only the user may enter, beside the output, which it leaves once the file
// is the user's alone.
class PrivateWorkFolder {
 public:
  static std::expected<PrivateWorkFolder, std::string> beside(const fs::path& output) {
    // A bare file name has no parent and means the current folder. Staying beside the output
    // normally keeps both on one volume, where the final move can be a plain rename.
    auto folder =
        platform::make_private_folder(output.parent_path().empty() ? fs::path(".") : output.parent_path(), "keystore");
    if (!folder) {
      const std::string_view why = reason_text(platform::system_error_kind(folder.error()));
      if (why.empty()) return std::unexpected(error_context("创建目录失败", folder.error()));
      return std::unexpected(unsaveable_text(why, platform::system_error_text(folder.error())));
    }
    return PrivateWorkFolder(std::move(*folder));
  }
  // A moved-from fs::path has an unspecified value, so the source is emptied explicitly. Otherwise
  // its destructor could remove the folder that the new owner still uses.
  PrivateWorkFolder(PrivateWorkFolder&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  PrivateWorkFolder& operator=(PrivateWorkFolder&&) = delete;
  // Runs on every way out of make_keystore, whether the keystore was moved away or a step failed.
  ~PrivateWorkFolder() {
    if (!folder_.empty()) remove_quietly(folder_);
  }

  const fs::path& path() const { return folder_; }

 private:
  explicit PrivateWorkFolder(fs::path folder) : folder_(std::move(folder)) {}
  fs::path folder_;
};

void remove_made_folders(const std::vector<fs::path>& made_folders) {
  std::error_code ignored;
  // fs::remove deletes a folder only when it is empty, so one that has received other files stays.
  // Errors are ignored because the failure that led here is the one to report.
  for (const fs::path& folder : made_folders) fs::remove(folder, ignored);
}

// The kind of failure keytool's words for a file it could not make name.
platform::SystemErrorKind file_failure_kind(std::string_view reason) {
  using enum platform::SystemErrorKind;
  // System texts as Java passes them on, in Unix and Windows wording. A text in another language
  // ends as `other`, and the caller then shows it unchanged.
  if (reason == "Read-only file system") return read_only;
  if (reason == "Permission denied" || reason == "Access is denied") return permission_denied;
  if (reason == "No space left on device" || reason == "There is not enough space on the disk") return no_space;
  if (reason == "No such file or directory" || reason == "The system cannot find the path specified") return not_found;
  if (reason == "File name too long" || reason == "The filename or extension is too long") return name_too_long;
  return other;
}

// A failed generation in the user's words, keytool's own text after "详情：".
std::string generation_failure_text(const CapturedOutput& output) {
  // From "java.io.FileNotFoundException: /x (1)/k.jks (Permission denied)" this captures
  // "Permission denied": the line end and the ban on inner parentheses pick the last pair, not the
  // one in the path.
  static const auto unwritable = rx::Regex::fixed(R"((?m)java\.io\.FileNotFoundException: .* \(([^()]*)\)\s*$)");
  const std::string detail = keytool_error_text(output);
  const auto reason = rx::regex_capture(unwritable, detail);
  if (reason) {
    const std::string_view known = reason_text(file_failure_kind(*reason));
    return unsaveable_text(known.empty() ? std::string_view(*reason) : known, detail);
  }
  return "生成签名失败：keytool 没能生成签名文件，请检查保存位置和填写的内容后再试。详情：" + detail;
}

std::expected<void, std::string> run_genkeypair(const KeystoreRequest& request, const fs::path& keystore,
                                                const std::string& alias) {
  // Falling back to the alias keeps the -dname text from being empty, since check_request has
  // refused a blank alias.
  const std::string_view common_name = is_blank(request.cn) ? std::string_view(request.alias) : request.cn;
  auto command = keytool_command();
  if (!command) return std::unexpected(command.error());
  command->arg("-genkeypair").arg("-keystore").arg(display_path(keystore));
  command->arg("-storetype").arg(keystore_type(request.storeType)).arg("-alias").arg(alias);
  command->arg("-keyalg")
      .arg("RSA")
      .arg("-keysize")
      .arg("2048")
      .arg("-validity")
      .arg(validity_days(request.validityYears));
  add_store_password(*command, request.password);
  // The key gets the store's password because keytool supports no separate key password for
  // PKCS12.
  add_key_password(*command, request.password);
  // Without -dname keytool would ask for the name parts one after another and wait for input.
  command->arg("-dname").arg(build_dname(request, common_name)).arg("-noprompt");
  const auto run = run_capture(*command);
  if (!run) return std::unexpected(run.error());
  if (!run->success) return std::unexpected(generation_failure_text(*run));
  return {};
}

// Makes the keystore in a private folder, narrows it to the user and moves
// it to `output`, which must still be free.
std::expected<void, std::string> make_keystore(const KeystoreRequest& request, const fs::path& output,
                                               const std::string& alias) {
  // Must live until the move is done, because its destructor takes the folder away.
  const auto work = PrivateWorkFolder::beside(output);
  if (!work) return std::unexpected(work.error());
  const fs::path keystore = work->path() / output.filename();
  if (auto made = run_genkeypair(request, keystore, alias); !made) return made;
  std::error_code ec;
  // Narrowed before the move, so the file never stands at the output path with the wider rights
  // the umask gave it.
  fs::permissions(keystore, kOwnerOnly, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(error_context("生成签名失败", ec));
  if (auto moved = platform::move_to_free_name(keystore, output); !moved) {
    // The path was free in check_request; a file that has appeared since gets the same message as
    // there.
    if (moved.error() == std::errc::file_exists) {
      return std::unexpected("文件已存在，为防止覆盖已有签名，请换一个文件名: " + request.output);
    }
    return std::unexpected(error_context("生成签名失败", moved.error()));
  }
  return {};
}

}  // namespace

std::string escape_dname_value(std::string_view text) {
  constexpr std::string_view special = ",+\"\\<>;=";
  std::string out;
  // Unescaped, a comma would end the value and start a new name part: "Foo, Inc." becomes "Foo\,
  // Inc.". Going byte by byte is sound for UTF-8, whose multi-byte characters contain no ASCII
  // bytes.
  for (const char c : utf8::trim(text)) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string build_dname(const KeystoreRequest& request, std::string_view common_name) {
  const std::array<std::pair<const char*, std::string_view>, 6> parts{{{"CN", common_name},
                                                                       {"OU", request.ou},
                                                                       {"O", request.o},
                                                                       {"L", request.l},
                                                                       {"ST", request.st},
                                                                       {"C", request.c}}};
  std::string dname;
  // A blank part is dropped together with its label: cn "Ann", a blank ou and o "A, B" give
  // "CN=Ann, O=A\, B".
  for (const auto& [label, value] : parts) {
    if (is_blank(value)) continue;
    if (!dname.empty()) dname += ", ";
    dname += std::string(label) + "=" + escape_dname_value(value);
  }
  return dname;
}

// Anything but "jks" in any letter case, empty text included, means PKCS12.
std::string keystore_type(std::string_view store_type) { return ascii_lower(store_type) == "jks" ? "JKS" : "PKCS12"; }

std::string validity_days(std::uint32_t years) {
  // Zero counts as one year and more than 100 as 100, which also keeps the product small: 0 gives
  // 365 days, 25 gives 9125, 500 gives 36500. Leap days are not added.
  const std::uint32_t counted = years == 0 ? 1 : std::min<std::uint32_t>(years, 100);
  return std::to_string(365 * counted);
}

std::expected<KeystoreInfo, std::string> generate_keystore(const KeystoreRequest& request) {
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());
  const fs::path output = *path_from_text(request.output);  // check_request accepted it
  // Must be listed before create_parent_folder runs, after which none of them would be missing.
  const auto made_folders = missing_folders(output);
  if (auto created = create_parent_folder(output); !created) return std::unexpected(created.error());
  // keytool and keystore_info get the same trimmed alias, so the entry is looked up under the name
  // it was created with.
  const std::string alias(utf8::trim(request.alias));
  if (auto made = make_keystore(request, output, alias); !made) {
    remove_made_folders(made_folders);
    return std::unexpected(made.error());
  }
  // From here on the keystore stays where it is, even when keystore_info returns an error.
  return keystore_info(request.output, request.password, alias);
}

}  // namespace ks
