// Language data (language.dll) from outside bytes: parse, then look up every
// text that came out through the string-resource load.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/app/appsvc/language_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cLanguageData language;
  std::string error;
  if (!language.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error)) return 0;
  char buffer[64];
  for (int id = 0; id <= 65535; id += 97) language.LoadString(id, buffer, sizeof buffer);
  if (size >= 2) language.LoadString(data[0] | (data[1] << 8), buffer, 1 + data[0] % 64);
  return 0;
}
