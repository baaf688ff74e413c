#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The option parser every program uses, so they all answer --help and refuse bad input the same way:
// one line naming the problem on standard error and exit status 2.
class CommandLine {
  public:
    CommandLine(std::string program, std::string summary);

    // A flag without a value ("--headless").
    void Flag(std::string name, std::string help, bool& target);
    // An option with a value ("--frames N"); `parse` returns an error text for a bad value, empty when fine.
    void Option(std::string name, std::string valueName, std::string help,
                std::function<std::string(const std::string&)> parse);
    void Text(std::string name, std::string valueName, std::string help, std::string& target);
    void Integer(std::string name, std::string valueName, std::string help, long long& target, long long min,
                 long long max);
    // Words after the options ("save show"); without it, any word is refused.
    void AllowPositional(std::string valueName, std::vector<std::string>& target);

    // Parses argv[first..]. Returns an exit status when the program should stop now (0 after --help,
    // 2 after a bad option, with the message printed), nullopt when it should carry on.
    std::optional<int> Parse(int argc, char** argv, int first = 1);
    std::optional<int> Parse(const std::vector<std::string>& args);
    std::string Usage() const;

  private:
    struct Entry {
        std::string name, valueName, help;
        bool takesValue;
        std::function<std::string(const std::string&)> apply;
    };
    std::string program_, summary_;
    std::vector<Entry> entries_;
    std::vector<std::string>* positional_ = nullptr;
    std::string positionalName_;
};

// "540x960" into width and height; false for anything else.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace engine
