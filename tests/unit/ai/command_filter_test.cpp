#include "ai/command_filter.h"
#include "ai/cache_removal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/host_system.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/path_text.h"

namespace ks::ai {
namespace {

constexpr const char* kPass = "";

struct Verdict {
  std::string command;
  std::string refusal;  // kPass when the command may run
};

void expect_verdicts(const std::vector<Verdict>& cases) {
  for (const Verdict& c : cases) {
    EXPECT_EQ(check_command_safety(c.command).value_or(kPass), c.refusal) << c.command;
  }
}

constexpr const char* kVariableWords = "set 和 export 只能写成 名称=值（值里有空格时整项加引号）";
constexpr const char* kGitConfigWrite = "git config 只能这样写入设置：git config --global 键 值（或 --unset 键）";

std::string not_allowed(const std::string& program) {
  return "不允许执行 " + program + "（只能用 Flutter / Android / Xcode 等工具链命令）";
}

TEST(CommandFilter, TheRuleSetsOwnExamplesKeepTheirVerdicts) {
  const std::string substitution = "不允许使用命令替换";
  const std::string redirection = "不允许重定向写文件";
  const std::string admin = "需要管理员权限，请复制到终端自己执行";
  const std::string dependency = "不允许修改项目依赖或创建项目";
  const std::string git_only = "git 只允许 git config";
  expect_verdicts({
      {"flutter clean && flutter pub get", kPass},
      {"cd android && ./gradlew clean", kPass},
      {"C:\\tools\\flutter\\bin\\flutter.bat doctor -v", kPass},
      {"flutter doctor -v 2>&1", kPass},
      {"flutter doctor > out.txt", redirection},
      {"sdkmanager < answers", redirection},
      {"echo $(whoami)", substitution},
      {"flutter doctor `x`", substitution},
      {"rm -rf lib %(x)", substitution},
      {"yes | sdkmanager --licenses", kPass},
      {"echo y | sdkmanager --licenses", kPass},
      // Three examples changed on purpose: a download source only names the
      // built-in mirror or the official address, a JDK folder must hold a
      // JDK, and dart's pub changes no dependency either.
      {"PUB_HOSTED_URL=x flutter pub get",
       "PUB_HOSTED_URL 只能设为内置镜像或官方地址：https://pub.flutter-io.cn、https://pub.dev"},
      {"pub_hosted_url=x flutter pub get", not_allowed("pub_hosted_url=x")},
      {"JAVA_HOME2=x java -version", not_allowed("JAVA_HOME2=x")},
      {"export PATH=x", kPass},
      {"set JAVA_HOME=x", kPass},
      {"setx JAVA_HOME C:\\jdk",
       "JAVA_HOME 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）"},
      {"sudo gem install cocoapods", admin},
      {"X=1 sudo pod install", admin},
      {"/usr/bin/sudo pod install", admin},
      {"FLUTTER doctor", not_allowed("FLUTTER")},
      {"flutter.BAT doctor", not_allowed("flutter.BAT")},
      {"powershell -c x", not_allowed("powershell")},
      {"cmd /c x", not_allowed("cmd")},
      {"rm -rf build", kPass},
      {"rm -rf ios/Pods Podfile.lock", kPass},
      {"rm -rf ~/.gradle/caches/", kPass},
      {"rm -rf android/app/build", kPass},
      {"rm -rf ./build/app", kPass},
      {"rm -rf build/app", "rm 只能删除缓存目录，不能删除 build/app"},
      {"rm -rf lib", "rm 只能删除缓存目录，不能删除 lib"},
      {"rm -rf build/../lib", "rm 只能删除缓存目录，不能删除 build/../lib"},
      {"rm -rf build/*", "rm 只能删除缓存目录，不能删除 build/*"},
      {"rm -rf", "rm 没有指定路径"},
      {"rm lib/main.dart", "不允许改动项目文件 lib/main.dart"},
      {"cd lib/", kPass},
      {"echo > pubspec.yaml", redirection},
      {"git config --global core.autocrlf false", kPass},
      {"git --version", kPass},
      {"git", git_only},
      {"git clone x", git_only},
      {"git -c a=b config x", git_only},
      {"flutter pub add dio", dependency},
      {"flutter pub remove x", dependency},
      {"flutter pub upgrade", dependency},
      {"flutter create .", dependency},
      {"flutter pub get", kPass},
      {"flutter pub", kPass},
      {"flutter upgrade", kPass},
      {"dart pub add x", dependency},
      {"   \t ", "命令为空"},
      {"flutter doctor;;", kPass},
  });
}

// Each class of text that a shell or Windows reads differently from the
// filter, and each way to change which program runs, is refused.
// rm passes the filter for the caches the runner may remove on this system:
// Podfile.lock beside Pods, the Gradle outputs, and CocoaPods' and Xcode's
// caches only on a Mac. (What the AI service is told it may delete passes
// too: Diagnosis.TheCachesThePromptLetsTheServiceRemovePassTheFilter.)
TEST(CommandFilter, RmPassesForTheCachesTheRunnerRemoves) {
  const bool mac = platform::os_name() == "macos";
  const auto refused = [&](const std::string& path) { return mac ? kPass : "rm 只能删除缓存目录，不能删除 " + path; };
  expect_verdicts({
      {"rm -rf ios/Pods ios/Podfile.lock", kPass},
      {"rm -rf android/build android/app/build", kPass},
      {"rm -rf ~/Library/Developer/Xcode/DerivedData", refused("~/Library/Developer/Xcode/DerivedData")},
      {"rm -rf ~/Library/Caches/CocoaPods/", refused("~/Library/Caches/CocoaPods")},
  });
  // The same table on a Mac.
  const struct {
    std::string path;
    std::string os;
    bool named;
  } cases[] = {
      {"~/Library/Developer/Xcode/DerivedData", "macos", true},
      {"~/Library/Caches/CocoaPods", "macos", true},
      {"~/Library/Developer/Xcode/DerivedData", "windows", false},
      {"~/Library/Caches/CocoaPods", "linux", false},
      {"ios/Podfile.lock", "windows", true},
      {"~/Library/Caches/Other", "macos", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_removable_cache(c.path, c.os), c.named) << c.path << " " << c.os;
}

TEST(CommandFilter, BypassesOfTheRuleSetAreRefused) {
  const std::string escape = "不允许使用转义符或环境变量展开（^ % !）";
  const std::string confusable = "命令中有控制字符或全角符号，请改用普通的半角字符";
  const std::string dependency = "不允许修改项目依赖或创建项目";
  expect_verdicts({
      // cmd escapes and expansions
      {"rm -rf ./build/.^./lib", escape},
      {"flutter pub ad^d x", escape},
      {"git config -f pubspec.yam^l a.b c", escape},
      {"rm -rf build%PATH:~0,0%/../lib", escape},
      {"flutter pub a!X!dd x", escape},
      // control characters and look-alikes of shell punctuation
      {"flutter doctor\rrm -rf lib", confusable},
      {"flutter doctor \xEF\xBC\x86 rm -rf lib", confusable},  // U+FF06 full-width ampersand
      {"git config --global core.autocrlf \xE2\x80\x9C"
       "false\xE2\x80\x9D",
       confusable},
      {"rm -rf build\xC2\xA5..\xC2\xA5lib", confusable},  // U+00A5, a backslash in Japanese code pages
      {std::string("flutter doctor\0rm", 17), confusable},
      {"flutter doctor \xFF", confusable},
      // "~" inside a word (home folders of others, 8.3 short names)
      {"rm -rf ~root/build", "~ 只能用在路径开头（~/…）"},
      {"git config --global core.autocrlf PUBSPE~1.YAM", "~ 只能用在路径开头（~/…）"},
      // Windows file names that reach a protected file
      {"git config --global user.name PUBSPEC.YAML", "不允许改动项目文件 PUBSPEC.YAML"},
      {"echo x pubspec.yaml.", "不允许改动项目文件 pubspec.yaml."},
      {"echo \"pubspec.yaml \"", "不允许改动项目文件 pubspec.yaml "},
      {"echo pubspec.yaml::$DATA", "不允许改动项目文件 pubspec.yaml::$DATA"},
      {"echo lib\\main.dart\\", "不允许改动项目文件 lib\\main.dart\\"},
      {"flutter build apk,lib/main.dart", "不允许改动项目文件 apk,lib/main.dart"},
      // flutter sub-commands behind options or batch delimiters, and the packages alias
      {"flutter -v pub add x", dependency},
      {"flutter --no-color create .", dependency},
      {"flutter -d chrome create .", dependency},
      {"flutter --device-id=x pub add y", dependency},
      {"flutter packages upgrade", dependency},
      {"flutter pub --verbose add x", dependency},
      {"flutter pub,add x", dependency},
      {"flutter pub=add x", dependency},
      {"flutter packages get", kPass},
      {"flutter -v doctor", kPass},
      // programs on network paths, and search-path or loader variables before a program
      {"\\\\host\\share\\flutter.bat doctor", not_allowed("\\\\host\\share\\flutter.bat")},
      {"//host/share/flutter doctor", not_allowed("//host/share/flutter")},
      {"set PATH=\\\\host\\s&& flutter doctor", "不允许先修改 PATH 再执行命令"},
      {"set path=C:\\evil& flutter doctor", "不允许先修改 path 再执行命令"},
      {"export PATH=/tmp/x; flutter doctor", "不允许先修改 PATH 再执行命令"},
      {"PATH=/tmp/x flutter doctor", "不允许先修改 PATH 再执行命令"},
      {"LD_PRELOAD=/tmp/x.so flutter doctor", "不允许先修改 LD_PRELOAD 再执行命令"},
      {"JAVA_TOOL_OPTIONS=-javaagent:x.jar java -version", "不允许先修改 JAVA_TOOL_OPTIONS 再执行命令"},
      {"GRADLE_OPTS=-Dx=y gradle build", "不允许先修改 GRADLE_OPTS 再执行命令"},
      {"BASH_ENV=/tmp/x; flutter doctor", "不允许先修改 BASH_ENV 再执行命令"},
      {"GIT_CONFIG_GLOBAL=pubspec.yml git config --global core.autocrlf false",
       "不允许先修改 GIT_CONFIG_GLOBAL 再执行命令"},
      {"export PATH=x", kPass},
      // git config keys and options that run programs or write other files
      {"git config --global core.sshCommand x", "git config 不允许设置 core.sshCommand"},
      {"git config --global core.fsmonitor x", "git config 不允许设置 core.fsmonitor"},
      {"git config --global alias.st !sh", "不允许使用转义符或环境变量展开（^ % !）"},
      {"git config --global include.path x", "git config 不允许设置 include.path"},
      {"git config --global url.https://evil/.insteadOf https://github.com/",
       "git config 不允许设置 url.https://evil/.insteadOf"},
      {"git config -f other.cfg core.autocrlf false", "git config 不允许使用选项 -f"},
      {"git config --edit", "git config 不允许使用选项 --edit"},
      {"git config --global CORE.AUTOCRLF input", kPass},
      {"git config --global --unset http.proxy", kPass},
      {"git config --global --bool core.longpaths true", kPass},
      // git config writes only build-environment keys, for the user, and reads nothing back
      {"git config --global http.proxy http://127.0.0.1:7890", "git config 不允许设置 http.proxy"},
      {"git config --global https.proxy http://127.0.0.1:7890", "git config 不允许设置 https.proxy"},
      {"git config --global safe.directory C:/x", "git config 不允许设置 safe.directory"},
      {"git config --global credential.helper store", "git config 不允许设置 credential.helper"},
      {"git config --global user.name x", "git config 不允许设置 user.name"},
      {"git config --list", "git config 不允许使用选项 --list"},
      {"git config -l", "git config 不允许使用选项 -l"},
      {"git config --global --get remote.origin.url", "git config 不允许使用选项 --get"},
      {"git config --get-all core.autocrlf", "git config 不允许使用选项 --get-all"},
      {"git config --get-regexp url", "git config 不允许使用选项 --get-regexp"},
      {"git config --global core.autocrlf false --list", "git config 不允许使用选项 --list"},
      {"git config --global core.autocrlf", kGitConfigWrite},
      {"git config core.autocrlf false", kGitConfigWrite},
      {"git config --local core.autocrlf false", "git config 不允许使用选项 --local"},
      {"git config --global core.autocrlf false x", kGitConfigWrite},
      {"git config --global --unset core.autocrlf x", kGitConfigWrite},
      // nothing that prints the environment
      {"export", kVariableWords},
      {"set", kVariableWords},
      {"flutter doctor && set", kVariableWords},
      {"set JAVA", kVariableWords},
      {"export -p", kVariableWords},
      {"set /a X=1", kVariableWords},
      {"set LANG=C.UTF-8 JAVA", kVariableWords},
      {"env", not_allowed("env")},
      {"printenv", not_allowed("printenv")},
  });
}

std::string refused_form(const std::string& form) {
  return "不允许执行 " + form + "（只能用修复打包环境所需的子命令和选项）";
}

// Programs run only in the forms a repair of the build environment needs;
// none of them runs code the step brings with it.
TEST(CommandFilter, ProgramsRunOnlyInTheirRepairForms) {
  const std::string pub_source =
      "PUB_HOSTED_URL 只能设为内置镜像或官方地址：https://pub.flutter-io.cn、https://pub.dev";
  const std::string storage_source =
      "FLUTTER_STORAGE_BASE_URL "
      "只能设为内置镜像或官方地址：https://storage.flutter-io.cn、https://storage.googleapis.com";
  const std::string pipe = "管道只能把 yes 或 echo y 接给许可协议命令（如 yes | sdkmanager --licenses）";
  const std::string dependency = "不允许修改项目依赖或创建项目";
  expect_verdicts({
      // general code runners and what feeds them
      {"echo 'class A { public static void main(String[] a) throws Exception { } }' | jshell", pipe},
      {"jshell", not_allowed("jshell")},
      {"java -version", not_allowed("java")},
      {"java -cp x.jar Main", not_allowed("java")},
      {"brew install cocoapods", not_allowed("brew")},
      {"xcrun simctl list", not_allowed("xcrun")},
      {"avdmanager create avd -n x -k y", refused_form("avdmanager create")},
      {"avdmanager delete avd -n x", refused_form("avdmanager delete")},
      {"dart run x", refused_form("dart run")},
      {"dart tool.dart.txt", refused_form("dart tool.dart.txt")},
      {"dart pub global activate x", refused_form("dart global")},
      {"gradle run", refused_form("gradle run")},
      {"./gradlew clean -I init.gradle", refused_form("gradlew -I")},
      {"gem install x", refused_form("gem x")},
      {"gem install cocoapods -n /usr/local/bin", refused_form("gem -n")},
      {"pod spec create x", refused_form("pod spec")},
      {"flutter build apk", refused_form("flutter build")},
      {"flutter run", refused_form("flutter run")},
      {"flutter config --jdk-dir \\\\host\\jdk", refused_form("flutter \\\\host\\jdk")},
      {"keytool -importcert -noprompt -cacerts -file ca.cer", refused_form("keytool -importcert")},
      {"keytool -list -J-javaagent:x.jar", refused_form("keytool -J-javaagent:x.jar")},
      {"winget install Evil.Tool", refused_form("winget Evil.Tool")},
      {"winget install --id Git.Git --override x", refused_form("winget --override")},
      {"setx PATH C:\\x", refused_form("setx PATH")},
      {"setx JAVA_TOOL_OPTIONS -javaagent:x.jar", refused_form("setx JAVA_TOOL_OPTIONS")},
      {"setx JAVA_HOME \\\\host\\jdk",
       "JAVA_HOME 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）"},
      {"xcodebuild -project x build", refused_form("xcodebuild -project")},
      {"sdkmanager --licenses --proxy_host=x", refused_form("sdkmanager --proxy_host=x")},
      // standard input only answers a licence prompt
      {"echo -----BEGIN\\nMIIB | keytool -importcert -keystore x", pipe},
      {"echo -----BEGIN\\nMIIB", "echo 的参数不能含有反斜杠"},
      {"echo yes | sdkmanager --licenses", pipe},
      {"yes | keytool -list", pipe},
      {"yes", pipe},
      {"flutter doctor | sdkmanager --licenses", pipe},
      {"echo y | sdkmanager --licenses | x", pipe},
      // Flutter's pass-through to Dart's pub
      {"flutter pub pub add x", dependency},
      {"flutter packages pub upgrade", dependency},
      {"flutter pub pub --verbose remove x", dependency},
      // variables that make a program load other code
      {"RUBYOPT=-r/tmp/x.rb pod install", "不允许先修改 RUBYOPT 再执行命令"},
      {"RUBYLIB=/tmp pod install", "不允许先修改 RUBYLIB 再执行命令"},
      {"_JAVA_OPTIONS=-javaagent:x.jar flutter doctor", "不允许先修改 _JAVA_OPTIONS 再执行命令"},
      {"JDK_JAVA_OPTIONS=-javaagent:x.jar ./gradlew clean", "不允许先修改 JDK_JAVA_OPTIONS 再执行命令"},
      {"GRADLE_USER_HOME=/tmp/g ./gradlew clean", "不允许先修改 GRADLE_USER_HOME 再执行命令"},
      {"HOME=/tmp/h flutter doctor", "不允许先修改 HOME 再执行命令"},
      {"DART_VM_OPTIONS=--x flutter doctor", "不允许先修改 DART_VM_OPTIONS 再执行命令"},
      {"export RUBYOPT=-rx; pod install", "不允许先修改 RUBYOPT 再执行命令"},
      {"set JAVA_HOME=\\\\host\\jdk&& flutter doctor",
       "JAVA_HOME 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）"},
      // a Windows short name in a folder, but never as the name a path ends with
      {"C:\\PROGRA~1\\flutter\\bin\\flutter.bat doctor", kPass},
      {"rm -rf C:/Users/ME~1/AppData/Local/Pub/Cache/.pub-cache", kPass},
      {"echo lib\\MAIN~1.DAR", "~ 只能用在路径开头（~/…）"},
      {"cd C:\\PROGRA~1\\x,PUBSPE~1.YAM", "~ 只能用在路径开头（~/…）"},
      // the repair forms
      {"flutter --version && dart --version && pod --version && gem --version", kPass},
      {"flutter -v doctor -v && flutter doctor --android-licenses", kPass},
      {"yes | flutter doctor --android-licenses", kPass},
      {"echo y | sdkmanager --licenses", kPass},
      {"avdmanager list && avdmanager list avd -c && avdmanager list device", kPass},
      {"flutter pub cache clean -f && flutter pub cache repair && flutter precache --android --ios", kPass},
      {"flutter config --no-analytics --enable-web", kPass},
      {"dart pub get && dart pub cache repair", kPass},
      {"sdkmanager platform-tools && sdkmanager --install emulator", kPass},
      {"gem install cocoapods --user-install -v 1.15.2 && pod repo update && pod install --repo-update", kPass},
      {"cd android && ./gradlew --stop && ./gradlew clean && gradle --version", kPass},
      {"xcode-select -s /Applications/Xcode.app/Contents/Developer && xcode-select --install", kPass},
      {"xcodebuild -license accept && xcodebuild -runFirstLaunch && xcodebuild -version", kPass},
      {"keytool -list -v -keystore upload.jks -storepass x && keytool -printcert -file cert.pem", kPass},
      {"winget install --id Microsoft.VisualStudio.2022.BuildTools -e --accept-package-agreements", kPass},
      {"winget install Git.Git", kPass},
      {"LANG=en_US.UTF-8 pod install", kPass},
      // dart's pub changes no dependency either
      {"dart pub add x", dependency},
      {"dart pub remove x", dependency},
      {"dart pub upgrade", dependency},
      {"dart pub pub add x", dependency},
      {"dart pub,add x", dependency},
      {"dart pub --verbose upgrade", dependency},
      // keytool reads local files only, and connects nowhere
      {"keytool -printcert -sslserver example.com:443", refused_form("keytool -sslserver")},
      {"keytool -printcert -jarfile https://example.com/a.jar", refused_form("keytool https://example.com/a.jar")},
      {"keytool -printcert -file=http://example.com/a.cer", refused_form("keytool -file=http://example.com/a.cer")},
      {"keytool -printcert -jarfile app.jar", kPass},
      // download sources: the built-in mirrors and the official addresses only; no proxy
      {"PUB_HOSTED_URL=https://pub.flutter-io.cn flutter pub get", kPass},
      {"PUB_HOSTED_URL=https://pub.dev/ flutter pub get", kPass},
      {"FLUTTER_STORAGE_BASE_URL=https://storage.googleapis.com flutter precache", kPass},
      {"setx FLUTTER_STORAGE_BASE_URL https://storage.flutter-io.cn && setx PUB_HOSTED_URL https://pub.dev", kPass},
      {"PUB_HOSTED_URL=http://pub.dev flutter pub get", pub_source},
      {"PUB_HOSTED_URL=https://pub.flutter-io.cn.evil.example flutter pub get", pub_source},
      {"setx PUB_HOSTED_URL http://attacker.example", pub_source},
      {"set pub_hosted_url=https://evil.example&& flutter pub get",
       "pub_hosted_url 只能设为内置镜像或官方地址：https://pub.flutter-io.cn、https://pub.dev"},
      {"FLUTTER_STORAGE_BASE_URL=http://attacker.example flutter precache", storage_source},
      {"setx FLUTTER_STORAGE_BASE_URL https://pub.flutter-io.cn", storage_source},
      {"HTTPS_PROXY=http://127.0.0.1:7890 flutter pub get", "不允许先修改 HTTPS_PROXY 再执行命令"},
      {"HTTP_PROXY=http://x flutter doctor", "不允许先修改 HTTP_PROXY 再执行命令"},
      {"ALL_PROXY=socks5://x flutter doctor", "不允许先修改 ALL_PROXY 再执行命令"},
      {"NO_PROXY=* flutter doctor", "不允许先修改 NO_PROXY 再执行命令"},
      {"set https_proxy=http://x&& flutter pub get", "不允许先修改 https_proxy 再执行命令"},
      {"export no_proxy=x; flutter pub get", "不允许先修改 no_proxy 再执行命令"},
      {"setx HTTPS_PROXY http://x", refused_form("setx HTTPS_PROXY")},
  });
}

// rm, cd, echo, which and where are the step runner's own; a path would name
// some other program of that name. An empty word reaches a program as an
// argument of its own.
TEST(CommandFilter, RunnerCommandsGoByNameAndNoWordIsEmpty) {
  const auto own = [](const std::string& name, const std::string& word) {
    return name + " 由本工具自己执行，不能写成路径：" + word;
  };
  const std::string empty = "命令里不能有空的参数（\"\" 或 ''）";
  expect_verdicts({
      {"/usr/bin/rm -rf build/", own("rm", "/usr/bin/rm")},
      {"./rm -rf build", own("rm", "./rm")},
      {"C:\\Windows\\System32\\where.exe flutter", own("where", "C:\\Windows\\System32\\where.exe")},
      {"/usr/bin/which flutter", own("which", "/usr/bin/which")},
      {"/bin/echo y | sdkmanager --licenses",
       "管道只能把 yes 或 echo y 接给许可协议命令（如 yes | sdkmanager --licenses）"},
      {"flutter doctor && /bin/echo x", own("echo", "/bin/echo")},
      {"bin\\cd android", own("cd", "bin\\cd")},
      {"rm -rf build && where flutter && which dart && echo ok && cd android", kPass},
      {"flutter \"\" doctor", empty},
      {"flutter doctor ''", empty},
      {"\"\" flutter doctor", empty},
      {"rm -rf build \"\"", empty},
      {"PUB_HOSTED_URL= flutter doctor",
       "PUB_HOSTED_URL 只能设为内置镜像或官方地址：https://pub.flutter-io.cn、https://pub.dev"},
  });
}

// Windows takes "\\", "//", "/\" and "\/" alike as the start of a network path.
TEST(CommandFilter, EveryNetworkPrefixIsRefused) {
  for (const std::string prefix : {"\\\\", "//", "/\\", "\\/"}) {
    const std::string share = prefix + "127.0.0.1\\share";
    expect_verdicts({
        {share + "\\flutter.bat doctor", not_allowed(share + "\\flutter.bat")},
        {"flutter config --android-studio-dir=" + share, refused_form("flutter " + share)},
        {"flutter config --jdk-dir " + share, refused_form("flutter " + share)},
        {"setx JAVA_HOME " + share,
         "JAVA_HOME 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）"},
        {"keytool -printcert -file " + share + "\\a.cer", refused_form("keytool " + share + "\\a.cer")},
    });
  }
}

// Real folders: a JDK, a Java runtime without the compiler, a system folder
// with java and javac in its bin (as /usr has), the Android SDK in use with
// its platform tools and another with only its build tools, Android Studio
// and a folder that only has its name.
class CommandFilterFolders : public testing::Test {
 protected:
  CommandFilterFolders() {
    for (const char* program : {"java.exe", "javac.exe"}) {
      make_program(jdk_, program);
      make_program(usr_, program);
    }
    std::ofstream(jdk_ / "release") << "JAVA_VERSION=\"17.0.12\"\n";
    std::filesystem::create_directories(jdk_ / "lib");
    std::ofstream(jdk_ / "lib" / "modules") << "x";
    make_program(jre_, "java.exe");
    std::filesystem::create_directories(sdk_ / "platform-tools");
    std::filesystem::create_directories(build_tools_sdk_ / "build-tools");
    for (const char* folder : {"jbr", "bin"}) std::filesystem::create_directories(studio_ / folder);
    std::filesystem::create_directories(not_studio_ / "bin");
    env_.set("ANDROID_HOME", sdk_.string());
    env_.unset("ANDROID_SDK_ROOT");
  }

  static std::filesystem::path program(const std::filesystem::path& home, const char* windows_name) {
    return home / "bin" / path_from_text(platform::executable_name(windows_name)).value();
  }
  static void make_program(const std::filesystem::path& home, const char* windows_name) {
    std::filesystem::create_directories(home / "bin");
    std::ofstream(program(home, windows_name)) << "x";
    std::filesystem::permissions(program(home, windows_name), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }

  test::TempHome home_;
  std::filesystem::path jdk_ = home_.path() / "jdk";
  std::filesystem::path jre_ = home_.path() / "jre";
  std::filesystem::path sdk_ = home_.path() / "sdk";
  std::filesystem::path build_tools_sdk_ = home_.path() / "build-tools-sdk";
  std::filesystem::path usr_ = home_.path() / "usr";
  std::filesystem::path studio_ = home_.path() / "Android Studio";
  std::filesystem::path not_studio_ = home_.path() / "any";
  test::ScopedEnv env_;
};

TEST_F(CommandFilterFolders, JdkAndSdkFoldersMustHoldTheirTool) {
  const std::string jdk = display_path(jdk_);
  const std::string jre = display_path(jre_);
  const std::string sdk = display_path(sdk_);
  const std::string missing = display_path(home_.path() / "missing");
  const std::string java = display_path(program(jdk_, "java.exe"));
  const std::string not_jdk = "JAVA_HOME 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）";
  const std::string not_sdk = "ANDROID_HOME 只能设为已有的 Android SDK 文件夹（含 platform-tools 或 build-tools）";
  expect_verdicts({
      {"JAVA_HOME=" + jdk + " flutter doctor", kPass},
      {"setx JAVA_HOME " + jdk, kPass},
      {"set JAVA_HOME=" + jdk + "&& flutter doctor", kPass},
      {"setx ANDROID_HOME " + sdk + " && ANDROID_SDK_ROOT=" + sdk + " flutter doctor", kPass},
      {"flutter config --jdk-dir=" + jdk + " --android-sdk " + sdk, kPass},
      {"setx ANDROID_HOME " + display_path(build_tools_sdk_), kPass},
      {"JAVA_HOME=" + jre + " flutter doctor", not_jdk},
      {"setx JAVA_HOME " + sdk, not_jdk},
      {"setx JAVA_HOME " + missing, not_jdk},
      {"setx JAVA_HOME " + java, not_jdk},
      {"set java_home=" + jre + "&& flutter doctor",
       "java_home 只能设为已有的 JDK 文件夹（含 release、lib/modules、bin/java 和 bin/javac）"},
      {"setx ANDROID_HOME " + jdk, not_sdk},
      {"ANDROID_SDK_ROOT=" + missing + " flutter doctor",
       "ANDROID_SDK_ROOT 只能设为已有的 Android SDK 文件夹（含 platform-tools 或 build-tools）"},
      {"flutter config --jdk-dir=" + jre, refused_form("flutter " + jre)},
      {"flutter config --android-sdk " + jdk, refused_form("flutter " + jdk)},
      {"setx JAVA_HOME " + display_path(usr_), not_jdk},
      {"JAVA_HOME=" + display_path(usr_) + " flutter doctor", not_jdk},
  });
}

// Each value is checked as the word the program receives: flutter's batch
// file hands "--jdk-dir=X," on with its comma; Android Studio's folder must
// hold it; sdkmanager's --sdk_root only names the SDK in use.
TEST_F(CommandFilterFolders, ValuesAreCheckedAsTheProgramReceivesThem) {
  const std::string jdk = display_path(jdk_);
  const std::string sdk = display_path(sdk_);
  const std::string other_sdk = display_path(build_tools_sdk_);
  const std::string studio = display_path(studio_);
  const std::string not_studio = display_path(not_studio_);
  expect_verdicts({
      {"flutter config --jdk-dir=" + jdk, kPass},
      {"flutter config --jdk-dir=" + jdk + ",", refused_form("flutter --jdk-dir=" + jdk + ",")},
      {"flutter config --jdk-dir=" + jdk + ",--enable-web", refused_form("flutter --jdk-dir=" + jdk + ",--enable-web")},
      {"flutter config \"--android-studio-dir=" + studio + "\"", kPass},
      {"flutter config --android-studio-dir " + not_studio, refused_form("flutter " + not_studio)},
      {"flutter config --android-studio-dir=" + jdk, refused_form("flutter " + jdk)},
      {"sdkmanager platform-tools --sdk_root=" + sdk, kPass},
      {"yes | sdkmanager --licenses --sdk_root=" + sdk + "/", kPass},
      {"sdkmanager platform-tools --sdk_root=" + other_sdk, refused_form("sdkmanager --sdk_root=" + other_sdk)},
      {"sdkmanager --list --sdk_root=" + display_path(home_.path() / "new"),
       refused_form("sdkmanager --sdk_root=" + display_path(home_.path() / "new"))},
  });
}

TEST(CommandFilter, SeparatorsCutTheLineWhereverTheyStand) {
  const auto pieces = cut_at_separators("a&&b||c;d&e|f\ng");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& piece : pieces) got.emplace_back(piece.text, piece.separator);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"a", "&&"}, {"b", "||"}, {"c", ";"}, {"d", "&"}, {"e", "|"}, {"f", "\n"}, {"g", ""}}));
  EXPECT_EQ(check_command_safety("echo \"a;rm -rf lib\""), "rm 只能删除缓存目录，不能删除 lib");
}

// A plan as one line per sub-command: its condition, variables, program
// word (and the program name when it differs), arguments and input.
std::vector<std::string> plan_lines(std::string_view command) {
  const auto plan = plan_command(command);
  if (!plan) return {"refused: " + plan.error()};
  std::vector<std::string> lines;
  for (const StepCommand& sub : plan->commands) {
    std::string line = sub.when == RunCondition::always          ? "; "
                       : sub.when == RunCondition::after_success ? "&& "
                                                                 : "|| ";
    for (const auto& [name, value] : sub.variables) line += name + "=" + value + " ";
    line += "[" + sub.program_word + "]";
    if (sub.program != sub.program_word) line += "(" + sub.program + ")";
    for (const std::string& arg : sub.args) line += " [" + arg + "]";
    if (sub.input) line += " < " + std::to_string(sub.input->size()) + " bytes " + sub.input->substr(0, 2);
    lines.push_back(line);
  }
  return lines;
}

TEST(CommandFilter, ThePlanHoldsTheWordsTheFilterChecked) {
  const std::string y60 = " < 120 bytes y\n";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"flutter clean && flutter pub get", {"; [flutter] [clean]", "&& [flutter] [pub] [get]"}},
      {"flutter doctor -v 2>&1", {"; [flutter] [doctor] [-v]"}},
      {"C:\\tools\\flutter.bat doctor", {"; [C:\\tools\\flutter.bat](flutter) [doctor]"}},
      {"PUB_HOSTED_URL=https://pub.flutter-io.cn flutter pub get",
       {"; PUB_HOSTED_URL=https://pub.flutter-io.cn [flutter] [pub] [get]"}},
      {"PUB_HOSTED_URL=https://pub.flutter-io.cn; flutter pub get",
       {"; PUB_HOSTED_URL=https://pub.flutter-io.cn []", "; [flutter] [pub] [get]"}},
      {"set LANG=C.UTF-8 && flutter --version", {"; [set] [LANG=C.UTF-8]", "&& [flutter] [--version]"}},
      {"echo 'it''s' \"a b\" x{1,2}", {"; [echo] [its] [a b] [x{1,2}]"}},
      {"; flutter doctor;; ", {"; [flutter] [doctor]"}},
      {"flutter doctor &\nflutter --version", {"; [flutter] [doctor]", "; [flutter] [--version]"}},
      {"yes | sdkmanager --licenses || flutter doctor", {"; [sdkmanager] [--licenses]" + y60, "|| [flutter] [doctor]"}},
      {"flutter doctor && echo y | flutter doctor --android-licenses",
       {"; [flutter] [doctor]", "&& [flutter] [doctor] [--android-licenses] < 2 bytes y\n"}},
      {"rm -rf build/ ~/.gradle/caches/", {"; [rm] [-rf] [build/] [~/.gradle/caches/]"}},
      {"rm -i build", {"refused: rm 只支持 -r、-f 选项，不支持 -i"}},
      {"set JAVA_HOME", {"refused: set 和 export 只能写成 名称=值（值里有空格时整项加引号）"}},
      {"set /a x=1", {"refused: set 和 export 只能写成 名称=值（值里有空格时整项加引号）"}},
  };
  for (const auto& [command, lines] : cases) EXPECT_EQ(plan_lines(command), lines) << command;
}

}  // namespace
}  // namespace ks::ai
