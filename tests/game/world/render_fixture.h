#pragma once
// A headless 1024 x 768 screen with an empty journal, no shaders, no
// contexts and no render-hook handlers, for the render pass tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop_testing.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/vision.h"

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    Vision::Video.DeInit();
    Vision::Video.SetBackend(CreateNullVideoBackend(-1));
    ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
    ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
    render_journal::Clear();
  }
  void TearDown() override {
    ResetEngine();
    Vision::Video.DeInit();
  }
  static void ResetEngine() {
    render_journal::Clear();
    shader_faults::ResetShaders();
    render_faults::Reset();
    Vision::Contexts.Clear();
    Vision::Game.RemoveAllEntities();
    Vision::World.Reset();
  }
  static bool SetMode(int w, int h) { return Vision::Video.SetMode(VVideoConfig(w, h)); }

  // The journal entries since the last clear that start with one of the
  // prefixes, in order.
  static std::vector<std::string> Journal(std::initializer_list<const char*> prefixes = {}) {
    std::vector<std::string> out;
    for (const auto& e : render_journal::Entries()) {
      if (prefixes.size() == 0) {
        out.push_back(e);
        continue;
      }
      for (const char* p : prefixes)
        if (e.rfind(p, 0) == 0) {
          out.push_back(e);
          break;
        }
    }
    return out;
  }
  static int Count(const std::string& entry) {
    const auto& e = render_journal::Entries();
    return static_cast<int>(std::count(e.begin(), e.end(), entry));
  }
};
