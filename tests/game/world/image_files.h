#pragma once
// A temporary data folder for tests that load images through the engine.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/vision.h"

namespace world_test {

class ImageFolder : public testing::Test {
 protected:
  void SetUp() override {
    m_Dir = std::filesystem::temp_directory_path() /
            ("velmora_world_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Dir);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(m_Dir.c_str());
  }
  void TearDown() override {
    Vision::File.RemoveAllDataDirectories();
    std::filesystem::remove_all(m_Dir);
  }
  // A PNG of w x h pixels with `channels` bytes each.
  void Png(const char* name, int w, int h, int channels, const std::vector<unsigned char>& pixels) {
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * channels));
    ASSERT_NE(stbi_write_png((m_Dir / name).c_str(), w, h, channels, pixels.data(), w * channels), 0);
  }
  std::filesystem::path m_Dir;
};

}  // namespace world_test
