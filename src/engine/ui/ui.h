#pragma once
// The interface layer in one include: a retained tree of nodes laid out in reference units of a
// 1080 x 1920 portrait canvas (y up), after Unity's uGUI.
//
//   Stage stage;                                   // one per window (tests make their own)
//   stage.SetScreenSize(width, height);            // physical pixels, every frame
//   Canvas* canvas = stage.AddCanvas("UI Canvas", 0);
//   Node* panel = canvas->Root()->AddChild("Panel");
//   panel->AnchorMin = {0, 1}; panel->AnchorMax = {1, 1}; panel->Pivot = {0.5f, 1};
//   panel->AnchoredPosition = {0, -14}; panel->SizeDelta = {0, 180};
//   auto* image = panel->AddComponent<Image>();
//   image->SetSprite(sprite); image->Color = Color::Hex("#FFF3D6");
//   auto* button = panel->AddComponent<Button>();  // its target graphic is the node's image
//   button->OnClick.AddListener([] { ... });
//
// Each frame: stage.Events().HandleSdlEvent(e) for every event; stage.Update(gameDt, realDt);
// the game's own late work; stage.FinishFrame() (deferred destruction, layout); renderer.Draw(stage).
// Tests drive it with stage.Events().Tap(node), DragAlong(path), TypeText(text), PressKey(key).
#include "engine/ui/canvas.h"
#include "engine/ui/effects.h"
#include "engine/ui/event.h"
#include "engine/ui/event_system.h"
#include "engine/ui/geometry.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/node.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite.h"
#include "engine/ui/stage.h"
#include "engine/ui/text.h"
