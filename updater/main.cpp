// The updater program: run from the install folder, it reads updater.xml
// there and updates the installation.
#include <clocale>

#include "platform/ui/dialogs.h"
#include "updater/updater_program.h"

int main() {
  std::setlocale(LC_ALL, "C");
  auto dialogs = ui::MakeBackendFromEnvironment();
  return UpdaterMain(*dialogs);
}
