#pragma once
// The names under which the drawing layers are registered with the display.
namespace engine {

// Objects made without a layer paint on the display's main layer, outside the stack.
inline constexpr char MAIN_LAYER[] = "main";

inline constexpr char CARD_LAYER[] = "card";
inline constexpr char CARD_1_LAYER[] = "card1";
inline constexpr char CARD_2_LAYER[] = "card2";
inline constexpr char CARD_2_DISPLAY_LAYER[] = "card2Display";
inline constexpr char CARD_1_DISPLAY_LAYER[] = "card1Display";
inline constexpr char CARD_EFFECTS_LAYER[] = "cardEffects";
inline constexpr char HUD_LAYER[] = "hud";
inline constexpr char COLLECTION_STATUS[] = "collectionStatus";
inline constexpr char LEVEL_UP_LAYER[] = "levelUp";
inline constexpr char POPUP_TOUCH_LAYER[] = "popupTouch";
inline constexpr char POPUP_LAYER[] = "popup";
inline constexpr char CHAT_LAYER[] = "chat";
inline constexpr char CLAN_LAYER[] = "clan";
inline constexpr char CLAN_DETAILS_LAYER[] = "clanDetails";
inline constexpr char SLIDER_LAYER[] = "slider";
inline constexpr char LOADING_LAYER[] = "loading";

// The engine's own list has these too; this game does not create them.
inline constexpr char BACKGROUND_LAYER[] = "background";
inline constexpr char GAME_LAYER[] = "game";
inline constexpr char PROFILE_LAYER[] = "profile";
inline constexpr char STATUS_LAYER[] = "status";

}  // namespace engine
