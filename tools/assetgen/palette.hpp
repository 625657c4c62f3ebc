// The one palette every generated picture draws from: parchment and ink, warm metals, dark wood,
// and one signature colour per card kind.
#pragma once

#include <array>
#include <string_view>

#include "canvas.hpp"

namespace assetgen::palette {

inline constexpr Rgba parchment = rgb(241, 234, 214);
inline constexpr Rgba ink = rgb(43, 42, 40);
inline constexpr Rgba gold = rgb(214, 168, 62);
inline constexpr Rgba gold_light = rgb(250, 222, 132);
inline constexpr Rgba gold_dark = rgb(140, 96, 30);
inline constexpr Rgba bronze = rgb(192, 129, 55);
inline constexpr Rgba silver = rgb(196, 202, 210);
inline constexpr Rgba iron = rgb(118, 122, 128);
inline constexpr Rgba steel_dark = rgb(70, 74, 82);
inline constexpr Rgba wood_light = rgb(153, 103, 44);
inline constexpr Rgba wood_dark = rgb(70, 44, 24);
inline constexpr Rgba blood = rgb(212, 21, 59);
inline constexpr Rgba ember = rgb(194, 63, 16);
inline constexpr Rgba leaf = rgb(14, 150, 34);
inline constexpr Rgba royal_blue = rgb(26, 84, 171);
inline constexpr Rgba shadow = rgb(0, 0, 0, 96);

// Signature colours of the card kinds, in the kinds' variant order:
// Special, Demon, Human, Orc, Dragon, Magical, Peasant, Royal, Dead, Elf, Hero.
inline constexpr std::size_t kind_count = 11;
inline constexpr std::array<Rgba, kind_count> kind_colour = {
    rgb(38, 150, 150),  rgb(178, 34, 52),  rgb(38, 84, 171),  rgb(98, 130, 48),
    rgb(214, 92, 30),   rgb(128, 64, 200), rgb(176, 132, 64), rgb(212, 168, 50),
    rgb(138, 150, 132), rgb(46, 140, 70),  rgb(176, 184, 196)};

inline constexpr std::array<std::string_view, kind_count> kind_name = {
    "Special", "Demon", "Human", "Orc", "Dragon", "Magical",
    "Peasant", "Royal", "Dead",  "Elf", "Hero"};

// Metal of a tier's pips and inner frame: iron, bronze, silver, gold (1..4, clamped).
Rgba tier_metal(int tier);

}  // namespace assetgen::palette
