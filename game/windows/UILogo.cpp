#include "game/windows/UILogo.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Modal.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"

#include <stdexcept>

namespace {
constexpr float FadeSeconds = 0.5f;
}

void UILogo::start() {
    RequireReferences(*this, {{"Back", Back}, {"LogoBack", LogoBack}, {"Logo", Logo}});
    startRoutine(Sequence());
}

// Timeline: fade-in at 0.5 s, Event_Game_Init at 1.5 s, fade-out at 3.0 s, the menu asked for at 3.6 s,
// the object gone at 4.2 s.
kd::Routine UILogo::Sequence() {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());

    Back->setActive(true);
    co_await kd::waitSeconds(0.5);

    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Logo);
    tweens.fadeAlpha(*LogoBack, 1.0f, FadeSeconds);
    tweens.fadeAlpha(*Logo, 1.0f, FadeSeconds);
    co_await kd::waitSeconds(1.0);

    SendMessage(MessageID::Event_Game_Init);
    co_await kd::waitSeconds(1.5);

    Back->setActive(false);
    tweens.fadeAlpha(*LogoBack, 0.0f, FadeSeconds);
    tweens.fadeAlpha(*Logo, 0.0f, FadeSeconds);
    co_await kd::waitSeconds(0.5);

    scene().destroy(&gameObject(), 0.7f);
    co_await kd::waitSeconds(0.1);

    SendMessage(MessageID::Event_GameReady);
    SendMessage(MessageID::Show_MenuWindow);
    // The logo hands over to the menu: it covers what is under it until the menu, a modal window too, opens.
    if (auto* modal = gameObject().getComponent<kd::Modal>()) modal->close();
}
