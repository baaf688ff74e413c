#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// A folder of the running test's own, named after it inside the private data folder the test main
// made (so a run never touches the player's files): gone at the start, so a repeated run starts from
// nothing, and removed again at the end. It is not created: tests of code that makes its folders
// check that it does.
class TestFolder {
  public:
    TestFolder() : path_(Make()) { std::filesystem::remove_all(path_, ignored_); }
    ~TestFolder() { std::filesystem::remove_all(path_, ignored_); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  private:
    static std::filesystem::path Make() {
        const char* data = std::getenv("BRAKMOOR_DATA_DIR");
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path root = data ? data : std::filesystem::temp_directory_path();
        return root / (std::string(test->test_suite_name()) + "." + test->name());
    }

    std::filesystem::path path_;
    std::error_code ignored_;
};

}  // namespace test_support
