/*
 * Turns the text of a replay script into a list of game devices and a list of timed input events.
 * ParseReplay walks the text line by line, splits each line into words and hands it to ParseDevice
 * or ParseEvent, chosen by the first word. Both return false with a reason on bad input;
 * ParseReplay then puts the line number in front and gives up. A device has to stand above the
 * events that name it, because an event is checked against the devices read so far. The caller's
 * script is written only once the whole text has parsed.
 */
#include "platform/dinput/input_replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dinput/key_codes.h"

namespace dinput_internal {
namespace {

// Carriage returns count as blanks, so files with Windows line ends give the same words.
std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Base 0 lets the prefix pick the base: "0x10" gives 16, "010" is octal and gives 8, and "08"
// fails because the 8 is left over. The range is inclusive, and out is written only on success.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error must
  // be wiped first.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || value < low || value > high) return false;
  *out = value;
  return true;
}

// The position in names is the axis number, so "rz" and "5" both give 5. Anything else gives -1.
int ParseJoyAxis(const std::string& text) {
  static const char* names[] = {"x", "y", "z", "rx", "ry", "rz", "s0", "s1"};
  for (int i = 0; i < 8; ++i)
    if (text == names[i]) return i;
  int64_t value;
  return ParseInt(text, 0, 7, &value) ? static_cast<int>(value) : -1;
}

// "joystick|gamepad <axes> <buttons> <povs> [ff] [name ...]"
bool ParseDevice(const std::vector<std::string>& w, dinput_fake::GameDeviceSpec* device, std::string* why) {
  int64_t axes, buttons, povs;
  if (w.size() < 4 || !ParseInt(w[1], 0, 8, &axes) || !ParseInt(w[2], 0, 128, &buttons) || !ParseInt(w[3], 0, 4, &povs)) {
    *why = "expected: " + w[0] + " <axes 0-8> <buttons 0-128> <povs 0-4> [ff] [name]";
    return false;
  }
  device->typeByte = w[0] == "gamepad" ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
  device->axes = static_cast<int>(axes);
  device->buttons = static_cast<int>(buttons);
  device->povs = static_cast<int>(povs);
  size_t next = 4;
  // Optional words go by position: "gamepad 6 10 1 ff My Pad" turns force feedback on and leaves
  // "My Pad" as the name.
  device->forceFeedback = w.size() > next && w[next] == "ff";
  if (device->forceFeedback) ++next;
  std::string name;
  for (; next < w.size(); ++next) name += (name.empty() ? "" : " ") + w[next];
  // Without a name in the script the spec keeps its default one.
  if (!name.empty()) device->name = name;
  return true;
}

// Needs at least one word in w. On failure the event may be half filled; ParseReplay then drops
// it.
bool ParseEvent(const std::vector<std::string>& w, int deviceCount, ReplayEvent* event, std::string* why) {
  if (!ParseInt(w[0], 0, INT32_MAX, &event->frame)) {
    *why = "bad frame number '" + w[0] + "'";
    return false;
  }
  // A line holding just a frame number gives an empty word, which matches no input and ends at the
  // last error below.
  const std::string& what = w.size() > 1 ? w[1] : std::string();
  using Kind = ReplayEvent::Kind;
  auto fail = [&](const std::string& text) {
    *why = text;
    return false;
  };
  if (what == "key") {
    if (w.size() != 4) return fail("expected: <frame> key <DIK_NAME|code> <0|1>");
    event->kind = Kind::Key;
    event->index = ParseKeyCode(w[2]);
    if (event->index < 0) return fail("unknown key '" + w[2] + "'");
    if (!ParseInt(w[3], 0, 1, &event->value)) return fail("key value must be 0 or 1");
    return true;
  }
  if (what == "mouse") {
    if (w.size() == 4 && (w[2] == "x" || w[2] == "y" || w[2] == "z")) {
      event->kind = Kind::MouseAxis;
      // The three letters are adjacent, so x, y and z become 0, 1 and 2.
      event->index = w[2][0] - 'x';
      if (!ParseInt(w[3], -1000000, 1000000, &event->value)) return fail("bad mouse movement '" + w[3] + "'");
      return true;
    }
    int64_t button;
    if (w.size() == 5 && w[2] == "button" && ParseInt(w[3], 0, 7, &button) && ParseInt(w[4], 0, 1, &event->value)) {
      event->kind = Kind::MouseButton;
      event->index = static_cast<int>(button);
      return true;
    }
    return fail("expected: <frame> mouse x|y|z <delta> or <frame> mouse button <0-7> <0|1>");
  }
  if (what == "focus") {
    if (w.size() != 3 || !ParseInt(w[2], 0, 1, &event->value)) return fail("expected: <frame> focus <0|1>");
    event->kind = Kind::Focus;
    return true;
  }
  if (what.rfind("joy", 0) == 0) {
    int64_t device;
    // "joy1" leaves "1", the second declared device. A bare "joy" leaves nothing, which ParseInt
    // refuses.
    if (!ParseInt(what.substr(3), 0, 255, &device) || device >= deviceCount)
      return fail("unknown game device '" + what + "' (declare it first)");
    event->device = static_cast<int>(device);
    if (w.size() != 5) return fail("expected: <frame> " + what + " axis|button|pov <n> <value>");
    int64_t index;
    if (w[2] == "axis") {
      event->kind = Kind::JoyAxis;
      event->index = ParseJoyAxis(w[3]);
      if (event->index < 0) return fail("bad axis '" + w[3] + "'");
      if (!ParseInt(w[4], 0, 65535, &event->value)) return fail("axis value must be 0..65535");
      return true;
    }
    // A bad button number does not fail here but falls through to the general format message
    // below.
    if (w[2] == "button" && ParseInt(w[3], 0, 127, &index)) {
      event->kind = Kind::JoyButton;
      event->index = static_cast<int>(index);
      if (!ParseInt(w[4], 0, 1, &event->value)) return fail("button value must be 0 or 1");
      return true;
    }
    if (w[2] == "pov" && ParseInt(w[3], 0, 3, &index)) {
      event->kind = Kind::JoyPov;
      event->index = static_cast<int>(index);
      // POV angles are hundredths of a degree clockwise from up, so 9000 is right; -1 means
      // centred.
      if (!ParseInt(w[4], -1, 35999, &event->value)) return fail("pov value must be -1 or 0..35999");
      return true;
    }
    return fail("expected: <frame> " + what + " axis|button|pov <n> <value>");
  }
  return fail("unknown input '" + what + "'");
}

}  // namespace

bool ParseReplay(std::string_view text, ReplayScript* script, std::string* error) {
  ReplayScript result;
  size_t lineNumber = 0;
  size_t pos = 0;
  // pos may equal the size, which gives one last empty line after a final newline. The next step
  // puts pos past the size and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string> words = Split(line);
    if (words.empty()) continue;
    std::string why;
    bool ok;
    if (words[0] == "joystick" || words[0] == "gamepad") {
      dinput_fake::GameDeviceSpec device;
      // At the limit ParseDevice is not called, so why stays empty and the message below can tell
      // this case from a bad line.
      ok = result.devices.size() < 64 && ParseDevice(words, &device, &why);
      if (ok) result.devices.push_back(device);
      else if (why.empty()) why = "too many game devices";
    } else {
      ReplayEvent event;
      ok = ParseEvent(words, static_cast<int>(result.devices.size()), &event, &why);
      if (ok) result.events.push_back(event);
    }
    if (!ok) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  // The sort must be stable: a press and a release of one key in the same frame have to stay in
  // file order.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const ReplayEvent& a, const ReplayEvent& b) { return a.frame < b.frame; });
  *script = std::move(result);
  return true;
}

}  // namespace dinput_internal
