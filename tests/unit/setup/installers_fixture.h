#pragma once
// What the installer tests share: the mirror's JDK folder listing, the
// vendor API's asset list and Flutter's release index as those services
// write them, each under this system's download names, and the fixtures of
// the JDK, Flutter and Android SDK installs.
#include <optional>
#include <string>

#include "install_fixture.h"
#include "platform/user_environment.h"
#include "setup/download_sources.h"
#include "setup/installers.h"
#include "util/json.h"

namespace ks::test {

// The other system's name in download paths, for entries that must not match.
inline std::string other_download_os() { return kHostDownloadNames.os == "windows" ? "linux" : "windows"; }

// The mirror's JDK 17 folder and one archive in it, as this system's names.
inline std::string jdk_listing_folder() { return "Adoptium/17/jdk/x64/" + std::string(kHostDownloadNames.os) + "/"; }
inline std::string jdk_archive(const std::string& version) {
  return "OpenJDK17U-jdk_x64_" + std::string(kHostDownloadNames.os) + "_hotspot_" + version + "." +
         std::string(kHostDownloadNames.jdk_archive_extension);
}

// One row of the mirror's folder listing, as its index page writes it.
inline std::string listing_row(const std::string& name, const char* size, const char* date) {
  return "<tr><td class=\"link\"><a href=\"" + name + "\" title=\"" + name + "\">" + name +
         "</a></td><td class=\"size\">" + size + "</td><td class=\"date\">" + date + "</td></tr>\n";
}

// The mirror's listing of the JDK 17 folder: archives in text order, each
// with its digest file except the newest respin, which is still syncing.
inline std::string jdk_listing() {
  std::string rows;
  rows += listing_row(jdk_archive("17.0.12_7"), "180.1 MiB", "2024-07-18 03:14");
  rows += listing_row(jdk_archive("17.0.12_7") + ".json", "1.2 KiB", "2024-07-18 03:14");
  rows += listing_row(jdk_archive("17.0.12_7") + ".sha256.txt", "116 B", "2024-07-18 03:14");
  rows += listing_row(jdk_archive("17.0.12_7") + ".sig", "310 B", "2024-07-18 03:14");
  rows += listing_row(jdk_archive("17.0.20.1_1"), "181.4 MiB", "2026-07-30 02:01");
  rows += listing_row(jdk_archive("17.0.20.1_1") + ".json", "1.2 KiB", "2026-07-30 02:01");
  rows += listing_row(jdk_archive("17.0.9_9"), "179.6 MiB", "2023-10-19 01:52");
  rows += listing_row(jdk_archive("17.0.9_9") + ".sha256.txt", "115 B", "2023-10-19 01:52");
  const std::string title = "Index of /" + jdk_listing_folder();
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body><h1>" +
         title +
         "</h1>\n<table id=\"list\"><thead><tr>"
         "<th style=\"width:55%\"><a href=\"?C=N&amp;O=A\">File Name</a></th><th style=\"width:20%\">"
         "<a href=\"?C=S&amp;O=A\">File Size</a></th><th style=\"width:25%\"><a href=\"?C=M&amp;O=A\">Date</a>"
         "</th></tr></thead>\n<tbody>\n<tr><td class=\"link\"><a href=\"../\">Parent directory/</a></td>"
         "<td class=\"size\">-</td><td class=\"date\">-</td></tr>\n" +
         rows + "</tbody></table></body></html>\n";
}

// The vendor API's asset list for the latest JDK 17 (its shape, trimmed to
// a few members), naming `checksum` for this system's x64 JDK and other
// digests for the other packages it lists beside it.
inline Json vendor_assets(const std::string& checksum) {
  const auto asset = [](const char* image_type, const std::string& os, const std::string& sum) {
    const std::string name = std::string("OpenJDK17U-") + image_type + "_x64_" + os + "_hotspot_17.0.13_11." +
                             std::string(host_download_names(os).jdk_archive_extension);
    const std::string link =
        "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.13%2B11/" + name;
    return Json{{"binary",
                 {{"architecture", "x64"},
                  {"heap_size", "normal"},
                  {"image_type", image_type},
                  {"jvm_impl", "hotspot"},
                  {"os", os},
                  {"package",
                   {{"checksum", sum},
                    {"checksum_link", link + ".sha256.txt"},
                    {"download_count", 1234},
                    {"link", link},
                    {"metadata_link", link + ".json"},
                    {"name", name},
                    {"signature_link", link + ".sig"},
                    {"size", 187654321}}},
                  {"project", "jdk"},
                  {"scm_ref", "jdk-17.0.13+11_adopt"},
                  {"updated_at", "2024-10-16T12:34:56Z"}}},
                {"release_link", "https://github.com/adoptium/temurin17-binaries/releases/tag/jdk-17.0.13%2B11"},
                {"release_name", "jdk-17.0.13+11"},
                {"vendor", "eclipse"},
                {"version",
                 {{"build", 11},
                  {"major", 17},
                  {"minor", 0},
                  {"security", 13},
                  {"openjdk_version", "17.0.13+11"},
                  {"semver", "17.0.13+11"}}}};
  };
  const std::string os(kHostDownloadNames.os);
  return Json::array({asset("jre", os, std::string(64, '1')), asset("jdk", other_download_os(), std::string(64, '2')),
                      asset("jdk", os, checksum)});
}

// One entry of Flutter's release index, with the members it publishes.
inline Json release(const char* hash, const char* channel, const char* arch, Json archive, Json version = "3.24.0",
                    std::string sha256 = std::string(64, 'e')) {
  return {{"hash", hash},
          {"channel", channel},
          {"version", std::move(version)},
          {"dart_sdk_version", "3.5.0"},
          {"dart_sdk_arch", arch},
          {"release_date", "2024-08-06T19:21:36.347467Z"},
          {"archive", std::move(archive)},
          {"sha256", std::move(sha256)}};
}

// Flutter's release index with these releases, newest first, and `stable`
// as the stable channel's current commit.
inline Json flutter_index(const char* stable, Json releases) {
  return {{"base_url", "https://storage.googleapis.com/flutter_infra_release/releases"},
          {"current_release",
           {{"beta", "b0d5a6a1f3a1ae4ea52ee4c2eb8e1fdb5d2fd9e4"}, {"dev", "d1e2b3d6e1d1ae4e"}, {"stable", stable}}},
          {"releases", std::move(releases)}};
}

// This system's release index in the mirror (releases_linux.json).
inline std::string flutter_index_file() {
  return "flutter_infra_release/releases/releases_" + std::string(kHostDownloadNames.os) + ".json";
}

// The stable 3.24.0 archive as the index names it: a zip for Windows, an
// xz tarball for Linux.
inline std::string flutter_archive() {
  const std::string os(kHostDownloadNames.os);
  return "stable/" + os + "/flutter_" + os + "_3.24.0-stable." + (os == "windows" ? "zip" : "tar.xz");
}

class Installers : public InstallFixture {
 protected:
  InstallResult install(const std::string& id) {
    auto task = context();
    return setup_install_item(task, id);
  }
  static std::string user_variable(std::string_view name) {
    return platform::user_env_get(name).value().value_or("<unset>");
  }
  bool requested(const std::string& path) const {
    const auto paths = mirror_->requested_paths();
    return std::ranges::find(paths, path) != paths.end();
  }
  // The mirror's JDK folder: its listing, and the digest file of the newest
  // version there that has one.
  void serve_jdk_listing(const std::string& published_digest) {
    SetupHome::write(mirror_root() / jdk_listing_folder() / "index.html", jdk_listing());
    SetupHome::write(mirror_root() / jdk_listing_folder() / (jdk_archive("17.0.12_7") + ".sha256.txt"),
                     published_digest + "\n");
  }
  // The listing, and the archive of that version packed from trees()/jdk,
  // published with its own digest: a JDK's layout (its programs, `release`
  // and lib/modules), or only the file `top`.
  void serve_jdk(const std::string& top = "") {
    if (top.empty()) {
      write_jdk(trees() / "jdk" / "jdk-17.0.12+7");
    } else {
      SetupHome::write(trees() / "jdk" / top, "#!/bin/sh\n", true);
    }
    const std::string archive = jdk_listing_folder() + jdk_archive("17.0.12_7");
    pack("jdk", archive);
    serve_jdk_listing(mirror_digest(archive) + "  " + jdk_archive("17.0.12_7"));
  }
  // What a JDK archive unpacks into `folder`.
  static void write_jdk(const std::filesystem::path& folder) {
    for (const char* program : {"java.exe", "javac.exe", "keytool.exe"}) {
      SetupHome::write(folder / "bin" / platform::executable_name(program), "#!/bin/sh\n", true);
    }
    SetupHome::write(folder / "release", "IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"17.0.12\"\n");
    SetupHome::write(folder / "lib" / "modules", "modules");
  }
  // The vendor's latest JDK behind its API's redirect: `file` of the mirror,
  // and the asset list naming `checksum` (nothing: the file's own digest).
  void serve_vendor_jdk(const std::string& file, const std::optional<std::string>& checksum) {
    mirror_->redirect(vendor_binary(), "/" + file);
    SetupHome::write(mirror_root() / "v3" / "assets" / "latest" / "17" / "hotspot",
                     vendor_assets(checksum.value_or(mirror_digest(file))).dump());
  }
  static std::string vendor_binary() {
    return "/v3/binary/latest/17/ga/" + std::string(kHostDownloadNames.os) + "/x64/jdk/hotspot/normal/eclipse";
  }
  std::filesystem::path installed_jdk() const { return home_.local() / "Programs" / "Java" / "jdk-17.0.12+7"; }
};

class FlutterInstall : public Installers {
 protected:
  // The release index naming the stable archive, published with `sha256`.
  void serve_flutter_index(const std::string& sha256 = "") {
    Json index = flutter_index("s1", {release("s1", "stable", "arm64", "stable/linux/arm.tar.xz"),
                                      release("s1", "stable", "x64", flutter_archive(), "3.24.0", sha256)});
    SetupHome::write(mirror_root() / flutter_index_file(), index.dump());
  }
  // The index and the archive, packed from a tree whose bin/flutter is the recorder.
  void serve_flutter(const std::string& sha256 = "") {
    tree_script(std::filesystem::path("flutter") / "flutter" / "bin" / "flutter", "recorder");
    pack("flutter", "flutter_infra_release/releases/" + flutter_archive());
    serve_flutter_index(sha256);
  }
  std::filesystem::path target() const { return home_.path() / "development" / "flutter"; }
};

class AndroidInstall : public Installers {
 protected:
  void SetUp() override {
    Installers::SetUp();
    fake_jdk(jdk());
  }
  // The command-line tools archive, packed from a tree whose sdkmanager is
  // the stand-in, with its own digest in place of the published one.
  void serve_tools_archive() {
    tree_script(std::filesystem::path("android") / "cmdline-tools" / "bin" / "sdkmanager", "sdkmanager");
    pack("android", tools_archive());
    home_.env().set("KS_ANDROID_TOOLS_SHA1", mirror_digest(tools_archive(), DigestKind::sha1));
  }
  static std::string tools_archive() {
    return "android/repository/" + std::string(kHostDownloadNames.android_tools_archive);
  }
  std::filesystem::path jdk() const { return home_.path() / "jdk"; }
  std::filesystem::path sdk() const { return home_.local() / "Android" / "Sdk"; }
};

}  // namespace ks::test
