#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

#include "game/gui/gui_country.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/gui/gui_test_support.h"
#include "platform/engine/vision.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

using namespace guitest;

namespace {
// Texels left of x 8 and above y 8 are opaque enough (65); the rest sit on
// the threshold (64) or are clear.
std::uint8_t MaskAlpha(int x, int y) { return y >= 8 ? 0 : x < 8 ? 65 : 64; }

class CountryTest : public GuiTest {
 protected:
  cGuiManager manager;
  Recorder rec;
  std::string dir;
  void SetUp() override {
    GuiTest::SetUp();
    dir = (root / "gfx/screens/menu/countries/").string();
    // Over image: frame 0 logical 10 x 10, image 8 x 8 at (4, 2) of the
    // texture, drawn at offset (1, 1).
    for (const char* img : {"land_normal", "land_over", "land_disabled", "land_info"})
      WriteFile(dir + img + ".def", SpriteDefBytes("countrytex", {{10, 10, 4, 2, 8, 8, 1, 1}}));
    WritePng(dir + "countrytex.png", 16, 16);
    WritePng(dir + "land.png", 16, 16, &MaskAlpha);
    WriteText(dir + "land.xml",
              "<country><name>Land</name><images><normal>land_normal</normal><over>land_over</over>"
              "<disabled>land_disabled</disabled><info>land_info</info></images></country>");
  }
  cGuiCountry* Make(float x, float y, const char* file = "land.xml") {
    auto* c = new cGuiCountry(&manager, "land", (dir + file).c_str(), nullptr);
    c->SetPosition(x, y);
    c->SetListener(&rec);
    return c;
  }
};
}  // namespace

TEST_F(CountryTest, ThresholdIsAboveAlpha64) {
  std::unique_ptr<cGuiCountry> c(Make(100, 100));
  EXPECT_STREQ(c->GetDisplayName(), "Land");
  ASSERT_EQ(c->GetMaskWidth(), 8);
  EXPECT_EQ(c->GetMaskCell(0, 0), 1);  // texel (4, 2): 65
  EXPECT_EQ(c->GetMaskCell(3, 5), 1);  // texel (7, 7): 65
  EXPECT_EQ(c->GetMaskCell(4, 0), 0);  // texel (8, 2): 64
  EXPECT_EQ(c->GetMaskCell(0, 6), 0);  // texel (4, 8): 0
  EXPECT_EQ(c->GetMaskCell(8, 0), 0);  // outside the mask
  // The test rectangle starts at the over image's position (99.5) plus its
  // offset (1).
  EXPECT_FALSE(c->OnMouse(101, 101, 0));
  EXPECT_TRUE(c->IsHover());
  EXPECT_TRUE(c->GetOverImage()->IsVisible());
  EXPECT_TRUE(c->GetInfoImage()->IsVisible());
  c->OnMouse(105, 101, 0);
  EXPECT_FALSE(c->IsHover());
  EXPECT_FALSE(c->GetOverImage()->IsVisible());
  EXPECT_EQ(rec.Clicks(), (std::vector<std::string>{"enter land 101,101 0", "leave land 105,101 0"}));
}

TEST_F(CountryTest, HeldButtonRepeatsDownButEntersOnce) {
  std::unique_ptr<cGuiCountry> c(Make(100, 100));
  c->OnMouse(101, 101, 1);
  c->OnMouse(102, 102, 1);
  c->OnMouse(102, 102, 1);
  EXPECT_EQ(rec.Count("enter"), 1);
  EXPECT_EQ(rec.Count("down"), 3);
  EXPECT_EQ(g_guiFocusedElement, c.get());
  c->Activate();
  EXPECT_EQ(rec.Count("down land -1,-1 1"), 1);
}

TEST_F(CountryTest, DisabledCountrySendsNothingButDropsTheFocus) {
  std::unique_ptr<cGuiCountry> c(Make(100, 100));
  c->OnMouse(101, 101, 0);
  ASSERT_EQ(g_guiFocusedElement, c.get());
  c->SetEnabled(false);
  EXPECT_TRUE(c->GetDisabledImage()->IsVisible());
  rec.events.clear();
  c->OnMouse(102, 101, 1);
  EXPECT_TRUE(rec.events.empty());
  c->OnMouse(300, 300, 0);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(g_guiFocusedElement, nullptr);
}

TEST_F(CountryTest, OverlappingCountriesEachAnswerForTheirOwnShape) {
  cGuiElement map(&manager, "map", nullptr);
  auto* a = new cGuiCountry(&manager, "a", (dir + "land.xml").c_str(), &map);
  auto* b = new cGuiCountry(&manager, "b", (dir + "land.xml").c_str(), &map);
  a->SetPosition(100, 100);
  b->SetPosition(104, 100);  // b's opaque columns start where a's end
  a->SetListener(&rec);
  b->SetListener(&rec);
  EXPECT_EQ(map.GetFirstChild(), b);  // a country goes to the head of its parent's list
  EXPECT_FALSE(map.OnMouse(106, 101, 0));
  EXPECT_FALSE(a->IsHover());
  EXPECT_TRUE(b->IsHover());
  map.OnMouse(102, 101, 0);
  EXPECT_TRUE(a->IsHover());
  EXPECT_FALSE(b->IsHover());
}

TEST_F(CountryTest, OverImageColourAndCentre) {
  std::unique_ptr<cGuiCountry> c(Make(100, 100));
  VColorRef color;
  c->GetOverImage()->GetColor(color);
  EXPECT_EQ(color, VColorRef::FromPacked(0x55FFFFFF));
  c->SetColor(1, 1, 1, 1);
  c->GetOverImage()->GetColor(color);
  EXPECT_EQ(color.a, 85);
  c->GetNormalImage()->GetColor(color);
  EXPECT_EQ(color.a, 255);
  float x, y;
  c->GetCenter(x, y);
  EXPECT_FLOAT_EQ(x, 99.5f + 1 + 4);
  EXPECT_FLOAT_EQ(y, 99.5f + 1 + 4);
}

TEST_F(CountryTest, ResizedOverImageNeverLooksPastTheMask) {
  std::unique_ptr<cGuiCountry> c(Make(100, 100));
  c->GetOverImage()->SetSize(100, 100);  // 80 x 80 on screen, mask stays 8 x 8
  EXPECT_FALSE(c->OnMouse(150, 150, 0));
  EXPECT_FALSE(c->IsHover());
  EXPECT_FALSE(c->OnMouse(101, 101, 0));
  EXPECT_TRUE(c->IsHover());
}

TEST_F(CountryTest, MissingFilesLeaveAQuietCountry) {
  std::unique_ptr<cGuiCountry> none(Make(0, 0, "nothing.xml"));
  EXPECT_EQ(none->GetOverImage(), nullptr);
  EXPECT_FALSE(none->OnMouse(1, 1, 1));
  EXPECT_TRUE(rec.events.empty());
  std::remove((dir + "land.png").c_str());
  std::unique_ptr<cGuiCountry> noMask(Make(100, 100));
  ASSERT_NE(noMask->GetOverImage(), nullptr);
  noMask->OnMouse(101, 101, 1);
  EXPECT_FALSE(noMask->IsHover());
  EXPECT_TRUE(noMask->GetNormalImage()->IsVisible());
}

TEST_F(CountryTest, ACountryRebuiltOnAMapLeavesNoDanglingChild) {
  // The map is rebuilt after a savegame load: the old countries are deleted
  // one by one and new ones put on the same parent.
  cGuiElement map(&manager, "map", nullptr);
  auto* first = new cGuiCountry(&manager, "land", (dir + "land.xml").c_str(), &map);
  ASSERT_EQ(map.GetFirstChild(), first);
  delete first;
  EXPECT_EQ(map.GetFirstChild(), nullptr);
  auto* second = new cGuiCountry(&manager, "land", (dir + "land.xml").c_str(), &map);
  EXPECT_EQ(map.GetFirstChild(), second);
  EXPECT_EQ(second->GetNext(), nullptr);
  // Walking the map reaches only live countries.
  EXPECT_EQ(map.FindChild("land"), second);
  map.SetColor(1, 1, 1, 0.5f);
  map.OnMouse(0, 0, 0);
}

// A hit mask that is there but damaged (not a picture, or smaller than the
// frame it must cover) would leave the country unchoosable and the campaign
// stuck on its map: it is named, and the frame's whole rectangle answers
// instead. A missing one keeps the country unchoosable, and is named too.
TEST_F(CountryTest, ADamagedHitMaskIsNamedAndTheRectangleAnswers) {
  std::vector<std::uint8_t> flipped;
  {
    WritePng(dir + "good.png", 16, 16, &MaskAlpha);
    std::ifstream in(dir + "good.png", std::ios::binary);
    flipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    flipped[0] ^= 0x01;  // the signature's first byte
  }
  // Each case a country file of its own, its mask beside it.
  const struct Case {
    const char* name;
    std::function<void(const std::string& mask)> write;
    const char* why;  // none: the mask is missing
  } cases[] = {
      {"random",
       [](const std::string& mask) {
         WriteFile(mask, {0x13, 0x37, 0xC0, 0xDE, 0x00, 0xFF, 0x42});
       },
       "it is not a picture the engine can decode"},
      {"flipped", [&](const std::string& mask) { WriteFile(mask, flipped); },
       "it is not a picture the engine can decode"},
      {"small", [](const std::string& mask) { WritePng(mask, 6, 6, &MaskAlpha); },
       "it is 6 x 6, too small for the frame of 8 x 8 at (4, 2)"},
      {"missing", [](const std::string&) {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    std::filesystem::copy_file(dir + "land.xml", dir + c.name + ".xml");
    c.write(dir + c.name + ".png");
    std::unique_ptr<cGuiCountry> country(Make(100, 100, (std::string(c.name) + ".xml").c_str()));
    ASSERT_NE(country->GetOverImage(), nullptr);
    // (108, 108) is the frame's last cell, clear in a whole mask.
    country->OnMouse(108, 108, 0);
    EXPECT_EQ(country->IsHover(), c.why != nullptr);
    country->OnMouse(120, 120, 0);
    EXPECT_FALSE(country->IsHover());
    const std::string line =
        c.why ? "Hit mask \"" + dir + c.name + ".png\" is refused: " + c.why +
                    "; the country's whole rectangle reacts instead"
              : "Hit mask of country file \"" + dir + c.name + ".xml\" is missing: the country cannot be chosen";
    EXPECT_EQ(log.Count(line), 1) << log.Text();
  }
}

// A damaged over definition can claim a frame larger than any picture the
// engine decodes: the country is named and left unchoosable, with no mask
// of that size made.
TEST_F(CountryTest, AFrameLargerThanAnyPictureIsNamedAndGetsNoMask) {
  WriteFile(dir + "huge_over.def", SpriteDefBytes("countrytex", {{10, 10, 4, 2, 400000, 400000, 1, 1}}));
  WriteText(dir + "huge.xml",
            "<country><name>Huge</name><images><normal>land_normal</normal><over>huge_over</over>"
            "</images></country>");
  WritePng(dir + "huge.png", 16, 16, &MaskAlpha);
  EngineLogFile log;
  std::unique_ptr<cGuiCountry> country(Make(100, 100, "huge.xml"));
  EXPECT_EQ(country->GetMaskWidth(), 0);
  country->OnMouse(101, 101, 0);
  EXPECT_FALSE(country->IsHover());
  EXPECT_EQ(
      log.Count("Country file \"" + dir +
                "huge.xml\": the frame of 400000 x 400000 is larger than any picture; the country cannot be chosen"),
      1)
      << log.Text();
}

// The demo's countries draw from the file that is also their hit mask: when
// it is damaged the pictures are gone too, and the frame's rectangle at the
// country's place still answers, so the campaign can go on.
TEST_F(CountryTest, ACountryWhosePictureIsItsDamagedMaskStillAnswersAtItsPlace) {
  for (const char* img : {"one_normal", "one_over", "one_disabled", "one_info"})
    WriteFile(dir + img + ".def", SpriteDefBytes("one", {{10, 10, 4, 2, 8, 8, 1, 1}}));
  WriteText(dir + "one.xml",
            "<country><name>One</name><images><normal>one_normal</normal><over>one_over</over>"
            "<disabled>one_disabled</disabled><info>one_info</info></images></country>");
  WriteFile(dir + "one.png", {0x13, 0x37, 0xC0, 0xDE});
  std::unique_ptr<cGuiCountry> country(Make(100, 100, "one.xml"));
  ASSERT_NE(country->GetOverImage(), nullptr);
  EXPECT_EQ(country->GetOverImage()->GetMask(), nullptr);
  for (const auto& [x, y, hover] : {std::tuple{101.0f, 101.0f, true}, std::tuple{108.0f, 108.0f, true},
                                    std::tuple{100.0f, 104.0f, false}, std::tuple{109.0f, 104.0f, false}}) {
    country->OnMouse(x, y, 0);
    EXPECT_EQ(country->IsHover(), hover) << x << ", " << y;
  }
  // Where a drawn one has its centre (see OverImageColourAndCentre).
  float cx = 0, cy = 0;
  country->GetCenter(cx, cy);
  EXPECT_FLOAT_EQ(cx, 99.5f + 1 + 4);
  EXPECT_FLOAT_EQ(cy, 99.5f + 1 + 4);
}

namespace {
// The over image's own definition for a case: a country file "<name>.xml"
// beside the land's files, its mask the land's.
void WriteOverCase(const std::string& dir, const std::string& name, const std::string& images,
                   const std::vector<std::uint8_t>& overDef) {
  if (!overDef.empty()) WriteFile(dir + name + "_over.def", overDef);
  WriteText(dir + name + ".xml", "<country><name>" + name + "</name><images>" + images + "</images></country>");
  std::filesystem::copy_file(dir + "land.png", dir + name + ".png");
}
}  // namespace

// A country that can never be chosen says why: no over image, an over
// image without frames, a frame with no area, a mask that is whole but
// clear. None of them reacts to the pointer.
TEST_F(CountryTest, ACountryThatCanNeverBeChosenIsNamed) {
  const std::string normal = "<normal>land_normal</normal>";
  const std::string over = "<over>{name}_over</over>";
  const struct Case {
    std::string name;
    std::string images;
    std::vector<std::uint8_t> overDef;
    std::string why;  // the line's text after the country file's name
  } cases[] = {
      {"noover", normal, {}, "\" has no over image: the country cannot be chosen"},
      {"noframes", normal + over, SpriteDefBytes("countrytex", {}),
       "\": its over image has no frames; the country cannot be chosen"},
      {"nowidth", normal + over, SpriteDefBytes("countrytex", {{10, 10, 4, 2, 0, 8, 1, 1}}),
       "\": the frame of its over image is 0 x 8; the country cannot be chosen"},
      {"negative", normal + over, SpriteDefBytes("countrytex", {{10, 10, 4, 2, 8, -3, 1, 1}}),
       "\": the frame of its over image is 8 x -3; the country cannot be chosen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string images = c.images;
    if (const auto at = images.find("{name}"); at != std::string::npos) images.replace(at, 6, c.name);
    WriteOverCase(dir, c.name, images, c.overDef);
    EngineLogFile log;
    std::unique_ptr<cGuiCountry> country(Make(100, 100, (c.name + ".xml").c_str()));
    for (float xy = 100; xy < 112; xy += 1) country->OnMouse(xy, xy, 1);
    EXPECT_FALSE(country->IsHover());
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(log.Count("Country file \"" + dir + c.name + ".xml" + c.why), 1) << log.Text();
  }
}

// A frame without a logical width or height would draw the over image at
// no size, and the country could never be pointed at, with nothing said:
// it is shown at its picture's size, answers where its shape is, and is
// named.
TEST_F(CountryTest, AFrameWithoutALogicalSizeIsShownAtItsPicturesSizeAndNamed) {
  const struct Case {
    std::string name;
    std::int32_t width, height;
  } cases[] = {{"nolwidth", 0, 10}, {"nolheight", 10, 0}, {"nolsize", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOverCase(dir, c.name, "<normal>land_normal</normal><over>" + c.name + "_over</over>",
                  SpriteDefBytes("countrytex", {{c.width, c.height, 4, 2, 8, 8, 1, 1}}));
    EngineLogFile log;
    std::unique_ptr<cGuiCountry> country(Make(100, 100, (c.name + ".xml").c_str()));
    float w = 0, h = 0;
    country->GetOverImage()->GetSize(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    country->OnMouse(101, 101, 1);
    EXPECT_TRUE(country->IsHover());
    EXPECT_EQ(rec.Clicks(), (std::vector<std::string>{"enter land 101,101 1", "down land 101,101 1"}));
    rec.events.clear();
    EXPECT_EQ(log.Count("Country file \"" + dir + c.name + ".xml\": the over image \"" + c.name +
                        "_over\" has a frame of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                        "; it is shown at its picture's size, 8 x 8"),
              1)
        << log.Text();
    EXPECT_EQ(log.Count("Country file"), 1) << log.Text();
  }
}

TEST_F(CountryTest, AWholeButClearHitMaskKeepsTheCountryUnchoosableAndSaysSo) {
  std::filesystem::copy_file(dir + "land.xml", dir + "clear.xml");
  WritePng(dir + "clear.png", 16, 16, [](int, int) -> std::uint8_t { return 64; });
  EngineLogFile log;
  std::unique_ptr<cGuiCountry> country(Make(100, 100, "clear.xml"));
  ASSERT_EQ(country->GetMaskWidth(), 8);
  for (float xy = 100; xy < 112; xy += 1) country->OnMouse(xy, xy, 1);
  EXPECT_FALSE(country->IsHover());
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(log.Count("Hit mask \"" + dir +
                      "clear.png\" has no texel above alpha 64 in its frame: the country cannot "
                      "be chosen"),
            1)
      << log.Text();
  EXPECT_EQ(log.Count("rectangle"), 0) << log.Text();
}

// Offsets place a country's pictures on the map; damaged ones of +-2^31
// would put it, and the shape to point at, far off. They are held to the
// map (its parent's size, else the menu's page) and named.
TEST_F(CountryTest, OffsetsOffTheMapAreHeldToIt) {
  const std::int32_t lowest = INT32_MIN, highest = INT32_MAX;
  WriteOverCase(dir, "far", "<normal>far_over</normal><over>far_over</over>",
                SpriteDefBytes("countrytex", {{10, 10, 4, 2, 8, 8, lowest, highest}}));
  for (const auto& [mapW, mapH] : {std::pair{0.0f, 0.0f}, std::pair{300.0f, 200.0f}}) {
    SCOPED_TRACE(mapW);
    cGuiElement map(&manager, "map", nullptr);
    map.SetSize(mapW, mapH);
    const int heldY = mapW > 0 ? 200 - 8 : 768 - 8;
    EngineLogFile log;
    auto* country = new cGuiCountry(&manager, "far", (dir + "far.xml").c_str(), &map);
    country->SetListener(&rec);
    const std::string why = "Country file \"" + dir + "far.xml\": the %s image \"far_over\" is placed at (" +
                            std::to_string(lowest) + ", " + std::to_string(highest) + "), off the " +
                            (mapW > 0 ? "300 x 200" : "1024 x 768") + " map; it is held to (0, " +
                            std::to_string(heldY) + ")";
    for (const char* image : {"normal", "over"}) {
      std::string line = why;
      line.replace(line.find("%s"), 2, image);
      EXPECT_EQ(log.Count(line), 1) << log.Text();
    }
    float cx = 0, cy = 0;
    country->GetCenter(cx, cy);
    EXPECT_FLOAT_EQ(cx, -0.5f + 0 + 4);
    EXPECT_FLOAT_EQ(cy, -0.5f + static_cast<float>(heldY) + 4);
    // The shape answers where it is drawn: the mask's opaque corner.
    country->OnMouse(0, static_cast<float>(heldY), 0);
    EXPECT_TRUE(country->IsHover());
    delete country;
  }
}

// The names a country file gives its pictures stay inside the install:
// one that climbs out is refused and named with the country file, and the
// bait there is never read.
TEST_F(CountryTest, PictureNamesLeadingOutOfTheInstallAreRefusedWithTheCountryFile) {
  TempDir outside("velmora-bait");
  WriteFile(outside.path / "bait.def", SpriteDefBytes("bait", {{10, 10, 0, 0, 8, 8, 0, 0}}));
  WritePng(outside.path / "bait.png", 16, 16, &MaskAlpha);
  // Up out of the install and down into the bait's folder beside it: a
  // short name, whatever the length of the temp folder's path.
  const std::string bait = std::filesystem::relative(outside.path, dir).string() + "/bait";
  WriteText(dir + "lure.xml", "<country><name>Lure</name><images><normal>" + bait + "</normal><over>" + bait +
                                  "</over></images></country>");
  std::filesystem::copy_file(dir + "land.png", dir + "lure.png");
  Vision::File.AddRootDirectory(root.c_str());
  EngineLogFile log;
  std::unique_ptr<cGuiCountry> country(Make(100, 100, "lure.xml"));
  ASSERT_NE(country->GetOverImage(), nullptr);
  EXPECT_EQ(country->GetOverImage()->GetFrameCount(), 0);
  EXPECT_EQ(country->GetNormalImage()->GetMask(), nullptr);
  EXPECT_EQ(log.Count("Name \"" + dir + bait + ".def\" in \"" + dir +
                      "lure.xml\" is refused: it leads outside the install and data folders"),
            2)
      << log.Text();
  EXPECT_EQ(
      log.Count("Country file \"" + dir + "lure.xml\": its over image has no frames; the country cannot be chosen"), 1)
      << log.Text();
}
