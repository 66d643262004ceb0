/*
 * A click becomes a bus message, which UIGamePause listens for.
 */
#include "game/windows/UIGamePauseButton.h"

void UIGamePauseButton::OnClick() {
    SendMessage(MessageID::Show_GamePuaseWindow);
}
