#pragma once
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Sets the system locale the way a shell does with LANG alone, and puts the old one back.
class ScopedLang {
  public:
    explicit ScopedLang(const char* lang) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", lang, 1);
    }
    ~ScopedLang() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved[i])
                ::setenv(kNames[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    ScopedLang(const ScopedLang&) = delete;

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

}  // namespace test_support
