/*
 * Turns numeric ids into texts, either from the table compiled in here or from a language file
 * that replaces it as a whole. A set of texts is a vector sorted by id, which lookups search by
 * halving; the compiled table is proved sorted at build time, while a parsed file is sorted once
 * all its lines have passed. The table object picks one set when it is constructed, then answers
 * each request from a ring of fixed buffers, loading from the chosen set only on a miss. A refused
 * file leaves the compiled texts in use and the reason stored.
 */
#include "game/app/appsvc/language_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/win32/debug_output.h"
#include "platform/base/whole_file.h"
#include "platform/win32/name_gate.h"

namespace {

// One row of the compiled table. A plain pointer to a literal keeps the row usable in a constant
// expression, so the order of the ids can be checked while compiling.
struct BuiltInText {
  int id;
  const char* text;
};

// The program's own texts, Windows-1252. Umlauts are escapes, each closing
// its literal so that no following letter is taken as a hex digit:
// \xE4 a-umlaut, \xF6 o-umlaut, \xFC u-umlaut, \xC4 \xD6 \xDC capitals,
// \xDF sharp s, \xB2 superscript two.
constexpr BuiltInText kGermanTexts[] = {
    // main menu
    {1001, "Start"},
    {1002, "Laden"},
    {1003, "Optionen"},
    {1004, "Credits"},
    {1005, "Highscore"},
    {1006, "Beenden"},
    {1007,
     "Zur\xFC"
     "ck"},
    // highscore page
    {1008, "Highscore"},
    {1009, "Name"},
    {1010, "Punkte"},
    {1011, "Missions accomplished"},
    {1012, "%i."},
    // name entry
    {1013, "Gib deinen Namen ein!"},
    {1014,
     "Zur\xFC"
     "ck"},
    {1015,
     "Zur\xFC"
     "ck"},
    {1016, "%i."},
    // load page
    {1017, "Lade"},
    {1018, "Name"},
    {1019, "Datum"},
    {1020, "Mission"},
    {1021,
     "L\xF6"
     "schen"},
    {1022, "Laden"},
    {1023,
     "Zur\xFC"
     "ck"},
    // options page heads
    {1024, "Optionen"},
    {1025, "Standard"},
    {1026, "Anwenden"},
    {1027, "Controls"},
    {1028, "Audio"},
    {1029, "Video"},
    // video options; texts with ';' are the value lists of enumerators
    {1030, "%i Hz"},
    {1031, "%i Bit"},
    {1032, "Adapter"},
    {1033,
     "Aufl\xF6"
     "sung"},
    {1034, "Bildtiefe"},
    {1035, "Wiederholrate"},
    {1036, "Multisampling"},
    {1037, "Objektdetail"},
    {1038, "Weltdetail"},
    {1039, "Texturdetail"},
    {1040, "Schatten"},
    {1041, "Schattendetail"},
    {1042, "%i x %i"},
    {1043, "%ix"},
    {1044, "Aus"},
    {1045, "Low;Medium;High"},
    {1046, "Low;Medium;High"},
    {1047, "Reduced;Low;Normal"},
    {1048, "Aus;An"},
    {1049, "Low;Medium;High;Very High"},
    {1050, "Bloom"},
    {1051, "VSYNC"},
    {1052, "An"},
    {1053, "Aus"},
    {1054, "An"},
    {1055, "Aus"},
    {1056, "Anisotropischer Filter"},
    {1057, "Gamma"},
    {1058, "OK"},
    // option messages
    {1059,
     "Manche \xC4"
     "nderungen erfordern einen Neustart"},
    {1060,
     "Die \xC4"
     "nderungen wurden angewandt"},
    // audio and controls page heads, twice
    {1061, "Optionen"},
    {1062, "Controls"},
    {1063, "Audio"},
    {1064, "Video"},
    {1065,
     "Zur\xFC"
     "ck"},
    {1066, "Standard"},
    {1067, "Anwenden"},
    {1068, "Optionen"},
    {1069, "Controls"},
    {1070, "Audio"},
    {1071, "Video"},
    {1072,
     "Zur\xFC"
     "ck"},
    {1073, "Standard"},
    {1074, "Anwenden"},
    // audio and controls options
    {1075, "Musik"},
    {1076, "100%"},
    {1077, "Effekte"},
    {1078, "100%"},
    {1079, "0%"},
    {1080, "0%"},
    {1081, "Controller Sensitivity"},
    {1082, "Mouse Sensitivity"},
    {1083, "Force Feedback aktiv"},
    {1084, "Ja"},
    {1085, "Nein"},
    // action names
    {1086, "Hoch"},
    {1087, "Runter"},
    {1088, "Links"},
    {1089, "Rechts"},
    {1090,
     "Schie\xDF"
     "en / Best\xE4"
     "tigen"},
    {1091, "Pause / Men\xFC"},
    {1092, "Seil ausklinken"},
    {1093,
     "Willst du dieses Spiel wirklich l\xF6"
     "schen?"},
    {1094,
     "Ger\xE4"
     "t"},
    {1095, "<undefined>"},
    // direction labels
    {1096, "[UL]"},
    {1097, "[L]"},
    {1098, "[DL]"},
    {1099, "[D]"},
    {1100, "[DR]"},
    // quit question
    {1101, "Willst du dieses Spiel wirklich beenden?"},
    {1102, "Ja"},
    {1103, "Nein"},
    {1104, "[R]"},
    {1105, "[UR]"},
    {1106, "[U]"},
    // loading overlay
    {1107, "Lade [%03i%%]"},
    {1108, "-"},
    {1109, "/"},
    {1110,
     "L\xD6"
     "SCHEN"},
    {1111, "<unknown>"},
    // briefing and pause pages
    {1112,
     "Prim\xE4"
     "rziel"},
    {1113,
     "Sekund\xE4"
     "rziel"},
    {1114, "Weiter"},
    {1115, "Men\xFC"},
    {1116, "Briefing"},
    {1117,
     "Prim\xE4"
     "rziel"},
    {1118,
     "Sekund\xE4"
     "rziel"},
    {1119, "Weiter"},
    {1120, "Optionen"},
    {1121, "Men\xFC"},
    // objective messages
    {1122, "mission objective accomplished"},
    {1123, "secondary objective accomplished"},
    // country information
    {1124, "Capital City: %s\nGovernment: %s\nArea: %skm\xB2\nPopulation: %s"},
    {1125, "Willst du das aktuelle Spiel wirklich beenden?"},
    {1126, "Weiter"},
    {1127,
     "Zur\xFC"
     "ck"},
    {1128, "Missionsauswahl"},
    {1129,
     "Ger\xE4"
     "t benutzen"},
    {1130, "Ja"},
    {1131, "Nein"},
    {1132,
     "800x600 garantiert die bestm\xF6"
     "gliche Performance"},
    // action names
    {1133, "Seil hoch"},
    {1134, "Seil runter"},
    {1135, "Rakete"},
    // result screen
    {1136, "MISSION COMPLETED"},
    {1137, "MISSION FAILED"},
    {1138, "GAMEOVER"},
    {1139, "Retry"},
    {1140, "Men\xFC"},
    {1141, "Die Einstellungen konnten nicht gespeichert werden."},
    {1142,
     "Zur\xFC"
     "ck zur Basis"},
    // save page
    {1143, "Ja"},
    {1144, "Nein"},
    {1145, "Sichern"},
    {1146,
     "Zur\xFC"
     "ck"},
    {1147, "Sichern"},
    {1148, "Gib einen Namen ein!"},
    {1149,
     "Dieser Name existiert bereits. M\xF6"
     "chtest du ihn \xFC"
     "berschreiben?"},
    {1150, "Nein"},
    {1151, "Ja"},
    {1152, "Nein"},
    {1153, "Ja"},
    // continue page
    {1154, "CONTINUE ?"},
    {1155, "CREDITS = %ix"},
    {1156, "Men\xFC"},
    {1157, "Continue"},
    // credits
    {1158,
     "VELMORA\n"
     "\n"
     "Ein Spiel des Velmora-Teams\n"
     "\n"
     "Spieldesign\n"
     "Das Velmora-Team\n"
     "\n"
     "Programmierung\n"
     "Spielablauf, Gel\xE4"
     "nde, Oberfl\xE4"
     "che und Skripte\n"
     "Eingabe- und Klangmodule\n"
     "Aktualisierung\n"
     "\n"
     "Grafik und Modelle\n"
     "Hubschrauber, Fahrzeuge, Schiffe und Gel\xE4"
     "nde\n"
     "\n"
     "Musik und Kl\xE4"
     "nge\n"
     "Musik, Funkspr\xFC"
     "che und Ger\xE4"
     "usche aus dem Klangerzeuger\n"
     "\n"
     "Missionen und Texte\n"
     "Das Velmora-Team\n"
     "\n"
     "Qualit\xE4"
     "tssicherung\n"
     "Die Testfl\xFC"
     "ge des Velmora-Teams\n"
     "\n"
     "Wir danken allen, die diese Rettungsfl\xFC"
     "ge m\xF6"
     "glich gemacht haben.\n"
     "\n"
     "Danke f\xFC"
     "rs Spielen!"},
    {1159, "Weiter"},
    // reasons for a failed mission
    {1160, "Die Zeit ist abgelaufen"},
    {1161, "Sie haben es nicht geschafft die Geiseln zu retten"},
    {1162,
     "Sie haben das Missionsziel nicht erf\xFC"
     "llt"},
    {1163,
     "Ihr Treibstoff hat nur noch f\xFC"
     "r den R\xFC"
     "ckflug gereicht"},
    {1164,
     "Sie haben zu schwere Sch\xE4"
     "den erlitten"},
    {1201, "Men\xFC"},
    {1202, "Weiter"},
};

// Compares each id with the one before it. Using >= rejects a repeated id as well as a falling
// one, while gaps such as 1164 to 1201 pass.
constexpr bool SortedAndUnique() {
  for (std::size_t i = 1; i < std::size(kGermanTexts); ++i)
    if (kGermanTexts[i - 1].id >= kGermanTexts[i].id) return false;
  return true;
}
// BuiltIn copies the rows in this order without sorting them, and Find searches by halving, so a
// row out of place could make existing ids impossible to find. A new text must go in at its place
// by id.
static_assert(SortedAndUnique(), "the built-in texts are listed by rising id, each once");

// Five digits can spell up to 99999, so Parse needs this bound besides its limit on the number of
// digits.
constexpr int kMaxId = 65535;

std::string LineError(std::size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

// The set is built on the first call and shared by every later caller. Tables keep a plain pointer
// to it, which works because a function's static object stays in place until the program exits.
const cLanguageData& cLanguageData::BuiltIn() {
  static const cLanguageData data = [] {
    cLanguageData d;
    d.m_Texts.reserve(std::size(kGermanTexts));
    for (const BuiltInText& t : kGermanTexts) d.m_Texts.emplace_back(t.id, t.text);
    return d;
  }();
  return data;
}

// Works through the bytes line by line into local containers and touches m_Texts only after the
// last line has passed, so a failure at any point leaves the earlier texts in use. Empty input is
// accepted and gives a set with no texts.
bool cLanguageData::Parse(std::string_view bytes, std::string* error) {
  // Stores the message only if the caller asked for one, and returns false so that each refusal is
  // a single return statement.
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  // The size is spelled out by hand here and in LoadFile, so both messages must change together
  // with kMaxFileBytes.
  if (bytes.size() > kMaxFileBytes) return fail("larger than 16 MiB");
  std::vector<std::pair<int, std::string>> texts;
  // Remembers where each id first stood, so that the message about a duplicate can name the
  // earlier line.
  std::unordered_map<int, std::size_t> seen;  // id -> line
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Counted before any line is skipped, so the numbers in messages match those an editor shows,
    // with comments and empty lines included.
    ++lineNumber;
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    // For a last line without LF, end is the size of the input, so pos goes one past it and the
    // loop ends.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) return fail(LineError(lineNumber, "NUL byte"));

    // Only the first TAB separates id from text; later ones stay in the text as they are.
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return fail(LineError(lineNumber, "no TAB after the id"));
    // The position of the TAB is also the number of digits before it. At most five digits keep the
    // sum below within 99999, so it cannot overflow an int.
    if (tab == 0 || tab > 5) return fail(LineError(lineNumber, "id is not a number from 0 to 65535"));
    int id = 0;
    for (char c : line.substr(0, tab)) {
      if (c < '0' || c > '9') return fail(LineError(lineNumber, "id is not a number from 0 to 65535"));
      // Shifts the digits read so far and adds the next: "1107" goes 1, 11, 110, 1107. Leading
      // zeros vanish, so "012" and "12" are the same id and count as duplicates.
      id = id * 10 + (c - '0');
    }
    // Catches five-digit numbers beyond the range, such as 70000.
    if (id > kMaxId) return fail(LineError(lineNumber, "id is not a number from 0 to 65535"));

    std::string text;
    std::string_view raw = line.substr(tab + 1);
    // An escape turns two bytes into one, so the text never outgrows its raw form and one
    // reservation is enough.
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '\\') {
        text += c;
        continue;
      }
      // Steps onto the byte after the backslash, which the switch then decides on; the loop's own
      // increment moves past it. Without the end check, a lone backslash at the end would read
      // beyond the line.
      if (++i == raw.size()) return fail(LineError(lineNumber, "'\\' at the end of the line"));
      switch (raw[i]) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        default: return fail(LineError(lineNumber, "unknown escape (use \\n, \\t or \\\\)"));
      }
    }
    // A failed emplace leaves the first entry untouched, so seen[id] still holds the line of the
    // first occurrence.
    if (!seen.emplace(id, lineNumber).second)
      return fail(LineError(
          lineNumber, "id " + std::to_string(id) + " was given on line " + std::to_string(seen[id]) + " already"));
    texts.emplace_back(id, std::move(text));
  }
  // File lines may come in any order, but Find needs them rising. Ids are unique by now, so the
  // sort has no ties to settle.
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m_Texts = std::move(texts);
  return true;
}

// Opens the file, reads it whole with the size cap applied, and hands the bytes to Parse. Messages
// from here concern the file itself; those from Parse mostly name a line.
bool cLanguageData::LoadFile(const char* path, std::string* error) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  if (!path || !*path) return fail("no file name");
  // Through the gate, which opens only a regular file, without waiting, and
  // names anything else it finds there.
  std::string why;
  struct stat st;
  // The text in why tells the two failures apart: rfind with position 0 can match only at the
  // start, so it tests whether the reason begins with "cannot".
  const int fd = name_gate::OpenName(path, O_RDONLY, 0, nullptr, &st, &why);
  // Missing, or something other than a file (named by the gate), is no
  // file; a file that would not open is said so.
  if (fd < 0) return fail(why.rfind("cannot", 0) == 0 ? "cannot open the file" : "not a file");
  std::string bytes;
  // The descriptor is closed right after this read and before its outcome is examined, so neither
  // refusal below leaves it open.
  const whole_file::Result read = whole_file::ReadDescriptor(fd, st.st_size, kMaxFileBytes, bytes);
  ::close(fd);
  if (read.outcome == whole_file::Outcome::kTooLarge) return fail("larger than 16 MiB");
  if (!read.Whole()) return fail("cannot read the file");
  return Parse(bytes, error);
}

const std::string* cLanguageData::Find(int id) const {
  auto it = std::lower_bound(m_Texts.begin(), m_Texts.end(), id,
                             [](const std::pair<int, std::string>& entry, int key) { return entry.first < key; });
  // lower_bound stops at the first id not below the one sought, so equality must still be tested:
  // among the compiled texts, 1170 lands on 1201 and gives null. The pointer leads into m_Texts
  // and ends its life when a later successful Parse replaces them.
  return it != m_Texts.end() && it->first == id ? &it->second : nullptr;
}

int cLanguageData::LoadString(int id, char* buffer, int bufferSize) const {
  if (!buffer || bufferSize < 1) return 0;
  const std::string* text = Find(id);
  // One byte is held back for the terminator: with a bufferSize of 8, "Optionen" is cut to the 7
  // bytes "Optione". The cut counts bytes, which are whole characters in Windows-1252.
  std::size_t n = text ? std::min(text->size(), static_cast<std::size_t>(bufferSize - 1)) : 0;
  // With n at 0 the text may be null, so the copy is skipped and only the terminator is written.
  if (n) std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

cLanguageTable::cLanguageTable(const char* libraryPath, int slotCount, int bufferSize)
    : m_pModule(&cLanguageData::BuiltIn()),
      m_iSlotCount(slotCount < 1 ? 1 : slotCount),
      m_iBufferSize(bufferSize < 1 ? 1 : bufferSize) {
  // Null means no library was asked for. An empty name does enter here and is refused by LoadFile,
  // which leaves a refusal message.
  if (libraryPath) {
    auto library = std::make_unique<cLanguageData>();
    std::string error;
    if (library->LoadFile(libraryPath, &error)) {
      // Ownership moves first, and m_pModule is then taken from the member, since the local
      // pointer is null after the move. The object itself stays where it is on the heap.
      m_pLibrary = std::move(library);
      m_pModule = m_pLibrary.get();
    } else {
      m_Refusal = "Language data \"" + std::string(libraryPath) + "\" is refused: " + error +
                  "; the program's own texts are used";
      std::string line = "> Language data refused [" + std::string(libraryPath) + "]: " + error + "\n";
      OutputDebugStringA(line.c_str());
    }
  }
  // Allocation failures leave the arrays missing; GetString then gives none.
  m_pSlotIds.reset(new (std::nothrow) int[static_cast<std::size_t>(m_iSlotCount)]);
  m_pSlotBuffers.reset(new (std::nothrow) std::unique_ptr<char[]>[static_cast<std::size_t>(m_iSlotCount)]);
  if (!m_pSlotIds || !m_pSlotBuffers) return;
  for (int i = 0; i < m_iSlotCount; ++i) {
    // Parse yields no negative id and the compiled table has none, so -1 marks a slot that no text
    // has claimed.
    m_pSlotIds[i] = -1;
    // Zeroed, so a slot that was never filled reads as an empty text.
    m_pSlotBuffers[i].reset(new (std::nothrow) char[static_cast<std::size_t>(m_iBufferSize)]());
  }
}

cLanguageTable::~cLanguageTable() = default;

// Searches the slots for the id and on a miss overwrites the next one in the ring. A hit does not
// renew a slot: the oldest filled slot goes first, however often it was asked for.
const char* cLanguageTable::GetString(int id) {
  if (!m_pSlotIds || !m_pSlotBuffers) return nullptr;
  for (int i = 0; i < m_iSlotCount; ++i)
    if (m_pSlotIds[i] == id) return m_pSlotBuffers[i].get();
  // Advances before filling, so with 4 slots the misses use 1, 2, 3, 0 and then 1 again. With a
  // single slot every miss reuses slot 0.
  m_iLastSlot = (m_iLastSlot + 1) % m_iSlotCount;
  // The id is recorded even if it has no text, so asking again finds the empty text in its slot
  // without another search of the set.
  m_pSlotIds[m_iLastSlot] = id;
  char* buffer = m_pSlotBuffers[m_iLastSlot].get();
  // Each slot's buffer is allocated separately, so a single one can be missing while the others
  // work. Later requests for this id then hit the slot and get null as well.
  if (!buffer) return nullptr;
  m_pModule->LoadString(id, buffer, m_iBufferSize);
  return buffer;
}
