#include "game/screens/mission_description.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <tinyxml.h>

#include "game/screens/campaign_name.h"
#include "platform/base/case_fold.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"

namespace {

// How far the values that later become pixel positions and scroll steps may
// reach: far beyond any drawn mission, well inside 32-bit integers.
constexpr double kGroundFogLimit = 100000.0;
constexpr double kLayerSpeedLimit = 100.0;
constexpr double kLayerPositionLimit = 100.0;

// Copies text cut to the member's width minus one, terminated, with every
// "|" turned into a line feed (the files write line breaks that way).
template <std::size_t N>
void CopyText(char (&member)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(member, text.data(), n);
  member[n] = '\0';
  std::replace(member, member + n, '|', '\n');
}

// The text of an element: its first child must be a text node. A text node
// without a value reads as "".
bool TextOf(const TiXmlElement* element, std::string& out) {
  if (!element) return false;
  const TiXmlNode* first = element->FirstChild();
  if (!first || !first->ToText()) return false;
  const char* value = first->Value();
  out = value ? value : "";
  return true;
}

bool ChildText(const TiXmlElement* parent, const char* name, std::string& out) {
  return parent && TextOf(parent->FirstChildElement(name), out);
}

template <std::size_t N>
bool ReadText(const TiXmlElement* parent, const char* name, char (&member)[N]) {
  std::string text;
  if (!ChildText(parent, name, text)) return false;
  CopyText(member, text);
  return true;
}

// A decimal integer as the C conversion reads it: leading blanks, an
// optional sign, digits; anything else gives 0. Out-of-range numbers are
// pinned to the int32 range instead of wrapping.
std::int32_t ParseInt(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

bool ReadInt(const TiXmlElement* parent, const char* name, std::int32_t& value) {
  value = 0;
  std::string text;
  if (!ChildText(parent, name, text)) return false;
  value = ParseInt(text);
  return true;
}

bool ReadMasked(const TiXmlElement* parent, const char* name, cEncodedValue& value) {
  std::int32_t number = 0;
  if (!ReadInt(parent, name, number)) return false;
  value.Set(number);
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm:ss", exactly eight characters, hours below 24, minutes and seconds
// below 60. A failed read leaves 0, 0, 0.
bool ReadClock(const TiXmlElement* parent, const char* name, cMissionClock& clock) {
  clock = cMissionClock{};
  char text[16];
  std::string raw;
  if (!ChildText(parent, name, raw)) return false;
  CopyText(text, raw);
  if (std::strlen(text) != 8 || text[2] != ':' || text[5] != ':') return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!IsDigit(text[i])) return false;
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  const int seconds = (text[6] - '0') * 10 + (text[7] - '0');
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  clock.m_Hours.Set(hours);
  clock.m_Minutes.Set(minutes);
  clock.m_Seconds.Set(seconds);
  return true;
}

// The words of a list joined by ";"; empty words are skipped.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool SameNoCase(std::string_view a, std::string_view b) { return case_fold::AsciiLower(a) == case_fold::AsciiLower(b); }

// A file name that becomes a path: it must fit its member whole (a cut name
// would open another file) and must not leave its folder. Why a name was
// refused goes to why. With leadingSlash one '/' may open the name: the
// atmosphere loop is sfx/music followed directly by its name, so the files
// write "/atmo_jungle".
template <std::size_t N>
bool AcceptName(const std::string& text, char (&member)[N], std::string& why, bool leadingSlash = false) {
  if (text.size() > N - 1) {
    why = "is longer than " + std::to_string(N - 1) + " characters";
    return false;
  }
  const std::size_t skip = leadingSlash && !text.empty() && text[0] == '/' ? 1 : 0;
  if (!IsSafeCampaignName(text.c_str() + skip)) {
    why = "holds a folder separator or \"..\"";
    return false;
  }
  CopyText(member, text);
  return true;
}

// A file value that cannot stand as it is: not a number, or too large to
// turn into screen positions and counts later.
float Bounded(double value, double fallback, double limit) {
  if (std::isnan(value)) value = fallback;
  return static_cast<float>(std::clamp(value, -limit, limit));
}

// The element path of the item that failed, for the log line.
struct cFailure {
  std::string field;
  std::string why;
  bool Fail(std::string name, std::string reason = std::string()) {
    field = std::move(name);
    why = std::move(reason);
    return false;
  }
};

bool ReadSubMission(const TiXmlElement* mission, cSubMission& sub, const std::string& at, cFailure& failure) {
  if (!ReadText(mission, "name", sub.m_szName)) return failure.Fail(at + "/name");

  std::string border;
  if (!ChildText(mission, "border", border)) return failure.Fail(at + "/border");
  for (const std::string& word : SplitWords(border)) {
    const std::int32_t n = ParseInt(word);
    if (n >= 0 && n < MISSION_BORDER_FLAGS) sub.m_BorderFlags[n] = 1;
  }

  std::int32_t rescue = 0;
  if (!ReadInt(mission, "rescue", rescue)) return failure.Fail(at + "/rescue");
  sub.m_fRescue = static_cast<float>(rescue) / 100.0f;

  std::string direction;
  if (ChildText(mission, "startdirection", direction)) {
    if (SameNoCase(direction, "left"))
      sub.m_iStartDirection = -1;
    else if (SameNoCase(direction, "right"))
      sub.m_iStartDirection = 1;
  }

  static const char* const kTags[MISSION_TAG_COUNT] = {"RETURNHOME", "RESETHELICOPTER", "ADDMISSIONTIME",
                                                       "KEEPDAYTIME"};
  std::string tags;
  if (ChildText(mission, "tags", tags)) {
    for (const std::string& word : SplitWords(tags))
      for (int t = 0; t < MISSION_TAG_COUNT; ++t)
        if (SameNoCase(word, kTags[t])) sub.m_Tags[t] = 1;
  }

  std::string helicopter, why;
  if (!ChildText(mission, "helicopter", helicopter)) return failure.Fail(at + "/helicopter");
  // The model is gfx/helicopter/<helicopter>.v3o.
  if (!AcceptName(helicopter, sub.m_szHelicopter, why)) return failure.Fail(at + "/helicopter", why);
  for (char* c = sub.m_szHelicopter; *c; ++c)
    *c = static_cast<char>(case_fold::AsciiLower(static_cast<unsigned char>(*c)));

  const TiXmlElement* equipment = mission->FirstChildElement("equipment");
  const std::string eq = at + "/equipment";
  if (!equipment) return failure.Fail(eq);
  if (!ReadMasked(equipment, "fuel", sub.m_Fuel)) return failure.Fail(eq + "/fuel");
  if (!ReadMasked(equipment, "swat", sub.m_Swat)) return failure.Fail(eq + "/swat");
  if (!ReadText(equipment, "weapon", sub.m_szWeapon)) return failure.Fail(eq + "/weapon");
  if (!ReadMasked(equipment, "ammo", sub.m_Ammo)) sub.m_Ammo.Set(100);
  if (!ReadMasked(equipment, "armor", sub.m_Armor)) sub.m_Armor.Set(100);

  const TiXmlElement* time = mission->FirstChildElement("time");
  const std::string tm = at + "/time";
  if (!time) return failure.Fail(tm);
  if (!ReadClock(time, "mission", sub.m_MissionTime)) return failure.Fail(tm + "/mission", "is not hh:mm:ss");
  const TiXmlElement* day = time->FirstChildElement("day");
  if (!day) return failure.Fail(tm + "/day");
  if (!ReadClock(day, "start", sub.m_DayStart)) return failure.Fail(tm + "/day/start", "is not hh:mm:ss");
  if (!ReadClock(day, "end", sub.m_DayEnd)) return failure.Fail(tm + "/day/end", "is not hh:mm:ss");
  return true;
}

}  // namespace

void cSubMission::Clear() {
  std::memset(m_szName, 0, sizeof m_szName);
  std::memset(m_BorderFlags, 0, sizeof m_BorderFlags);
  m_fRescue = 0.0f;
  m_iStartDirection = 0;
  std::memset(m_Tags, 0, sizeof m_Tags);
  std::memset(m_szHelicopter, 0, sizeof m_szHelicopter);
  std::memset(m_szWeapon, 0, sizeof m_szWeapon);
  m_Fuel.Set(0);
  m_Swat.Set(0);
  m_Ammo.Set(0);
  m_Armor.Set(0);
  m_MissionTime = m_DayStart = m_DayEnd = cMissionClock{};
}

cMissionDescription::cMissionDescription() { Clear(); }

cMissionDescription::cMissionDescription(const char* fileName) : cMissionDescription() { Load(fileName); }

void cMissionDescription::Clear() {
  std::memset(m_szCountry, 0, sizeof m_szCountry);
  m_iId = 0;
  m_fGroundFog = 0.0f;
  std::memset(m_szMap, 0, sizeof m_szMap);
  std::memset(m_szImage, 0, sizeof m_szImage);
  std::memset(m_szFollowMissions, 0, sizeof m_szFollowMissions);
  std::memset(m_szTheme, 0, sizeof m_szTheme);
  std::memset(m_szAtmo, 0, sizeof m_szAtmo);
  m_iLayerCount = 0;
  m_iLayerWidth = 0;
  std::memset(m_szSkyBackground, 0, sizeof m_szSkyBackground);
  std::memset(m_szLayerPictures, 0, sizeof m_szLayerPictures);
  for (int i = 0; i < MISSION_SKY_LAYERS; ++i) m_fLayerSpeed[i] = m_fLayerPosition[i] = 0.0f;
  for (cSubMission& sub : m_SubMissions) sub.Clear();
  std::memset(m_szFileName, 0, sizeof m_szFileName);
  m_bEmpty = 0;
}

bool cMissionDescription::Load(const char* fileName) {
  Clear();
  m_bEmpty = 1;
  if (!fileName) return false;
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, fileName)) {
    // A missing file is simply not there (a follow mission of another
    // campaign, say); one that is there and does not read is named.
    if (doc.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE) return false;
    std::string why = "it is empty";
    if (doc.Error()) {
      why = std::string("it is not well-formed XML (") + (doc.ErrorDesc() ? doc.ErrorDesc() : "");
      if (doc.ErrorRow() > 0) why += ", line " + std::to_string(doc.ErrorRow());
      why += ")";
    }
    Vision::Error.Log(("Mission file \"" + std::string(fileName) + "\" is not used: " + why).c_str());
    return false;
  }
  // The file name is kept as given; only element texts use "|" as a line
  // break.
  std::memcpy(m_szFileName, fileName, std::min(std::strlen(fileName), sizeof m_szFileName - 1));

  const TiXmlElement* root = doc.FirstChildElement("mission");
  if (!root) {
    Vision::Error.Log(
        ("Mission file \"" + std::string(m_szFileName) + "\" is not used: it has no \"mission\" root").c_str());
    return false;
  }

  // Every required item must read; the first that does not makes the whole
  // record empty, so reading stops there. What failed is logged, so a
  // mission that vanishes from the menu can be traced to its line.
  cFailure failure;
  // An optional name that is refused is left out, with a line in the log.
  const auto logRefused = [this](const std::string& field, const std::string& why) {
    Vision::Error.Log(
        ("Mission file \"" + std::string(m_szFileName) + "\": \"" + field + "\" " + why + "; left out").c_str());
  };
  const auto readAll = [&]() -> bool {
    if (!ReadText(root, "country", m_szCountry)) return failure.Fail("country");
    if (!ReadInt(root, "id", m_iId)) return failure.Fail("id");
    std::string text, why;
    if (!ChildText(root, "map", text)) return failure.Fail("map");
    if (!AcceptName(text, m_szMap, why)) return failure.Fail("map", why);
    if (ChildText(root, "image", text) && !AcceptName(text, m_szImage, why)) logRefused("image", why);

    if (const TiXmlElement* follow = root->FirstChildElement("followmissions")) {
      int stored = 0;
      for (const TiXmlElement* m = follow->FirstChildElement("mission"); m && stored < MISSION_FOLLOW_READ;
           m = m->NextSiblingElement("mission")) {
        std::string name;
        if (!TextOf(m, name) || name.empty()) continue;
        if (!AcceptName(name, m_szFollowMissions[stored], why)) {
          logRefused("followmissions/mission", why);
          continue;
        }
        ++stored;
      }
    }

    // The music title, the atmosphere loop and the sky pictures are file
    // names below sfx/ and gfx/terrain/sky/: like the map, none may reach
    // outside its folder.
    if (!ChildText(root, "theme", text)) return failure.Fail("theme");
    if (!AcceptName(text, m_szTheme, why)) return failure.Fail("theme", why);
    if (ChildText(root, "atmo", text) && !AcceptName(text, m_szAtmo, why, true)) logRefused("atmo", why);
    std::int32_t fog = 0;
    ReadInt(root, "groundfog", fog);
    m_fGroundFog = Bounded(fog, 0.0, kGroundFogLimit);

    const TiXmlElement* sky = root->FirstChildElement("sky");
    if (!sky) return failure.Fail("sky");
    if (!ChildText(sky, "background", text)) return failure.Fail("sky/background");
    if (!AcceptName(text, m_szSkyBackground, why)) return failure.Fail("sky/background", why);
    int layer = 0;
    for (const TiXmlElement* el = sky->FirstChildElement("layer"); el && layer < MISSION_SKY_LAYERS;
         el = el->NextSiblingElement("layer"), ++layer) {
      const std::string at = "sky/layer[" + std::to_string(layer + 1) + "]";
      if (!TextOf(el, text)) return failure.Fail(at);
      std::replace(text.begin(), text.end(), '|', '\n');
      const std::vector<std::string> names = SplitWords(text);
      const int count = std::min<int>(static_cast<int>(names.size()), MISSION_LAYER_PICTURES);
      for (int n = 0; n < count; ++n)
        if (!AcceptName(names[n], m_szLayerPictures[layer][n], why))
          return failure.Fail(at, "picture \"" + names[n] + "\" " + why);
      m_iLayerWidth = std::max(m_iLayerWidth, count);
      const char* speed = el->Attribute("speed");
      const char* position = el->Attribute("position");
      const double speedDefault = 2.0 * layer + 3.0, positionDefault = 10.0 * layer + 70.0;
      const double speedValue = speed ? std::strtod(speed, nullptr) : speedDefault;
      const double positionValue = position ? std::strtod(position, nullptr) : positionDefault;
      m_fLayerSpeed[layer] = Bounded(speedValue / 100.0, speedDefault / 100.0, kLayerSpeedLimit);
      m_fLayerPosition[layer] = Bounded(positionValue / 100.0, positionDefault / 100.0, kLayerPositionLimit);
      m_iLayerCount = layer + 1;
    }

    const TiXmlElement* subs = root->FirstChildElement("submissions");
    if (!subs) return failure.Fail("submissions");
    const TiXmlElement* mission = subs->FirstChildElement("mission");
    if (!mission) return failure.Fail("submissions/mission");
    for (int s = 0; s < MISSION_SUBMISSIONS && mission; ++s, mission = mission->NextSiblingElement("mission"))
      if (!ReadSubMission(mission, m_SubMissions[s], "submissions/mission[" + std::to_string(s + 1) + "]", failure))
        return false;
    return true;
  };

  if (!readAll()) {
    std::string line = "Mission file \"" + std::string(m_szFileName) + "\" is not used: \"" + failure.field + "\" ";
    line += failure.why.empty() ? "is missing or has no text" : failure.why;
    Vision::Error.Log(line.c_str());
    Clear();
    m_bEmpty = 1;
    return false;
  }
  m_bEmpty = 0;
  return true;
}
