// The sprite tool's pictures that stand for words: its text lands inside
// its box in the build's font, and the staged HUD gives every icon a
// picture of its own.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

int RunSpritegen(const fs::path& description, const fs::path& out, const std::string& font) {
  std::string command =
      std::string("'") + VELMORA_SPRITEGEN + "' '" + description.string() + "' '" + out.string() + "'";
  if (!font.empty()) command += " '" + font + "'";
  command += " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rgba {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  explicit Rgba(const fs::path& file) {
    int n = 0;
    if (stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4)) {
      px.assign(data, data + static_cast<std::size_t>(w) * h * 4);
      stbi_image_free(data);
    }
  }
  const std::uint8_t* At(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
  // Pixels with any cover inside the rectangle.
  int Covered(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y)[3] > 0;
    return n;
  }
};

// Text in a box: the words are drawn, wrapped inside the box (nothing falls
// outside it), and different words give different pictures.
TEST(SpriteText, WordsAreDrawnInsideTheirBox) {
  TempDir dir{"velmora-spritegen"};
  std::ofstream(dir.path / "t.txt") << "texture t 200 120\n"
                                       "text 10 10 80 100 16 255 255 255 255 left Frozen bay rescue mission\n"
                                       "text 110 10 80 100 16 255 255 255 255 left Night watch convoy bridge\n";
  ASSERT_EQ(RunSpritegen(dir.path / "t.txt", dir.path, VELMORA_FONT_SOURCE), 0);
  const Rgba t(dir.path / "t.png");
  ASSERT_EQ(t.w, 200);
  const int inside = t.Covered(10, 10, 90, 110), other = t.Covered(110, 10, 190, 110);
  EXPECT_GT(inside, 150);
  EXPECT_GT(other, 150);
  EXPECT_EQ(t.Covered(0, 0, 200, 120), inside + other) << "ink outside the boxes";
  // Four words wider together than the box: more than one line.
  EXPECT_GT(t.Covered(10, 40, 90, 110), 30);
  int differ = 0;
  for (int y = 10; y < 110; ++y)
    for (int x = 0; x < 80; ++x) differ += (t.At(10 + x, y)[3] > 0) != (t.At(110 + x, y)[3] > 0);
  EXPECT_GT(differ, 100);
}

// A text without the font argument, or with a file that is no font, is an
// error that names the problem instead of a blank picture.
TEST(SpriteText, TextWithoutAUsableFontFails) {
  TempDir dir{"velmora-spritegen"};
  std::ofstream(dir.path / "t.txt") << "texture t 64 32\ntext 0 0 64 32 12 255 255 255 255 left Demoland\n";
  std::ofstream(dir.path / "bad.ttf") << "not a font";
  for (const std::string& font : {std::string(), (dir.path / "bad.ttf").string()}) {
    SCOPED_TRACE(font);
    EXPECT_NE(RunSpritegen(dir.path / "t.txt", dir.path, font), 0);
  }
}

// Words that do not all fit the box's height are an error that names the
// line, not a picture with its last lines cut off (a briefing's time limit
// or the keys it asks for would be lost without a word). The same words fit
// a box one line taller.
TEST(SpriteText, TextTallerThanItsBoxFails) {
  TempDir dir{"velmora-spritegen"};
  const std::string words = "Hold Space as you fly at it. Time: 6 minutes.";
  for (const auto& [height, fits] : {std::pair{16, false}, std::pair{40, false}, std::pair{120, true}}) {
    SCOPED_TRACE(height);
    std::ofstream(dir.path / "t.txt") << "texture t 200 120\ntext 10 0 80 " << height << " 16 255 255 255 255 left "
                                      << words << "\n";
    const int status = RunSpritegen(dir.path / "t.txt", dir.path, VELMORA_FONT_SOURCE);
    EXPECT_EQ(status == 0, fits);
  }
}

struct Frame {
  int w, h, sx, sy, sw, sh;
};

std::vector<Frame> ReadDef(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&b](std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                     static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  std::vector<Frame> frames;
  if (b.size() < 8) return frames;
  const std::size_t count_at = 4 + static_cast<std::size_t>(u32(0));
  const int count = u32(count_at);
  for (int i = 0; i < count && count_at + 4 + (i + 1) * 32 <= b.size(); ++i) {
    const std::size_t at = count_at + 4 + static_cast<std::size_t>(i) * 32;
    frames.push_back({u32(at), u32(at + 4), u32(at + 8), u32(at + 12), u32(at + 16), u32(at + 20)});
  }
  return frames;
}

// Every icon of the staged HUD shows a frame no other kind of icon shows,
// and the frames' pictures are drawn and differ from each other pixel by
// pixel: no two icons read the same at a glance.
TEST(StagedHud, EveryIconHasAPictureOfItsOwn) {
  const fs::path stage(VELMORA_STAGE_DIR);
  TiXmlDocument doc((stage / "gfx/screens/ingame/hud.xml").string().c_str());
  ASSERT_TRUE(doc.LoadFile());
  const std::vector<Frame> frames = ReadDef(stage / "gfx/screens/ingame/hud.def");
  const Rgba sheet(stage / "gfx/screens/ingame/hud.png");
  ASSERT_FALSE(frames.empty());
  ASSERT_GT(sheet.w, 0);
  // Icon kinds and the elements that show them (a helicopter's variants,
  // the three lives share a kind).
  const std::map<std::string, std::string> kinds = {{"rocket", "rocket"},
                                                    {"mg", "gun"},
                                                    {"crew", "crew"},
                                                    {"crewWarn", "crew warning"},
                                                    {"fuelICO", "fuel"},
                                                    {"life_1", "life"},
                                                    {"life_2", "life"},
                                                    {"life_3", "life"},
                                                    {"huey", "helicopter"},
                                                    {"MediHuey", "helicopter"},
                                                    {"blackhawk", "helicopter"},
                                                    {"hueyHIT", "hit"},
                                                    {"MediHueyHIT", "hit"},
                                                    {"blackhawkHIT", "hit"},
                                                    {"truckNormal", "truck"},
                                                    {"truckHurry", "truck hurry"},
                                                    {"radarwarning", "radar alarm"}};
  std::map<std::string, int> frameOfKind;
  std::map<std::string, int> seen;
  std::vector<const TiXmlElement*> open = {doc.RootElement()};
  while (!open.empty()) {
    const TiXmlElement* e = open.back();
    open.pop_back();
    for (const TiXmlElement* c = e->FirstChildElement("element"); c; c = c->NextSiblingElement("element"))
      open.push_back(c);
    const char* name = e->Attribute("name");
    const auto kind = name ? kinds.find(name) : kinds.end();
    if (kind == kinds.end()) continue;
    const TiXmlElement* frame =
        e->FirstChildElement("picture") ? e->FirstChildElement("picture")->FirstChildElement("frame") : nullptr;
    ASSERT_TRUE(frame && frame->GetText()) << name;
    const int f = std::atoi(frame->GetText());
    ++seen[name];
    SCOPED_TRACE(name);
    ASSERT_GE(f, 0);
    ASSERT_LT(f, static_cast<int>(frames.size()));
    const auto [it, fresh] = frameOfKind.emplace(kind->second, f);
    EXPECT_EQ(it->second, f) << "one kind, one picture";
  }
  EXPECT_EQ(seen.size(), kinds.size()) << "an icon is missing from the HUD";
  for (const auto& [a, fa] : frameOfKind) {
    const Frame& p = frames[fa];
    EXPECT_GT(sheet.Covered(p.sx, p.sy, p.sx + p.sw, p.sy + p.sh), p.sw * p.sh / 8) << a << " is drawn";
    for (const auto& [b, fb] : frameOfKind) {
      if (a >= b) continue;
      SCOPED_TRACE(a + " / " + b);
      EXPECT_NE(fa, fb);
      const Frame& q = frames[fb];
      int differ = 0;
      for (int y = 0; y < std::min(p.sh, q.sh); ++y)
        for (int x = 0; x < std::min(p.sw, q.sw); ++x) {
          const std::uint8_t *u = sheet.At(p.sx + x, p.sy + y), *v = sheet.At(q.sx + x, q.sy + y);
          differ += std::abs(u[0] - v[0]) + std::abs(u[1] - v[1]) + std::abs(u[2] - v[2]) + std::abs(u[3] - v[3]) > 96;
        }
      EXPECT_GT(differ, 40);
    }
  }
}

// The HUD's warnings are drawn in the page's order, each element over the
// ones before it: a warning that a later element covers flashes unseen. No
// element drawn after a warning may overlap it.
TEST(StagedHud, NoLaterElementCoversAWarning) {
  TiXmlDocument doc((fs::path(VELMORA_STAGE_DIR) / "gfx/screens/ingame/hud.xml").string().c_str());
  ASSERT_TRUE(doc.LoadFile());
  struct Placed {
    std::string name;
    int x0, y0, x1, y1;
  };
  std::vector<Placed> drawn;  // in drawing order, on the page's coordinates
  auto number = [](const TiXmlElement* rect, const char* field) {
    const TiXmlElement* e = rect ? rect->FirstChildElement(field) : nullptr;
    return e && e->GetText() ? std::atoi(e->GetText()) : 0;
  };
  auto walk = [&](auto&& self, const TiXmlElement* e, int ox, int oy) -> void {
    for (const TiXmlElement* c = e->FirstChildElement("element"); c; c = c->NextSiblingElement("element")) {
      const TiXmlElement* rect = c->FirstChildElement("relativerect");
      const int x = ox + number(rect, "x"), y = oy + number(rect, "y");
      const char* name = c->Attribute("name");
      // Windows only hold their children; pictures and labels draw.
      const char* type = c->Attribute("type");
      if (!type || std::string(type) != "window")
        drawn.push_back({name ? name : "", x, y, x + number(rect, "width"), y + number(rect, "height")});
      self(self, c, x, y);
    }
  };
  walk(walk, doc.RootElement(), 0, 0);
  for (const char* warning : {"radarwarning", "crewWarn", "fuelICO"}) {
    SCOPED_TRACE(warning);
    size_t at = 0;
    while (at < drawn.size() && drawn[at].name != warning) ++at;
    ASSERT_LT(at, drawn.size());
    const Placed& w = drawn[at];
    for (size_t i = at + 1; i < drawn.size(); ++i) {
      const Placed& o = drawn[i];
      EXPECT_FALSE(o.x0 < w.x1 && w.x0 < o.x1 && o.y0 < w.y1 && w.y0 < o.y1) << o.name << " covers it";
    }
  }
}

}  // namespace

namespace {

const TiXmlElement* Child(const TiXmlElement* parent, const std::string& name) {
  for (const TiXmlElement* c = parent ? parent->FirstChildElement("element") : nullptr; c;
       c = c->NextSiblingElement("element"))
    if (c->Attribute("name") && name == c->Attribute("name")) return c;
  return nullptr;
}

int RectValue(const TiXmlElement* e, const char* field) {
  const TiXmlElement* rect = e ? e->FirstChildElement("relativerect") : nullptr;
  const TiXmlElement* v = rect ? rect->FirstChildElement(field) : nullptr;
  return v && v->GetText() ? std::atoi(v->GetText()) : -1;
}

}  // namespace

// The convoy indicator moves the truck's icon from x 5 (the truck at its
// farthest from the bridge) to x 174 (at the bridge) inside its window: the
// track drawn under it spans that whole path and the icon's width past its
// end, at the size of its own picture, and the picture is drawn from one
// end to the other, so the icon never runs off the bar.
TEST(StagedHud, TheConvoyTrackSpansTheTrucksWholePath) {
  const fs::path stage(VELMORA_STAGE_DIR);
  TiXmlDocument doc((stage / "gfx/screens/ingame/hud.xml").string().c_str());
  ASSERT_TRUE(doc.LoadFile());
  const TiXmlElement* truck = Child(Child(Child(doc.RootElement(), "hud"), "top"), "truck");
  ASSERT_NE(truck, nullptr);
  const TiXmlElement* track = Child(truck, "background");
  const TiXmlElement* icon = Child(truck, "truckNormal");
  ASSERT_TRUE(track && icon);
  const int x = RectValue(track, "x"), w = RectValue(track, "width"), iconW = RectValue(icon, "width");
  ASSERT_GT(iconW, 0);
  EXPECT_LE(x, 5);
  EXPECT_GE(x + w, 174 + iconW);
  EXPECT_GE(RectValue(truck, "width"), x + w) << "the window holds its track";

  const std::vector<Frame> frames = ReadDef(stage / "gfx/screens/ingame/hud.def");
  const Rgba sheet(stage / "gfx/screens/ingame/hud.png");
  const TiXmlElement* frameText = track->FirstChildElement("picture")->FirstChildElement("frame");
  ASSERT_TRUE(frameText && frameText->GetText());
  const int f = std::atoi(frameText->GetText());
  ASSERT_GE(f, 0);
  ASSERT_LT(f, static_cast<int>(frames.size()));
  const Frame& p = frames[f];
  EXPECT_EQ(p.sw, w) << "drawn at its own size, not stretched";
  EXPECT_EQ(p.sh, RectValue(track, "height"));
  for (const int column : {0, p.sw / 2, p.sw - 1}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(sheet.Covered(p.sx + column, p.sy, p.sx + column + 1, p.sy + p.sh), p.sh);
  }
}

namespace {

// The picture a button element shows in one of its states: its frame's
// rectangle on the sheet, or none when the element or its frame is missing.
const Frame* StateFrame(const TiXmlElement* button, const char* state, const std::vector<Frame>& frames) {
  const TiXmlElement* s = button ? button->FirstChildElement(state) : nullptr;
  const TiXmlElement* p = s ? s->FirstChildElement("picture") : nullptr;
  const TiXmlElement* f = p ? p->FirstChildElement("frame") : nullptr;
  if (!f || !f->GetText()) return nullptr;
  const int index = std::atoi(f->GetText());
  return index >= 0 && index < static_cast<int>(frames.size()) ? &frames[static_cast<std::size_t>(index)] : nullptr;
}

// How bright a frame looks laid over the menu's dark background: the mean
// of its pixels blended by their cover over that colour.
double Seen(const Rgba& sheet, const Frame& f) {
  const double background[3] = {14, 26, 46};
  double sum = 0;
  for (int y = f.sy; y < f.sy + f.sh; ++y)
    for (int x = f.sx; x < f.sx + f.sw; ++x) {
      const std::uint8_t* p = sheet.At(x, y);
      for (int k = 0; k < 3; ++k) sum += (p[k] * p[3] + background[k] * (255 - p[3])) / 255.0;
    }
  return sum / (3.0 * f.sw * f.sh);
}

}  // namespace

// The load page marks the chosen savegame with its row button's disabled
// picture. That row must read as chosen: a bar filled edge to edge and
// clearly brighter than the plain rows, which all share one picture. The
// other buttons' disabled picture stays dimmer than their normal one, so a
// disabled Load or Delete still looks switched off.
TEST(StagedMenu, TheChosenSavegameRowIsLitAndThePlainRowsAreNot) {
  const fs::path stage(VELMORA_STAGE_DIR);
  TiXmlDocument doc((stage / "gfx/screens/menu/screen.xml").string().c_str());
  ASSERT_TRUE(doc.LoadFile());
  const std::vector<Frame> frames = ReadDef(stage / "gfx/screens/menu/widgets.def");
  const Rgba sheet(stage / "gfx/screens/menu/widgets.png");
  ASSERT_GT(sheet.w, 0);
  const TiXmlElement* page = Child(doc.RootElement(), "loadgame");
  ASSERT_NE(page, nullptr);
  const Frame* plain = nullptr;
  const Frame* chosen = nullptr;
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const TiXmlElement* row = Child(page, "btnLoadGameListEntry" + std::to_string(i));
    const Frame* normal = StateFrame(row, "normal", frames);
    const Frame* disabled = StateFrame(row, "disabled", frames);
    ASSERT_TRUE(normal && disabled);
    if (!plain) plain = normal, chosen = disabled;
    EXPECT_EQ(normal, plain) << "every plain row looks the same";
    EXPECT_EQ(disabled, chosen) << "every chosen row looks the same";
  }
  EXPECT_GT(Seen(sheet, *chosen), Seen(sheet, *plain) + 40);
  EXPECT_EQ(sheet.Covered(chosen->sx, chosen->sy, chosen->sx + chosen->sw, chosen->sy + chosen->sh),
            chosen->sw * chosen->sh)
      << "the chosen bar is filled";
  for (const char* name : {"btnLoadGameLoad", "btnLoadGameDelete"}) {
    SCOPED_TRACE(name);
    const TiXmlElement* button = Child(page, name);
    const Frame* normal = StateFrame(button, "normal", frames);
    const Frame* disabled = StateFrame(button, "disabled", frames);
    ASSERT_TRUE(normal && disabled);
    EXPECT_LT(Seen(sheet, *disabled), Seen(sheet, *normal));
  }
}
