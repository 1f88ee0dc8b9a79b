#include "platform/private_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <random>
#include <string>

#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

using windows::last_error;

// Full control for the owner of each object (the user who makes it), none
// for anyone else; "P" keeps the folder's own parent's rules out, and
// "OICI" hands the same rule to the files made inside.
constexpr const wchar_t* kOwnerOnlyRules = L"D:P(A;OICI;FA;;;OW)";

struct LocalMemory {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ~LocalMemory() { LocalFree(descriptor); }
};

}  // namespace

std::expected<std::filesystem::path, std::error_code> make_private_folder(const std::filesystem::path& parent,
                                                                          std::string_view stem) {
  LocalMemory rules;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnlyRules, SDDL_REVISION_1, &rules.descriptor,
                                                            nullptr)) {
    return std::unexpected(last_error());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, rules.descriptor, FALSE};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        parent / windows::to_wide("." + std::string(stem) + "-" + std::to_string(random()));
    if (CreateDirectoryW(windows::long_path_form(folder).c_str(), &attributes)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

namespace {

// One part of this process's token (TokenUser, TokenOwner); empty on failure.
std::string token_part(TOKEN_INFORMATION_CLASS part) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::string bytes(size, '\0');
  if (size == 0 || !GetTokenInformation(token, part, bytes.data(), size, &size)) bytes.clear();
  CloseHandle(token);
  return bytes;
}

}  // namespace

// The user's own objects carry the user as owner, or, made by an elevated
// process of the user, the token's default owner (the Administrators group).
bool is_owned_by_this_user(const std::filesystem::path& path) {
  PSID owner = nullptr;
  LocalMemory descriptor;
  if (GetNamedSecurityInfoW(windows::long_path_form(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor.descriptor) != ERROR_SUCCESS ||
      owner == nullptr) {
    return false;
  }
  const std::string user = token_part(TokenUser);
  const std::string default_owner = token_part(TokenOwner);
  return (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
         (!default_owner.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(default_owner.data())->Owner));
}

std::expected<void, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move.
  if (MoveFileExW(windows::long_path_form(from).c_str(), windows::long_path_form(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) {
    return std::unexpected(std::make_error_code(std::errc::file_exists));
  }
  return std::unexpected(last_error());
}

}  // namespace ks::platform
