#pragma once
// The folders that names read from data files may lead into (the install
// folder, the data folder), and the one check that holds a name to them.
// Every open of such a name passes it: the engine's lookup (VisFile_cl)
// and the file plug-in ask the same function, so no reader can forget it.
//
// A name is held by its text: '\' is taken as '/', a relative name is
// taken from the working folder, and the result in its normal form must lie
// inside a root. Where names are opened, the place checked is the place
// handed to the host, so a ".." after a link cannot lead back out. A link
// that the install or data folder holds is theirs and is followed: the
// names are what come from data, the links were made by whoever set the
// folders up. Without roots (tools, tests over folders of their own)
// every name is taken as it stands.
//
// The roots are set once at start-up and cleared at shutdown; lookups may
// come from any thread. A plug-in keeps its own copy of this registry: the
// host hands it the roots when it loads the plug-in.
#include <string>
#include <string_view>
#include <vector>

namespace name_roots {

// Adds a folder; a relative one is taken from the working folder, and the
// host's spelling of it (through links above it) is added as well. Records
// the working folder relative names are taken from.
void Add(std::string_view folder);
// Forgets every root: names are taken as they stand again.
void Clear();
bool Any();
// The roots in their normal forms, in the order added.
std::vector<std::string> List();
// To be called when the working folder changes, so relative names are
// taken from the new one.
void WorkingFolderChanged();
// The working folder relative names are taken from (recorded, not asked).
std::string WorkingFolder();

// The absolute normal form of a name, a relative one taken from base (the
// recorded working folder when none is given).
std::string PlaceOf(std::string_view name);
std::string PlaceOf(std::string_view base, std::string_view name);
// True when the place (an absolute path in normal form) lies inside a root,
// or when there are no roots.
bool Holds(std::string_view place);
// The one check of a name: with roots, *place gets the name's normal form
// to be handed to the host, and the answer says whether it lies inside a
// root; without roots the name is taken as it stands ('\' as '/'). False
// for a null or empty name.
bool Admit(const char* name, std::string* place);
// True when the name, taken as Admit takes it, lies inside folder (a
// folder given as the program spells it), without regard to ASCII case as
// names are found. For readers with a narrower rule than the roots
// (scripts run only from the install's scripts folder); the roots still
// hold the name where it is opened.
bool AdmitWithin(const char* name, std::string_view folder);

}  // namespace name_roots
