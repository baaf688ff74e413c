// A settings store the game cannot write (a full or read-only disk): the player is told on screen, and
// the run that ends with its progress unstored says so with its exit status.
#include <fstream>

#include "game_fixture.h"

namespace app_test {
namespace {

class UnsavedProgressTest : public GameTest {
  protected:
    // The store's folder is a plain file, so no write can reach it, whoever runs the test.
    void Prepare() override {
        std::ofstream(folder / "blocked") << "a file where the store's folder should be\n";
        storeFile = folder / "blocked" / "settings.json";
    }
};

TEST_F(UnsavedProgressTest, ThePlayerIsToldAndTheRunEndsWithAFailure) {
    Save().AddPoints(10);
    EXPECT_FALSE(Save().Save());
    Frames(2);
    EXPECT_EQ(ToastText(), "Your progress cannot be saved on this device: its storage is full or read-only");
    EXPECT_FALSE(scene->Shutdown());
}

}  // namespace
}  // namespace app_test
