#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_folder.h"

// A fresh folder per test for a real settings store, removed afterwards.
struct TempFolderTest : ::testing::Test {
    test_support::TestFolder folder;
    std::filesystem::path storeFile = folder / "settings.json";

    void SetUp() override { std::filesystem::create_directories(folder); }

    static std::string ReadText(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
