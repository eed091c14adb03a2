#pragma once
// Hands the eighteen enemy classes' factories to the class registration,
// which keeps their names, order and descriptions.
void ProvideEnemyClasses();
