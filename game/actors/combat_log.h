#pragma once
// A running tally of the fight, per enemy class: the shots of a class that
// struck the player, the rockets it launched at the player, and the enemies
// of the class that died. The enemy classes report into it while they
// think or handle a message (the class of the entity doing so is the
// shooter); the in-game screen reads it for the mission-state output.
#include <map>
#include <string>

namespace CombatLog {

struct ClassTally {
  int hits = 0;     // shots that cost the player armour
  int rockets = 0;  // rockets launched at the player
  int kills = 0;    // entities of the class that died
};

// Names the class whose entity is thinking or handling a message for as
// long as it lives; scopes nest (a message sent from a think names the
// receiver, then the sender again).
class ShooterScope {
 public:
  explicit ShooterScope(std::string className);
  ~ShooterScope();
  ShooterScope(const ShooterScope&) = delete;
  ShooterScope& operator=(const ShooterScope&) = delete;

 private:
  // A copy: the record that named the class may go while the scope lasts.
  std::string m_Name;
  const std::string* m_pPrevious;
};

// A shot of the current shooter struck the player / it launched a rocket
// at the player. Outside any scope nothing is counted.
void NoteHit();
void NoteRocket();
// An enemy of the class died; the running mission hears of it at once
// (MissionEnv::Services::Killed).
void NoteKill(const std::string& className);

const std::map<std::string, ClassTally>& Tally();
// The tally as one word: "class:hits/rockets/kills,..." by class name, "-"
// while it is empty.
std::string Summary();

// A new mission starts from nothing.
void Clear();

}  // namespace CombatLog
