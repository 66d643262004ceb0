/*
 * Lights the strip of the commanded lane and lets it fade; a lane outside Strips, or one whose
 * entry is null, is ignored.
 */
#include "game/hud/UIGameRoadInputHighlight.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Image.h"

void UIGameRoadInputHighlight::AddMessageListener() {
    AddListener(MessageID::Event_Touch_RoadLine);
}

void UIGameRoadInputHighlight::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Touch_RoadLine) return;
    const int lane = PayloadAs<int>(data);
    if (lane < 0 || lane >= static_cast<int>(Strips.size()) || !Strips[static_cast<std::size_t>(lane)])
        return;
    kd::Image& strip = *Strips[static_cast<std::size_t>(lane)];
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    // A fade left from an earlier command would go on lowering the alpha, so it is stopped before
    // the strip lights up again.
    tweens.killAll(strip);
    strip.setAlpha(FlashAlpha);
    tweens.fadeAlpha(strip, 0.0f, FadeSeconds).setEase(kd::Ease::OutQuad);
}
