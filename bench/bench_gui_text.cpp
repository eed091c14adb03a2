// Text layout cost: every relayout of a label rebuilds all its glyph frames.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_xml.h"
#include "game/gui/text_object.h"

namespace {
// Times laying out and measuring text in a font made up in memory. Font() fills a definition and
// parses it on first use, and both benchmarks share the result. Text() supplies words cut to the
// asked length, and the layout benchmark calls Layout itself on each pass, as the label's text
// does not change between passes.
cBitmapFont& Font() {
  static cBitmapFont font;
  static bool ready = [] {
    std::vector<std::uint8_t> def(cBitmapFont::kDefSize, 0);
    def[68] = 16;
    for (int c = 0; c < 256; ++c) {
      // Records lie 14 bytes apart from offset 76. The cells form a 16 by 16 grid: c = 65 gives 16
      // and 64, and the highest value, 240, still fits one byte.
      std::uint8_t* g = &def[76 + 14 * c];
      g[0] = static_cast<std::uint8_t>((c % 16) * 16);
      g[2] = static_cast<std::uint8_t>((c / 16) * 16);
      g[4] = 8;
      g[6] = 12;
      g[12] = 9;
    }
    return font.ParseDefinition(def.data(), def.size());
  }();
  (void)ready;
  return font;
}

// Adds whole words until there are at least n characters, then cuts the end: 16 gives "Rettung im
// Hochl".
std::string Text(int n) {
  std::string s;
  const char* words[] = {"Rettung ", "im ", "Hochland ", "beginnt ", "bei ", "Sonnenaufgang. "};
  for (int i = 0; s.size() < static_cast<std::size_t>(n); ++i) s += words[i % 6];
  s.resize(static_cast<std::size_t>(n));
  return s;
}
}  // namespace

static void BM_LayoutWrappedCentred(benchmark::State& state) {
  cTextObject text(&Font());
  cTextBox box{0, 0, 300, 400};
  text.SetBox(&box, false);
  text.SetAlignment(GUI_ALIGN_HCENTER, false);
  text.SetWordWrap(true, false);
  text.SetShadow(1, 1, V_RGBA_BLACK, false);
  text.SetAntialias(1, false);
  text.SetVisible(true, false);
  text.SetText(Text(static_cast<int>(state.range(0))).c_str(), false);
  for (auto _ : state) {
    text.Layout();
    benchmark::DoNotOptimize(text.GetFrameCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutWrappedCentred)->Arg(16)->Arg(200)->Arg(2000);

static void BM_Measure(benchmark::State& state) {
  std::string s = Text(static_cast<int>(state.range(0)));
  float w, h;
  for (auto _ : state) {
    Font().Measure(s.c_str(), 8, 300, w, h, false, 1, 0);
    benchmark::DoNotOptimize(w);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Measure)->Arg(200)->Arg(2000);
