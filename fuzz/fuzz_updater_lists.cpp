// Feeds outside bytes to the Updater's XML readers: as its settings file
// (loaded, then written back and loaded again) and as a downloaded update
// list (parsed and searched for an update).
#include <tinyxml.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/base/xml_nesting.h"
#include "updater/update_worker.h"
#include "updater/updater_data.h"
#include "updater/updater_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::string root = ScratchRoot("lists");
    root.pop_back();  // the updater's folders carry no trailing slash
    return root;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The settings file.
  ResetSettings();
  const std::string path = folder + "/updater.xml";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (LoadUpdaterData(path)) {
      for (const LangData& d : Settings().language) (void)getString(d.id);
      Settings().install_path = folder;
      if (SaveUpdaterData()) {
        ResetSettings();
        LoadUpdaterData(path);
      }
    }
  }

  // The update list.
  // As the worker does: nesting is refused before the parser recurses.
  if (!xml_nesting::Within(text)) return 0;
  TiXmlDocument doc;
  doc.Parse(xml_nesting::PaddedForParser(text).c_str());
  if (!doc.Error()) {
    const TiXmlElement* root = doc.FirstChildElement("update");
    if (!root) root = doc.FirstChildElement("updater");
    if (root) {
      float target = 1.0f;
      ChooseUpdate(root, "Velmora", 1.0f, &target);
      ChooseUpdate(root, "Velmora", 0.0f, &target);
    }
  }
  (void)DownloadQuestion(text, 1.0f, 2.0f, static_cast<int64_t>(size));
  ResetSettings();
  return 0;
}
