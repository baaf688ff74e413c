// The main of every test executable: no display, no sound device, and never the player's own data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("BRAKMOOR_ASSETS", BRAKMOOR_SOURCE_ASSETS, 0);

    std::string pattern = (std::filesystem::temp_directory_path() / "brakmoor-test-XXXXXX").string();
    const char* dataDir = mkdtemp(pattern.data());
    if (dataDir) setenv("BRAKMOOR_DATA_DIR", dataDir, 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ec;
    if (dataDir) std::filesystem::remove_all(dataDir, ec);
    return result;
}
