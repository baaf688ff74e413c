/*
 * Checks when nodes, components and canvases stop taking part in a frame and when they are really
 * freed. Destroy and DestroyCanvas take effect at once for updates and taps, but the memory stays
 * valid until stage.FinishFrame(). The tests therefore hold weak references across that call: set
 * before it, empty after it. Raw pointers to destroyed nodes may be used only up to FinishFrame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Logs its updates; can destroy another node while updating.
class Recorder : public Behaviour {
  public:
    // The log is held by reference and must outlive the node. The victim is a plain pointer that
    // dangles once a FinishFrame has freed it, so a Recorder with a victim is good for one frame.
    Recorder(std::vector<std::string>& log, Node* victim = nullptr) : log_(log), victim_(victim) {}
    void Update(double gameDt, double realDt) override {
        // Writes the node's name and two digits, game time then real time, each 1 if it moved: "A
        // 01" is node A in a paused game.
        log_.push_back(GetNode()->Name + " " + std::to_string(gameDt > 0) + std::to_string(realDt > 0));
        if (victim_) victim_->Destroy();
    }

  private:
    std::vector<std::string>& log_;
    Node* victim_;
};

TEST_F(UiTest, DestroyWaitsForTheEndOfTheFrame) {
    Node* parent = root->AddChild("Parent");
    Node* child = parent->AddChild("Child");
    NodeRef parentRef = parent->Ref(), childRef = child->Ref();
    ComponentRef<Image> image = child->AddComponent<Image>();
    parent->Destroy();
    EXPECT_EQ(parentRef.Get(), parent);
    // Destroying the parent marks the whole subtree, though nothing was called on the child.
    EXPECT_TRUE(child->IsDestroyed());
    EXPECT_TRUE(image);
    stage.FinishFrame();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(image);
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(NodeRef().Get(), nullptr);
}

TEST_F(UiTest, DestroyingEveryChildInALoopIsSafe) {
    for (int i = 0; i < 5; ++i) root->AddChild("Row " + std::to_string(i));
    // Works because Destroy leaves the child list alone. If it removed the child at once, the
    // indices would shift and the loop would miss every second row.
    for (int i = 0; i < root->ChildCount(); ++i) root->Child(i)->Destroy();
    EXPECT_EQ(root->ChildCount(), 5);
    root->Child(2)->Destroy();  // twice: once is enough
    stage.FinishFrame();
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(stage.PendingDestroyCount(), 0u);
}

TEST_F(UiTest, BehavioursUpdateInTreeOrderAndSkipNodesDestroyedThisFrame) {
    std::vector<std::string> log;
    Node* a = root->AddChild("A");
    Node* b = root->AddChild("B");
    Node* c = root->AddChild("C");
    // The recorders are added in the order B, C, A, so a log that starts with A shows that the
    // tree decides the order. A destroys B before B's turn comes.
    b->AddComponent<Recorder>(log);
    c->AddComponent<Recorder>(log);
    a->AddComponent<Recorder>(log, b);
    Node* inactive = root->AddChild("Inactive");
    inactive->AddComponent<Recorder>(log);
    inactive->SetActive(false);
    stage.Update(0, 0.016);  // paused game: no game time, real time runs
    EXPECT_EQ(log, (std::vector<std::string>{"A 01", "C 01"}));
    stage.FinishFrame();
    // A, C and the inactive node are left.
    EXPECT_EQ(root->ChildCount(), 3);
}

// A canvas on its way out (its owner is gone) is left out of the frame at once, as a destroyed node is.
TEST_F(UiTest, ADestroyedCanvasTakesNoUpdatesTapsOrLayoutBeforeItIsFreed) {
    std::vector<std::string> log;
    Canvas* leaving = stage.AddCanvas("Leaving", 5);
    leaving->Root()->AddChild("Gone")->AddComponent<Recorder>(log);
    auto* button = ImageBox(leaving->Root(), "Btn", 0, 0, 100, 100)->GetNode()->AddComponent<Button>();
    int clicks = 0;
    button->OnClick.AddListener([&] { ++clicks; });
    NodeRef ref = leaving->Root()->Ref();
    const size_t before = stage.Canvases().size();
    stage.DestroyCanvas(leaving);
    EXPECT_EQ(stage.Canvases().size(), before - 1);
    stage.Update(0.016, 0.016);
    // The middle of the button, which would be hit if the canvas still took part.
    stage.Events().Tap(Vec2{50, 50});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ref);
    stage.FinishFrame();
    EXPECT_FALSE(ref);
}

TEST_F(UiTest, AClickHandlerMayDestroyItsOwnButton) {
    Image* image = ImageBox(root, "Btn", 0, 0, 100, 100);
    auto* button = image->GetNode()->AddComponent<Button>();
    NodeRef ref = image->GetNode()->Ref();
    int clicks = 0;
    // The handler destroys the button whose OnClick is calling it. The listener and its captures
    // survive the call because the node is freed only in FinishFrame.
    button->OnClick.AddListener([&, node = image->GetNode()] {
        ++clicks;
        node->Destroy();
    });
    stage.Events().Tap(Vec2{50, 50});
    stage.Events().Tap(Vec2{50, 50});  // destroyed nodes take no more presses
    EXPECT_EQ(clicks, 1);
    stage.FinishFrame();
    EXPECT_FALSE(ref);
    // The button has been freed by now, so this tap must find nothing and the selection must not
    // still point at it.
    stage.Events().Tap(Vec2{50, 50});
    EXPECT_EQ(stage.Events().CurrentSelected(), nullptr);
}

TEST_F(UiTest, ABehaviourMayAddNodesWhileUpdating) {
    struct Spawner : Behaviour {
        void Update(double, double) override {
            // The parent's child list grows while the stage is walking the tree. A walk that kept
            // iterators or references into a list that reallocates would break here.
            for (int i = 0; i < 50; ++i) GetNode()->Parent()->AddChild("Spawned");
        }
    };
    root->AddChild("Spawner")->AddComponent<Spawner>();
    stage.Update(0.016, 0.016);
    stage.FinishFrame();
    // The spawner and its 50 nodes; one update ran, and the new nodes have no behaviours.
    EXPECT_EQ(root->ChildCount(), 51);
}

}  // namespace
}  // namespace engine::ui::testing
