// The vocabulary of the message bus: every message number and its name, odd spellings kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// The one list of messages: X(name, value). The enum and the name table are both made from it, so a message
// cannot be missing from either. Values are fixed: scripts and traces name messages, and nothing above 63 is
// used.
#define KD_MESSAGE_IDS(X)                                                                                    \
    X(None, 0)                                                                                               \
    X(Event_GameReady, 1)                                                                                    \
    X(Event_GameReset, 2)                                                                                    \
    X(Call_GameStart, 3)                                                                                     \
    X(Event_GameOver, 4)                                                                                     \
    X(Event_GameConitnue, 5)                                                                                 \
    X(Event_CatchBoss, 6)                                                                                    \
    X(Event_Input_TurboButton, 7)                                                                            \
    X(Event_Start_Turbo, 8)                                                                                  \
    X(Event_Update_Score, 9)                                                                                 \
    X(Event_Result_Score, 10)                                                                                \
    X(Event_Update_Turbo, 11)                                                                                \
    X(Event_End_Almost_Turbo, 12)                                                                            \
    X(Event_End_Turbo, 13)                                                                                   \
    X(Event_Destroy_Police, 14)                                                                              \
    X(Event_Get_DIstanceScore, 15)                                                                           \
    X(Event_Game_Init, 16)                                                                                   \
    X(Event_Touch_RoadLine, 18)                                                                              \
    X(Event_MoveReady_Police, 19)                                                                            \
    X(Event_Move_Police, 20)                                                                                 \
    X(Event_Reset_Police, 21)                                                                                \
    X(Event_Collision_Police, 22)                                                                            \
    X(Event_Collision_NormalCar, 23)                                                                         \
    X(Event_JoyStick_Up, 24)                                                                                 \
    X(Event_JoyStick_Down, 25)                                                                               \
    X(Event_JoyStick_Left, 26)                                                                               \
    X(Event_JoyStick_Right, 27)                                                                              \
    X(Event_JoyStick_Release, 28)                                                                            \
    X(Event_Update_Distance, 29)                                                                             \
    X(Event_TutorialLeft, 30)                                                                                \
    X(Event_TutorialRight, 31)                                                                               \
    X(Event_Item_Fuel, 32)                                                                                   \
    X(Event_Item_Jewel, 33)                                                                                  \
    X(Event_Item_FullFuel, 34)                                                                               \
    X(Event_ShareReady, 35)                                                                                  \
    X(Event_AlertStart, 36)                                                                                  \
    X(Event_AlertStop, 37)                                                                                   \
    X(Event_ChasePolice, 38)                                                                                 \
    X(Event_SearchPolice, 39)                                                                                \
    X(Event_Game_UpdateSpeedRate, 40)                                                                        \
    X(Call_GameContinue, 41)                                                                                 \
    X(Call_SetScore_Leaderboard, 42)                                                                         \
    X(Show_GameTutorial, 43)                                                                                 \
    X(Show_MenuWindow, 44)                                                                                   \
    X(Hide_MenuWindow, 45)                                                                                   \
    X(Show_SettingWindow, 46)                                                                                \
    X(Hide_SettingWindow, 47)                                                                                \
    X(Show_GameConitnueWindow, 48)                                                                           \
    X(Hide_GameConitnueWindow, 49)                                                                           \
    X(Show_GameOverWindow, 50)                                                                               \
    X(Hide_GameOverWindow, 51)                                                                               \
    X(Show_GamePuaseWindow, 52)                                                                              \
    X(Hide_GamePuaseWindow, 53)                                                                              \
    X(Event_Full_Fuel, 54)                                                                                   \
    X(Event_Update_SpeedRate, 55)                                                                            \
    X(Request_Net_Login, 56)                                                                                 \
    X(Response_Net_Login, 57)                                                                                \
    X(Request_Net_SumitScore, 58)                                                                            \
    X(Response_Net_SubmitScore, 59)                                                                          \
    X(Request_Login_For_Rank, 62)                                                                            \
    X(Response_Login_For_Rank, 63)

enum class MessageID : std::int32_t {
#define KD_MESSAGE_ID_ENUMERATOR(name, value) name = value,
    KD_MESSAGE_IDS(KD_MESSAGE_ID_ENUMERATOR)
#undef KD_MESSAGE_ID_ENUMERATOR
};

/// Every message with its name, in value order.
inline constexpr auto kMessageIDNames = [] {
#define KD_MESSAGE_ID_ENTRY(name, value) std::pair<MessageID, std::string_view>{MessageID::name, #name},
    return std::array{KD_MESSAGE_IDS(KD_MESSAGE_ID_ENTRY)};
#undef KD_MESSAGE_ID_ENTRY
}();

/// The name of a message as scripts and the trace write it ("Event_GameConitnue").
std::string_view MessageIDName(MessageID id);
/// The message with this exact name, or none.
std::optional<MessageID> MessageIDFromName(std::string_view name);
