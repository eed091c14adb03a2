#pragma once
// Hands the allied, bridge and scenery classes' factories to the class
// registration, which keeps their names, order and descriptions.
void ProvideFriendlyClasses();
