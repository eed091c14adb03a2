#pragma once
// Start-up's wiring of the screens' data and menus (game/screens/screens_env.h)
// to the application: the file plug-in, the data folder, the XML load, the
// local date, the engine log and the in-game screen a chosen mission runs in.
void ConnectScreensEnvServices();
