#pragma once
// What of a project folder the iOS build uploads to the remote Mac, as
// exclusion patterns for the archive tool (a bsdtar on every system: "^"
// anchors a pattern at the project's top, a bare name matches at every
// depth) and as the list the build log names.
//
// Every file the app bundles is uploaded whatever its name: the entries of
// each pubspec's `assets`, `fonts` and `shaders` (read with
// parse_pubspec, for the project and each package folder in it), taken as
// Flutter takes them: a folder entry gives the files directly in it and their
// resolution variants ("2.0x/logo.png"), not its subfolders; a pubspec nested
// too deeply to read bundles nothing. Left out:
//   - at every depth, build outputs, tool caches and version-control data
//     (`build`, `.dart_tool`, `.git`, `Pods`, `.gradle`, `.idea`, `dist`,
//     `.symlinks`, `ephemeral`), not named in the log; in the `lib` folder
//     of a Dart package (one holding a pubspec.yaml) such names are source
//     folders and only `.git` is left out;
//   - the other platforms' folders at the top (`android`, `windows`, `linux`,
//     `web`), and `.vscode` and `fastlane` folders at every depth;
//   - outside the bundled files, in any letter case: key material by name
//     (*.jks, *.keystore, *.p12, *.pfx, *.pem, *.p8, *.key, *.bks, *.ppk,
//     one of these followed by a further extension such as AuthKey.p8.txt,
//     and the SSH key names id_rsa, id_ed25519, id_ecdsa, id_dsa) and by
//     content (a PEM private key, also inside a JSON string with escaped
//     line ends, a PuTTY key, a JKS or JCEKS keystore, a PKCS#12 file);
//     credential files (.netrc, _netrc, .git-credentials, .npmrc, .pypirc);
//     .env files; key.properties, every *.properties file outside `ios` and
//     `macos`, and whatever the Gradle build loads for its signing
//     (signing_files_loaded: the values file and the keystore it names,
//     applied scripts with signing settings) wherever it lies and whatever
//     its name;
//   - backup copies (*.bak, *~, *.orig) of every name left out.
// Patterns name the files found here, letter for letter, so that the archive
// tool leaves out the same files on Linux and on Windows (whose file system
// ignores case where the tool's patterns do not). Runs on the caller's
// thread; reads the project's files, never writes.
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

struct LeftOutFile {
  std::string path;    // relative to the project, "/" separators; a folder ends in "/"
  std::string reason;  // why, as the build log says it
};

struct UploadSelection {
  std::vector<std::string> exclusions;  // the archive tool's --exclude patterns
  std::vector<LeftOutFile> named;       // what the log names (not the caches), in path order
  // The pubspecs nested too deeply to read, relative with "/", in path order.
  std::vector<std::string> too_deep_pubspecs;
};

UploadSelection select_upload(const std::filesystem::path& project);

}  // namespace ks
