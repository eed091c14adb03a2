// Writes a GUI screen file (the toolkit's XML) from a compact description,
// so the demo screens are edited as a page of short lines:
//   sheet <file>                          picture file of the widgets that follow
//   font <name>                           font of the labels and captions that follow
//   color <r> <g> <b> <a>                 text colour of the labels and captions that follow
//   page <name> [<initial focus>]         a top-level window over the 1024x768 screen
//   focus <item> [up=<n>] [down=<n>] [left=<n>] [right=<n>]
//   window <name> <x> <y> <w> <h>         a child window; "end" closes it
//   picture <name> <x> <y> <w> <h> <frame>
//   label <name> <x> <y> <w> <h> [left|center|right] [wrap]
//   button <name> <x> <y> <w> <h> [<first frame>]   frames: normal, over, pressed, disabled
//   edit <name> <x> <y> <w> <h> <max characters> <background frame> <caret frame>
//   enumerator <name> <x> <y> <w> <h>    arrows from frame 7, background 11, focus 15
//   slider <name> <x> <y> <w> <h>        track 16, thumb 17/18, focus 15
//   checkbox <name> <x> <y> <w> <h>      box 19, lit 22, disabled 23, mark 20
//   inputassoc <name> <x> <y> <w> <h>    field 11, active 21, focus 15
//   end                                   closes the innermost window or page
// Lines starting with '#' are comments. Text is written as Windows-1252.
// Usage: screengen <description> <output file>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drawing state shared by the whole run. Each element reads it at the moment its own line is
// formatted, so a change touches only later lines. It isn't saved per window: a font set inside a
// child window stays in force after that window's "end" and into the next page.
struct Style {
  std::string sheet = "gfx/screens/menu/widgets";
  std::string font = "default";
  int r = 255, g = 255, b = 255, a = 255;
};

std::string Rect(int x, int y, int w, int h) {
  std::ostringstream s;
  s << "<relativerect><x>" << x << "</x><y>" << y << "</y><width>" << w << "</width><height>" << h
    << "</height></relativerect>";
  return s.str();
}

std::string Color(int r, int g, int b, int a) {
  std::ostringstream s;
  s << "<color><red>" << r << "</red><green>" << g << "</green><blue>" << b << "</blue><alpha>" << a
    << "</alpha></color>";
  return s.str();
}

// The tint is fixed at opaque white, so "color" lines affect text and not pictures.
std::string Picture(const Style& st, int frame) {
  std::ostringstream s;
  s << "<picture><file>" << st.sheet << "</file><frame>" << frame << "</frame>" << Color(255, 255, 255, 255)
    << "</picture>";
  return s.str();
}

// Takes face and colour from the style, while the shadow is the same for all text: black at alpha
// 160, offset by 1 in x and y.
std::string Font(const Style& st, const std::string& align, bool wrap) {
  std::ostringstream s;
  s << "<font name=\"" << st.font << "\">" << Color(st.r, st.g, st.b, st.a) << "<align_h>" << align
    << "</align_h><align_v>center</align_v><wordwrap>" << (wrap ? "on" : "off")
    << "</wordwrap><antialias>1</antialias><shadow>" << Color(0, 0, 0, 160)
    << "<offset><x>1</x><y>1</y></offset></shadow></font>";
  return s.str();
}

// Neighbours of one item, by name. An empty direction means it wasn't given, and no tag is written
// for it.
struct Focus {
  std::string name, up, down, left, right;
};

// A page or window still being read. Its parts stay separate until "end", because the focus block
// is written ahead of the children although focus lines may come after them in the description.
struct Node {
  std::string open;  // text up to the children
  std::vector<Focus> focus;
  std::string initial;
  // Starts with the node's own rectangle, then collects finished children in input order.
  std::ostringstream body;
};

// Returns the exit code so that main can report and leave in one statement. For errors found after
// the read loop, the number is that of the last line read.
int Fail(int line, const std::string& text) {
  std::cerr << "screengen: line " << line << ": " << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: screengen <description> <output file>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "screengen: cannot read " << argv[1] << "\n";
    return 1;
  }
  Style style;
  std::ostringstream root;
  std::vector<Node*> stack;
  std::string line;
  int number = 0;
  // Adds finished text to the innermost open node. False means that no page is open, which the
  // widget branches turn into an error.
  auto emit = [&](const std::string& text) {
    if (stack.empty()) return false;
    stack.back()->body << text << "\n";
    return true;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    // Blank lines are skipped after counting, so reported numbers match the file. Spaces before
    // '#' are allowed, but a '#' later in a line is an ordinary word.
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "sheet") {
      words >> style.sheet;
    } else if (word == "font") {
      words >> style.font;
    } else if (word == "color") {
      words >> style.r >> style.g >> style.b >> style.a;
    } else if (word == "page" || word == "window") {
      std::string name;
      // These values serve a page, which reads no rectangle. A window must replace all four or the
      // run stops.
      int x = 0, y = 0, w = 1024, h = 768;
      words >> name;
      auto* node = new Node;
      if (word == "page") {
        if (!stack.empty()) return Fail(number, "a page inside a page");
        words >> node->initial;
      } else {
        if (stack.empty()) return Fail(number, "a window outside a page");
        if (!(words >> x >> y >> w >> h)) return Fail(number, "window needs x y w h");
      }
      node->open = "<element type=\"window\" name=\"" + name + "\">";
      node->body << Rect(x, y, w, h) << "\n";
      stack.push_back(node);
    } else if (word == "focus") {
      if (stack.empty()) return Fail(number, "focus outside a page");
      Focus f;
      words >> f.name;
      std::string dir;
      while (words >> dir) {
        const auto eq = dir.find('=');
        if (eq == std::string::npos) return Fail(number, "focus direction needs '='");
        // Split at the first '=': "up=start" gives key "up" and value "start".
        const std::string key = dir.substr(0, eq), value = dir.substr(eq + 1);
        if (key == "up") f.up = value;
        else if (key == "down") f.down = value;
        else if (key == "left") f.left = value;
        else if (key == "right") f.right = value;
        else return Fail(number, "unknown focus direction " + key);
      }
      // Goes to the outermost node, even when a child window is open, so each page carries one
      // focus list covering the items of its windows too.
      stack.front()->focus.push_back(f);
    } else if (word == "end") {
      if (stack.empty()) return Fail(number, "end without a window");
      Node* node = stack.back();
      // Popped before the text is handed on, so that emit below reaches the parent and not the
      // node being closed.
      stack.pop_back();
      std::ostringstream text;
      text << node->open << "\n";
      // Only a page can pass this test, since child windows receive neither focus items nor an
      // initial name.
      if (!node->focus.empty() || !node->initial.empty()) {
        text << "<focus>";
        if (!node->initial.empty()) text << "<initial>" << node->initial << "</initial>";
        for (const Focus& f : node->focus) {
          text << "<item name=\"" << f.name << "\">";
          if (!f.up.empty()) text << "<up>" << f.up << "</up>";
          if (!f.down.empty()) text << "<down>" << f.down << "</down>";
          if (!f.left.empty()) text << "<left>" << f.left << "</left>";
          if (!f.right.empty()) text << "<right>" << f.right << "</right>";
          text << "</item>";
        }
        text << "</focus>\n";
      }
      text << node->body.str() << "</element>";
      delete node;
      // An empty stack means a page was closed. It goes to the root, and another page may follow.
      if (stack.empty()) {
        root << text.str() << "\n";
      } else {
        emit(text.str());
      }
    } else if (word == "edit") {
      std::string name;
      int x, y, w, h, max, background, caret;
      if (!(words >> name >> x >> y >> w >> h >> max >> background >> caret))
        return Fail(number, "edit needs a name, x y w h, max characters, background and caret frames");
      std::ostringstream e;
      // The inner rectangles count from the edit's own corner. The text is inset by 10 at the
      // sides and 4 above and below: a 200 x 30 edit gets a 180 x 22 text area at 10,4.
      e << "<element type=\"edit\" name=\"" << name << "\">" << Rect(x, y, w, h) << "<cursor><file>" << style.sheet
        << "</file><frame>" << caret << "</frame>" << Color(255, 255, 255, 255) << "</cursor><maxcharacters>" << max
        << "</maxcharacters><background>" << Rect(0, 0, w, h) << Picture(style, background) << "</background><text>"
        << Rect(10, 4, w - 20, h - 8) << Font(style, "left", false) << "</text></element>";
      if (!emit(e.str())) return Fail(number, "edit outside a page");
    } else if (word == "enumerator" || word == "slider" || word == "checkbox" || word == "inputassoc") {
      std::string name;
      int x, y, w, h;
      if (!(words >> name >> x >> y >> w >> h)) return Fail(number, word + " needs a name and x y w h");
      std::ostringstream e;
      e << "<element type=\"" << word << "\" name=\"" << name << "\">" << Rect(x, y, w, h);
      // The array reference accepts exactly four frames, one for each entry of kStates and in that
      // order.
      auto framed = [&](int rx, int ry, int rw, int rh, const int(&frames)[4]) {
        static const char* kStates[] = {"normal", "over", "pressed", "disabled"};
        std::ostringstream t;
        for (int i = 0; i < 4; ++i)
          t << "<" << kStates[i] << ">" << Rect(rx, ry, rw, rh) << Picture(style, frames[i]) << "</" << kStates[i]
            << ">";
        return t.str();
      };
      // For pictures stored in sequence: first frame 7 gives 7, 8, 9 and 10.
      auto states = [&](int rx, int ry, int rw, int rh, int first) {
        return framed(rx, ry, rw, rh, {first, first + 1, first + 2, first + 3});
      };
      if (word == "enumerator") {
        // Square arrows of side h sit at both ends with the caption between them. At 200 x 24 the
        // caption starts at 24 and is 152 wide, and the right arrow starts at 176.
        e << "<background>" << Rect(0, 0, w, h) << Picture(style, 11) << "</background><caption>"
          << Rect(h, 0, w - 2 * h, h) << Font(style, "center", false) << "</caption><left>" << states(0, 0, h, h, 7)
          << "</left><right>" << states(w - h, 0, h, h, 7) << "</right><focus>" << Rect(0, 0, w, h)
          << Picture(style, 15) << "</focus>";
      } else if (word == "slider") {
        // The track is 8 high and centred: h = 24 puts it at y = 8. The thumb area is built from
        // the slider's own x and y, unlike the other rectangles, which start from 0. It gives up 8
        // at each end, half the thumb's width of 16.
        e << "<background>" << Rect(0, h / 2 - 4, w, 8) << Picture(style, 16) << "</background><thumb><area><x>" << x + 8
          << "</x><y>" << y << "</y><width>" << w - 16 << "</width><height>" << h << "</height></area><normal>"
          << Rect(0, 0, 16, h) << Picture(style, 17) << "</normal><over>" << Rect(0, 0, 16, h) << Picture(style, 18)
          << "</over></thumb><focus>" << Rect(0, 0, w, h) << Picture(style, 15) << "</focus>";
      } else if (word == "checkbox") {
        // Calls framed directly because the frames aren't consecutive: over and pressed share 22.
        // Box and mark are squares of side h, so w affects only the element's rectangle.
        e << framed(0, 0, h, h, {19, 22, 22, 23}) << "<checkbox>" << Rect(0, 0, h, h) << Picture(style, 20)
          << "</checkbox>";
      } else {
        e << "<normal>" << Rect(0, 0, w, h) << Picture(style, 11) << "</normal><active>" << Rect(0, 0, w, h)
          << Picture(style, 21) << "</active><caption>" << Rect(8, 2, w - 16, h - 4) << Font(style, "left", false)
          << "</caption><focus>" << Rect(0, 0, w, h) << Picture(style, 15) << "</focus>";
      }
      e << "</element>";
      if (!emit(e.str())) return Fail(number, word + " outside a page");
    } else if (word == "picture" || word == "label" || word == "button") {
      std::string name;
      int x, y, w, h;
      if (!(words >> name >> x >> y >> w >> h)) return Fail(number, word + " needs a name and x y w h");
      std::ostringstream e;
      if (word == "picture") {
        int frame = 0;
        words >> frame;
        e << "<element type=\"picture\" name=\"" << name << "\">" << Rect(x, y, w, h) << Picture(style, frame)
          << "</element>";
      } else if (word == "label") {
        std::string align = "left", option;
        bool wrap = false;
        // Any word but "wrap" becomes the alignment, so the two may come in either order and the
        // last alignment wins.
        while (words >> option) {
          if (option == "wrap") wrap = true;
          else align = option;
        }
        e << "<element type=\"label\" name=\"" << name << "\">" << Rect(x, y, w, h) << Font(style, align, wrap)
          << "</element>";
      } else {
        // Stays 1 when the line ends here, giving frames 1 to 4 for the four states.
        int first = 1;
        words >> first;
        e << "<element type=\"button\" name=\"" << name << "\">";
        static const char* kStates[] = {"normal", "over", "pressed", "disabled"};
        for (int s = 0; s < 4; ++s) {
          // A button has no rectangle of its own. Each state repeats the full position, picture
          // and caption.
          e << "<" << kStates[s] << ">" << Rect(x, y, w, h) << Picture(style, first + s) << "<caption>"
            << Rect(4, 2, w - 8, h - 4) << Font(style, "center", false) << "</caption></" << kStates[s] << ">";
        }
        e << "</element>";
      }
      if (!emit(e.str())) return Fail(number, word + " outside a page");
    } else {
      return Fail(number, "unknown word " + word);
    }
  }
  // Catches open child windows as well, before any output file is created.
  if (!stack.empty()) return Fail(number, "a page is not closed");
  // The real output path is touched only by the final rename, so an error before that leaves an
  // earlier file as it was.
  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    // The enclosing block closes the stream before the rename. Binary mode keeps line ends as a
    // single newline on Windows too.
    std::ofstream out(temp, std::ios::binary);
    // Names are copied byte for byte from the description, so it must already be in Windows-1252
    // to match this declaration.
    out << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gui>\n" << root.str() << "</gui>\n";
    if (!out) return Fail(number, "cannot write the output");
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) return Fail(number, "cannot rename the output");
  return 0;
}
