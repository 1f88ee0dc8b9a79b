// Keystore inspection against keystores made here by the real JDK keytool:
// the reply must agree with what keytool itself prints, every failure must
// give its message, and no password may show on a process's command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "keytool_fixture.h"
#include "process/tool_command.h"
#include "signing/keystore_info.h"
#include "support/proc_files.h"
#include "support/scoped_env.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::keytool;
using test::make_key;
using test::read_proc_file;

// Both make_key and the independent keytool readings use this value. The command-line test also
// searches for it as plain text, so it must not be a string that a keytool call would contain for
// another reason.
constexpr const char* kPassword = "s3cret-Pa55";

// What keytool -list -v prints for the alias: each "LABEL: value" line's
// value by its label, the first of each label.
std::map<std::string, std::string> verbose_values(const fs::path& store, std::string_view alias) {
  // The keytool helper forces English output, which is what lets the tests look values up under
  // labels such as "Owner" and "Valid from".
  std::istringstream listing(keytool("-list -v -keystore " + shell_quote(store.string()) + " -storepass " +
                                     shell_quote(kPassword) + " -alias " + shell_quote(alias))
                                 .output);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(listing, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    // The first colon followed by a space ends the label. In "SHA1: AB:CD" the colons inside the
    // value have no space after them, and "Valid from: A until: B" gives the value "A until: B",
    // later " until: " included.
    const std::size_t colon = line.find(": ");
    if (start == std::string::npos || colon == std::string::npos || colon < start) continue;
    // emplace leaves an existing entry alone, which is how the first value of a repeated label
    // wins.
    values.emplace(line.substr(start, colon - start), line.substr(colon + 2));
  }
  return values;
}

std::string md5_of_exported_certificate(const test::ScratchProject& dir, const fs::path& store,
                                        std::string_view alias) {
  const fs::path cert = dir.root() / "exported.cer";
  // Without -rfc, keytool exports the certificate in binary DER form, the bytes a certificate
  // fingerprint is taken over. This gives an MD5 that does not depend on the listing's text.
  keytool("-exportcert -keystore " + shell_quote(store.string()) + " -storepass " + shell_quote(kPassword) +
          " -alias " + shell_quote(alias) + " -file " + shell_quote(cert.string()));
  // md5sum prints 32 hex digits and then the path, so the cut keeps the digest alone, in lower
  // case and without colons.
  return test::shell("md5sum " + shell_quote(cert.string())).output.substr(0, 32);
}

// Adds the certificate of `from_alias` in `from` to `store` as a trusted entry.
void import_trusted_certificate(const fs::path& store, std::string_view alias, const fs::path& from,
                                std::string_view from_alias) {
  const fs::path cert = store.parent_path() / "trusted.cer";
  keytool("-exportcert -keystore " + shell_quote(from.string()) + " -storepass " + shell_quote(kPassword) + " -alias " +
          shell_quote(from_alias) + " -file " + shell_quote(cert.string()));
  // -noprompt accepts the certificate without asking, as nobody is there to answer. keytool
  // creates the store when it does not exist yet, which the test with only trusted certificates
  // relies on.
  const auto imported =
      keytool("-importcert -noprompt -keystore " + shell_quote(store.string()) + " -storepass " +
              shell_quote(kPassword) + " -alias " + shell_quote(alias) + " -file " + shell_quote(cert.string()));
  // A failed ASSERT returns from this helper only, and the calling test carries on with the
  // failure recorded.
  ASSERT_EQ(imported.status, 0) << imported.output;
}

class KeystoreInspection : public testing::Test {
 protected:
  test::ScratchProject dir;
};

// The private-key aliases as keytool's plain listing prints them.
std::vector<std::string> listed_private_keys(const fs::path& store) {
  // A line reads "alias, date, PrivateKeyEntry,". The date may hold commas of its own, so only the
  // first field is taken.
  const auto listing = test::shell("keytool -list -keystore " + shell_quote(store.string()) + " -storepass " +
                                   shell_quote(kPassword) + " | grep ', PrivateKeyEntry' | cut -d, -f1");
  std::vector<std::string> aliases;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) aliases.push_back(line);
  return aliases;
}

TEST_F(KeystoreInspection, AgreesWithWhatKeytoolPrints) {
  for (const std::string type : {"PKCS12", "JKS"}) {
    SCOPED_TRACE(type);
    const fs::path store = dir.root() / ("several." + type);
    make_key(store, "first", kPassword, type, "CN=Shop, OU=Mobile, O=Example, C=CN");
    make_key(store, "Second", kPassword, type);
    // The third entry reuses the first key's certificate but has no private key. It must stay out
    // of the alias list, which is why the count below is 2 and not 3.
    import_trusted_certificate(store, "root", store, "first");

    const auto info = keystore_info(store.string(), kPassword, "");
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->storeFile, store.string());
    EXPECT_EQ(info->aliases, listed_private_keys(store));
    EXPECT_EQ(info->aliases.size(), 2u);
    const std::string first = info->aliases.front();
    EXPECT_EQ(info->alias, first);
    const auto printed = verbose_values(store, first);
    EXPECT_EQ(info->sha1, printed.at("SHA1"));
    EXPECT_EQ(info->sha256, printed.at("SHA256"));
    EXPECT_EQ(info->md5Plain, md5_of_exported_certificate(dir, store, first));
    // An MD5 has 16 bytes: 32 hex digits and 15 separators make 47 characters.
    EXPECT_EQ(info->md5.size(), 47u);
    EXPECT_EQ(info->owner, printed.at("Owner"));
    // keytool prints both dates on one line, so the two fields are joined again with its own
    // separator before comparing.
    EXPECT_EQ(info->validFrom + " until: " + info->validUntil, printed.at("Valid from"));

    // keytool keeps aliases in lower case and finds them in any case.
    const auto second = keystore_info(store.string(), kPassword, "  Second ");
    ASSERT_TRUE(second) << second.error();
    // The reply gives back the requested name with the blanks trimmed and its case kept, not the
    // lower-case form that keytool stores.
    EXPECT_EQ(second->alias, "Second");
    EXPECT_EQ(second->sha256, verbose_values(store, "second").at("SHA256"));
    EXPECT_EQ(second->md5Plain, md5_of_exported_certificate(dir, store, "second"));
    EXPECT_EQ(second->owner, "CN=Test, O=Fixture");
    // The two keys must differ, or a lookup that ignored the alias and took the first key would
    // pass the checks above.
    EXPECT_NE(second->sha256, info->sha256);
  }
}

TEST_F(KeystoreInspection, ReadsJksWithANonAsciiPassword) {
  const std::string password = "密码密码密码";
  const fs::path store = dir.root() / "old.jks";
  make_key(store, "upload", password, "JKS");
  // An alias of blanks counts as no alias, so the store's one private key is chosen.
  const auto info = keystore_info(store.string(), password, "   ");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->alias, "upload");
  EXPECT_EQ(info->aliases, std::vector<std::string>{"upload"});
  // A SHA-1 has 20 bytes: 40 hex digits and 19 separators make 59 characters.
  EXPECT_EQ(info->sha1.size(), 59u);
}

TEST_F(KeystoreInspection, EachFailureGivesItsMessage) {
  const fs::path p12 = dir.root() / "a.p12";
  const fs::path jks = dir.root() / "a.jks";
  make_key(p12, "upload", kPassword);
  make_key(jks, "upload", kPassword, "JKS");
  // A JKS file with a flipped byte fails its integrity check; a cut PKCS12
  // file and random bytes are not keystores at all.
  std::string bytes = test::read_bytes(jks);
  // A JKS file ends with a 20-byte digest, so the fifth byte from the end lies inside it. The
  // entries stay readable and only the check fails, which the table below expects to be reported
  // like a wrong password.
  bytes[bytes.size() - 5] ^= 0x5A;
  std::ofstream(dir.root() / "damaged.jks", std::ios::binary) << bytes;
  std::ofstream(dir.root() / "cut.p12", std::ios::binary) << test::read_bytes(p12).substr(0, 1000);
  std::ofstream(dir.root() / "junk.p12", std::ios::binary) << std::string(3000, '\x17');
  fs::create_directory(dir.root() / "folder.jks");

  struct Case {
    fs::path store;
    std::string password, alias, message;
  };
  // This is only the start of the message. The cases that use it append keytool's own error line,
  // so they also depend on the wording of the JDK's exceptions.
  const std::string kNotAKeystore =
      "文件不是可以识别的 JKS / PKCS12 签名文件（可能已损坏、不完整或选错了文件），请选择正确的签名文件。详情：";
  // An alias matters only once the store has opened: the JKS case with a valid alias still reports
  // the password. A folder gets the same message as a missing file.
  const std::vector<Case> cases{
      {p12, "wrong-password", "", "密钥库密码错误"},
      {jks, "wrong-password", "upload", "密钥库密码错误"},
      {p12, kPassword, "nobody", "别名不存在"},
      {dir.root() / "damaged.jks", kPassword, "", "密钥库密码错误"},
      {dir.root() / "cut.p12", kPassword, "", kNotAKeystore + "keytool error: java.io.EOFException"},
      {dir.root() / "junk.p12", kPassword, "",
       kNotAKeystore +
           "keytool error: java.security.KeyStoreException: Unrecognized keystore format. Please load it with a "
           "specified type"},
      {dir.root() / "folder.jks", kPassword, "", "签名文件不存在: " + (dir.root() / "folder.jks").string()},
      {dir.root() / "missing.jks", kPassword, "", "签名文件不存在: " + (dir.root() / "missing.jks").string()},
  };
  for (const Case& c : cases) {
    const auto info = keystore_info(c.store.string(), c.password, c.alias);
    ASSERT_FALSE(info) << c.store;
    EXPECT_EQ(info.error(), c.message) << c.store << " alias " << c.alias;
  }
}

TEST_F(KeystoreInspection, TrustedCertificatesAreNoPrivateKeys) {
  const fs::path keys = dir.root() / "keys.p12";
  const fs::path trusted = dir.root() / "trusted.p12";
  make_key(keys, "ca", kPassword);
  import_trusted_certificate(trusted, "root", keys, "ca");

  const auto no_alias = keystore_info(trusted.string(), kPassword, "");
  ASSERT_FALSE(no_alias);
  EXPECT_EQ(no_alias.error(), "签名文件中没有私钥条目");
  // Naming an alias that is absent gives the alias message even though the store has no private
  // key at all. The message about missing private keys is for a request without an alias.
  const auto unknown = keystore_info(trusted.string(), kPassword, "upload");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "别名不存在");
  const auto named = keystore_info(trusted.string(), kPassword, "root");
  ASSERT_TRUE(named) << named.error();
  // A trusted entry asked for by name is still described, while the list of private-key aliases
  // stays empty.
  EXPECT_TRUE(named->aliases.empty());
  EXPECT_EQ(named->sha256, verbose_values(trusted, "root").at("SHA256"));
}

TEST_F(KeystoreInspection, Pkcs12OpensWithPrintableAsciiPasswordsOnly) {
  // The leading space is part of the password: unlike an alias, a password must not be trimmed.
  // Space and tilde are the two ends of the printable ASCII range.
  const std::string printable = " Pa55 word~!";
  const fs::path spaced = dir.root() / "spaced.p12";
  make_key(spaced, "upload", printable);
  const auto opened = keystore_info(spaced.string(), printable, "");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->alias, "upload");

  // A PKCS12 file made elsewhere with a Chinese password: keytool cannot
  // open it with that password and would call it wrong.
  const std::string chinese = "密码密码密码";
  const std::string key = (dir.root() / "key.pem").string();
  const std::string cert = (dir.root() / "cert.pem").string();
  const fs::path foreign = dir.root() / "foreign.p12";
  // -nodes leaves the key unencrypted so that the export needs no second password, and the &&
  // makes the status below cover both openssl runs.
  const auto made = test::shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=foreign -days 30 -keyout " +
                                shell_quote(key) + " -out " + shell_quote(cert) + " && openssl pkcs12 -export -name " +
                                "upload -inkey " + shell_quote(key) + " -in " + shell_quote(cert) + " -out " +
                                shell_quote(foreign.string()) + " -passout " + shell_quote("pass:" + chinese));
  ASSERT_EQ(made.status, 0) << made.output;

  const std::string message = "PKCS12 格式的签名文件，密码只能包含英文字母、数字、英文标点和空格（JKS 格式不限）";
  // Only the first pair holds the store's real password. The other two are wrong as well, yet they
  // must get the message about characters and not the one about a wrong password.
  for (const auto& [store, password] : std::vector<std::pair<fs::path, std::string>>{
           {foreign, chinese}, {spaced, "密码 Pa55 word"}, {spaced, "tab\tword"}}) {
    const auto refused = keystore_info(store.string(), password, "");
    ASSERT_FALSE(refused) << store << " " << password;
    EXPECT_EQ(refused.error(), message) << store << " " << password;
  }
}

// The parent's id from /proc/<pid>/stat ("pid (name) state ppid ...").
long parent_of(const fs::path& process) {
  const std::string stat = read_proc_file(process / "stat");
  // The name may itself contain spaces and parentheses, so the fields are counted from the last
  // ')'. In "42 (a) b) S 7" that leaves "S 7", state and parent.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long parent = -1;
  fields >> state >> parent;
  return parent;
}

// The command lines of this test's own child processes.
std::set<std::string> child_command_lines() {
  std::set<std::string> lines;
  std::error_code ec;
  // Processes come and go during the walk. The error_code forms end the loop on a failure where
  // the others would throw inside the watcher thread.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    // Only direct children count, so a keytool started through an intermediate shell would not be
    // seen here.
    if (parent_of(it->path()) != ::getpid()) continue;
    const std::string line = read_proc_file(it->path() / "cmdline");
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

TEST_F(KeystoreInspection, NoPasswordOnAnyCommandLine) {
  const fs::path store = dir.root() / "watched.p12";
  // make_key puts the password on a command line itself, so it has to finish before the watcher
  // starts.
  make_key(store, "upload", kPassword);
  std::atomic<bool> done = false;
  std::set<std::string> seen;
  std::thread watcher([&] {
    while (!done) seen.merge(child_command_lines());
  });
  const auto info = keystore_info(store.string(), kPassword, "");
  // The watcher is stopped and joined before the first ASSERT, because returning with a joinable
  // thread would end the whole program. The join also makes it valid to read the set it filled.
  done = true;
  watcher.join();
  ASSERT_TRUE(info) << info.error();
  // A child caught between its start and its exec still shows this test's
  // own command line; the keytool runs are those naming the option.
  std::size_t keytool_runs = 0;
  for (const std::string& line : seen) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    if (line.find("-storepass") == std::string::npos) continue;
    ++keytool_runs;
    EXPECT_NE(line.find("-storepass:env"), std::string::npos) << line;
  }
  // Without this check the test would pass when the watcher had caught no keytool run at all.
  EXPECT_GT(keytool_runs, 0u) << "no keytool process was seen while it ran";
}

TEST(ProjectKeystoreInfo, ReadsTheKeystoreKeyPropertiesNames) {
  test::ScratchProject project;
  project.write("android/app/build.gradle", "android {}\n");
  const auto none = project_keystore_info(project.root());
  ASSERT_TRUE(none) << none.error();
  // A project without key.properties is not an error: the call succeeds and holds an empty
  // optional.
  EXPECT_FALSE(none->has_value());

  project.write("android/key.properties", "storePassword=" + std::string(kPassword) + "\nkeyAlias=upload\n");
  const auto no_store = project_keystore_info(project.root());
  ASSERT_FALSE(no_store);
  // With no storeFile entry an empty name is joined to the app folder, hence the path ending in a
  // slash.
  EXPECT_EQ(no_store.error(), "签名文件不存在: " + (project.root() / "android/app/").string());

  make_key(project.root() / "android/app/upload.p12", "upload", kPassword);
  project.write("android/key.properties",
                "storePassword=" + std::string(kPassword) + "\nkeyAlias=upload\nstoreFile=upload.p12\n");
  const auto found = project_keystore_info(project.root());
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  // A relative storeFile is resolved against android/app, not against the folder that holds
  // key.properties.
  EXPECT_EQ((*found)->storeFile, (project.root() / "android/app/upload.p12").string());
  EXPECT_EQ((*found)->alias, "upload");
}

}  // namespace
}  // namespace ks
