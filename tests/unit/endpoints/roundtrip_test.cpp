// The scanner and the rewriter agree on lines: applying a new value to every
// finding and scanning again finds the new values on the same lines, and the
// reversed changes give back the original bytes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "endpoints/rewriter.h"
#include "endpoints/scanner.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

using test::ScratchProject;

// Makes random source lines and files from one seeded generator. With the same standard library a
// seed gives the same project again, so the seed in a failure message is enough to repeat it.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed) : random_(seed) {}

  std::string address() {
    static const std::vector<std::string> forms = {
        "https://api.{}.cn/v1",   "http://10.0.0.{}:8080", "wss://ws{}.io", "https://{}.example.com/x",
        "https://cdn{}.cn/a.png", "http://h{}.cn/p?q=1",   "https://{}.cn"};
    std::string form = forms[pick(forms.size())];
    // Few distinct hosts, so that the same address stands on several lines.
    return form.replace(form.find("{}"), 2, std::to_string(pick(4)));
  }

  // Mixes lines that hold addresses to find with comment lines, empty lines and plain code, so
  // that line numbers and findings do not simply run in step. Case 7 adds multi-byte text around
  // the address.
  std::string dart_line() {
    switch (pick(9)) {
      case 0: return "  static const baseUrl = '" + address() + "';";
      case 1: return "final m = {'api': \"" + address() + "\", 'b': '" + address() + "'};";
      case 2: return "const x = String.fromEnvironment('API', defaultValue: '" + address() + "');";
      case 3: return "// '" + address() + "'";
      case 4: return "    '" + address() + "',";
      case 5: return "f('" + address() + "'); // " + address();
      case 6: return "";
      case 7: return "const 名字 = '" + address() + "'; // 注释\u3000";
      default: return "void main() {}";
    }
  }

  std::string json_line() {
    return pick(2) ? "  \"endpoint\": \"" + address() + "\","
                   : "  \"n\": [\"" + address() + "\", \"" + address() + "\"]";
  }
  std::string env_line() { return pick(3) ? "API_" + std::to_string(pick(9)) + "=" + address() : "# " + address(); }
  std::string yaml_line() { return pick(2) ? "  host: '" + address() + "' # " + address() : "key: value"; }

  // Lines joined with a random mix of LF and CR LF, sometimes with a BOM or
  // without a final line end.
  template <class Line>
  std::string file(Line line) {
    std::string text = pick(4) == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t count = 1 + pick(12);
    for (std::size_t i = 0; i < count; ++i) {
      text += line();
      // Every line but the last gets a line end, and the last gets one half of the time; about a
      // third of the line ends are CR LF.
      if (i + 1 < count || pick(2)) text += pick(3) == 0 ? "\r\n" : "\n";
    }
    return text;
  }

  // n must be at least 1: with 0 the upper bound n - 1 would wrap around to the largest
  // std::size_t.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

// Returns the exact bytes it wrote by relative path, which the test later compares with the files
// after the reversal.
std::map<std::string, std::string> generate_project(const ScratchProject& tree, SourceGenerator& gen) {
  std::map<std::string, std::string> files = {{"pubspec.yaml", "name: p\n"}};
  for (int i = 0; i < 4; ++i)
    files["lib/src/f" + std::to_string(i) + ".dart"] = gen.file([&] { return gen.dart_line(); });
  files["assets/config.json"] = gen.file([&] { return gen.json_line(); });
  files["config/app.yaml"] = gen.file([&] { return gen.yaml_line(); });
  files["config/prod.env"] = gen.file([&] { return gen.env_line(); });
  files[".env.production"] = gen.file([&] { return gen.env_line(); });
  for (const auto& [file, content] : files) tree.write(file, content);
  return files;
}

using Located = std::set<std::tuple<std::string, std::uint64_t, std::string>>;

// Names are left out on purpose. If one line holds the same address in double and then in single
// quotes, the first change goes to the single-quoted one, so the two new values may land in
// swapped places; as a set of file, line and value the result is still the same.
Located located(const std::vector<EndpointFinding>& findings) {
  Located out;
  for (const auto& f : findings) out.emplace(f.file, f.line, f.value);
  return out;
}

TEST(EndpointRoundTrip, ApplyRescanAndReverseOnGeneratedSources) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    ScratchProject tree;
    SourceGenerator gen(seed);
    const auto original = generate_project(tree, gen);

    const auto findings = scan_endpoints(tree.path()).value();
    std::vector<Change> changes;
    Located expected;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const auto& f = findings[i];
      // The index makes each new address unique, so the expected set loses no entry to duplicates
      // and each reversed change has exactly one place to go.
      const std::string fresh = "https://n" + std::to_string(i) + ".switch.cn/api";
      changes.push_back({f.file, f.line, f.value, fresh});
      expected.emplace(f.file, f.line, fresh);
    }
    const auto applied = apply_endpoints(tree.path(), changes);
    ASSERT_TRUE(applied.has_value()) << "seed " << seed << ": " << applied.error();
    EXPECT_EQ(applied->size(), changes.size());
    EXPECT_EQ(located(scan_endpoints(tree.path()).value()), expected) << "seed " << seed;

    // After the swap each change looks for its new address and puts the old one back; the line
    // numbers still hold because an edit never adds or removes a line.
    for (Change& c : changes) std::swap(c.old, c.new_);
    ASSERT_TRUE(apply_endpoints(tree.path(), changes).has_value()) << "seed " << seed;
    for (const auto& [file, content] : original) EXPECT_EQ(tree.read(file), content) << "seed " << seed << " " << file;
  }
}

}  // namespace
}  // namespace ks
