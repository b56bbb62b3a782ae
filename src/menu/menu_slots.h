#pragma once
// The menu's form slots and its screen states, by name.

#include <cstddef>
#include <cstdint>

namespace torvane {

// The 30 form slots, each holding one form of the menu program.
enum class FormSlot : std::int32_t {
  Main = 0,
  Difficulty = 1,
  QuickRace = 2,
  Unlock = 3,
  Results = 4,
  Character = 5,
  CurrentChar = 6,
  Track = 7,
  Garage = 8,
  NoMoney = 9,
  Qualify = 10,
  WinNormal = 11,
  LoseNormal = 12,
  WinChase = 13,
  LoseChase = 14,
  WinFinal = 15,
  TrackIntro = 16,
  NewPlayer = 17,
  Player = 18,
  DeletePlayer = 19,
  Options = 20,
  KeySettings = 21,
  Joystick = 22,
  Wheel = 23,
  StartInfo = 24,
  StartInfoKeyboard = 25,
  CloseDialog = 26,
  DoubleKeys = 27,
  HighScore = 28,
  Internet = 29,
};

inline constexpr std::size_t kFormSlotCount = 30;

// The slot's number, as actions and the dialog stack carry it.
constexpr std::int32_t slot_number(FormSlot slot) { return static_cast<std::int32_t>(slot); }

// Screen states with a meaning of their own to the loop.
inline constexpr std::uint8_t kMainScreen = 0;
inline constexpr std::uint8_t kDifficultyScreen = 1;
inline constexpr std::uint8_t kQuickRaceScreen = 2;
inline constexpr std::uint8_t kRunQuickRace = 3;
inline constexpr std::uint8_t kQuickResultsScreen = 4;
inline constexpr std::uint8_t kCharacterScreen = 5;
inline constexpr std::uint8_t kCurrentCharScreen = 6;
inline constexpr std::uint8_t kTourTrackScreen = 7;
inline constexpr std::uint8_t kGarageScreen = 8;
inline constexpr std::uint8_t kTrackIntroScreen = 9;
inline constexpr std::uint8_t kRunTourRace = 10;
inline constexpr std::uint8_t kQualifiedScreen = 11;
inline constexpr std::uint8_t kWonScreen = 12;
inline constexpr std::uint8_t kLostScreen = 13;
inline constexpr std::uint8_t kChaseWonScreen = 14;
inline constexpr std::uint8_t kChaseLostScreen = 15;
inline constexpr std::uint8_t kTourFinalScreen = 16;
inline constexpr std::uint8_t kLeaveMenu = 17;
inline constexpr std::uint8_t kNoPendingScreen = 255;

// The form slot a screen state shows.
std::int32_t form_slot_of_screen(std::uint8_t screen);

}  // namespace torvane
