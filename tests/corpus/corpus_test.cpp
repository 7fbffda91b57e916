// Every document of the shared corpora (real-world files, damaged and encrypted ones
// among them) either opens or is refused with AutomationError, quickly: no crash,
// no other exception, no hang.
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "wordproc/formats/registry.h"

namespace {

namespace fs = std::filesystem;

const char *const kCorpora[] = {"poi", "poi-tl"};

fs::path CorpusRoot() { return fs::path(QM_SOURCE_DIR) / ".." / "shared" / "corpus"; }

// Release builds must open any file within two seconds; sanitizers and unoptimised
// builds run several times slower, so their limit is wider.
std::chrono::milliseconds TimeLimit() {
  std::chrono::milliseconds limit{2000};
#if defined(__SANITIZE_ADDRESS__)
  limit *= 5;
#endif
#if !defined(__OPTIMIZE__)
  limit *= 3;
#endif
  return limit;
}

struct CorpusFile {
  std::string corpus;
  fs::path path; // empty when the corpus folder is missing
  std::string name;
};

// gtest names allow letters, digits and '_' only.
std::string TestName(const std::string &corpus, const std::string &file) {
  std::string name;
  for (char c : corpus + "_" + file) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum)
      name += c;
    else if (name.empty() || name.back() != '_')
      name += '_';
  }
  return name;
}

std::vector<CorpusFile> ListCorpora() {
  std::vector<CorpusFile> files;
  std::set<std::string> names;
  for (const char *corpus : kCorpora) {
    fs::path folder = CorpusRoot() / corpus;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      files.push_back({corpus, {}, TestName(corpus, "missing")});
      continue;
    }
    std::vector<fs::path> paths;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path &path : paths) {
      std::string name = TestName(corpus, path.filename().string());
      for (int n = 2; !names.insert(name).second; ++n)
        name = TestName(corpus, path.filename().string()) + "_" + std::to_string(n);
      files.push_back({corpus, path, name});
    }
  }
  return files;
}

void PrintTo(const CorpusFile &file, std::ostream *os) { *os << file.path.string(); }

class CorpusTest : public testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusTest, OpensOrIsRefusedQuickly) {
  const CorpusFile &file = GetParam();
  if (file.path.empty())
    GTEST_SKIP() << "corpus folder " << (CorpusRoot() / file.corpus).string()
                 << " is missing (../shared is not beside the project)";
  auto start = std::chrono::steady_clock::now();
  try {
    auto doc = wordproc::ReadDocumentFile(file.path.string());
    EXPECT_NE(doc, nullptr);
  } catch (const quillmark::AutomationError &e) {
    // Refusing is fine; the message must name the file for the user.
    EXPECT_NE(std::string(e.what()).find(file.path.filename().string()), std::string::npos)
        << e.what();
  } catch (const std::exception &e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "unexpected non-standard exception";
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LE(elapsed, TimeLimit()) << "took " << elapsed.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusTest, testing::ValuesIn(ListCorpora()),
                         [](const testing::TestParamInfo<CorpusFile> &info) {
                           return info.param.name;
                         });

} // namespace
