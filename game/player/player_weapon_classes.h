#pragma once
// Hands the entity framework the factories of the classes this library
// gives a body: cRocketEntity, cHelicopterRocketEntity, cPowerUpEntity.
// Start-up calls it after the framework registered its classes.
void RegisterPlayerWeaponClasses();
