// The nine items of the configuration file, in the order the file holds
// them: six colour numbers, then three lines. The run, the installer and its
// check all take the items from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/records.h"

namespace mossbell {

enum class ItemKind : std::uint8_t {
  colour,  // a number field (several may share a line)
  line,    // a whole line, byte for byte
};

struct ConfigurationItem {
  std::string_view name;   // "frame", ..., "title", "caller record path"
  std::string_view named;  // as a sentence names it: "the frame colour"
  ItemKind kind;
  std::string_view defaultValue;  // what the installer writes when nothing is given
};

// The items by their place in the file.
enum ItemIndex : std::size_t {
  frameItem,
  titleColourItem,
  headingItem,
  nameItem,
  middleItem,
  rightItem,
  titleItem,
  callerRecordItem,
  bulletinBaseItem,
};

inline constexpr std::size_t configurationItemCount = 9;
inline constexpr std::size_t colourItemCount = 6;

inline constexpr std::array<ConfigurationItem, configurationItemCount> configurationItems{{
    {"frame", "the frame colour", ItemKind::colour, "9"},
    {"title", "the title colour", ItemKind::colour, "15"},
    {"heading", "the heading colour", ItemKind::colour, "14"},
    {"name", "the name colour", ItemKind::colour, "11"},
    {"middle", "the middle colour", ItemKind::colour, "10"},
    {"right", "the right colour", ItemKind::colour, "12"},
    {"title", "the title", ItemKind::line, "Latest Callers"},
    {"caller record path", "the caller record path", ItemKind::line, "LASTCALL.BBS"},
    {"bulletin base", "the bulletin base", ItemKind::line, "CALLERS"},
}};

// Where each colour item is kept in the settings, in the table's order.
inline constexpr std::array<ColourIndex BulletinSettings::*, colourItemCount> colourMembers{
    &BulletinSettings::frameColour,   &BulletinSettings::titleColour,
    &BulletinSettings::headingColour, &BulletinSettings::nameColour,
    &BulletinSettings::middleColour,  &BulletinSettings::rightColour};

// Where each line item is kept in the settings, from titleItem on.
inline constexpr std::array<Text BulletinSettings::*, configurationItemCount - colourItemCount>
    lineMembers{&BulletinSettings::titleText, &BulletinSettings::callerRecordPath,
                &BulletinSettings::bulletinBase};

// A colour item's default as a number (its table text is digits).
constexpr int defaultColour(std::size_t item) {
  int value = 0;
  for (char c : configurationItems[item].defaultValue) value = value * 10 + (c - '0');
  return value;
}

static_assert(configurationItems[colourItemCount - 1].kind == ItemKind::colour);
static_assert(configurationItems[colourItemCount].kind == ItemKind::line);

}  // namespace mossbell
