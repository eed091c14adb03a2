#pragma once
// Names for damaged user files kept aside, one rule for the game and the
// updater alike. Each damage gets a name of its own, "<file>.bad", then
// "<file>.bad.1", ".2" and so on, so a second damage never takes the bytes
// the first one left for a look.
#include <functional>
#include <string>
#include <string_view>

namespace aside_name {

// How far the numbering goes before a file is no longer kept aside.
constexpr int kMaxNumber = 999;

constexpr std::string_view kSuffix = ".bad";

// "<path>.bad" for number 0, "<path>.bad.<number>" after.
std::string Numbered(std::string_view path, int number);

// What an attempt to put the file under one name came to.
enum class Placing { kPlaced, kTaken, kFailed };

// Offers the numbered names in order to place, which moves or copies the
// file there without replacing anything and answers kTaken when the name is
// in use. The name the file went to, or empty when place failed or every
// name up to kMaxNumber is taken.
std::string PlaceAside(std::string_view path, const std::function<Placing(const std::string& name)>& place);

}  // namespace aside_name
