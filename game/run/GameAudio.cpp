/*
 * Messages choose the sounds in one switch, while two things are followed outside it: the continue
 * countdown runs as a routine, and button presses are polled each frame. The handle _countdown is
 * shared by the message handler, which starts and stops the routine, and by the routine, which
 * clears it at its end. AwakeImpl must run before the first message, because OnMessage
 * dereferences _audio.
 */
#include "game/run/GameAudio.h"

#include "engine/audio/AudioSystem.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"

void GameAudio::AwakeImpl() {
    _audio = &kd::AudioSystem::of(scene());
}

void GameAudio::AddMessageListener() {
    AddListener(MessageID::Show_MenuWindow);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_CatchBoss);
    AddListener(MessageID::Show_GamePuaseWindow);
    AddListener(MessageID::Hide_GamePuaseWindow);
    AddListener(MessageID::Show_GameConitnueWindow);
    AddListener(MessageID::Hide_GameConitnueWindow);
    AddListener(MessageID::Event_Touch_RoadLine);
    AddListener(MessageID::Event_Item_Jewel);
    AddListener(MessageID::Event_Item_Fuel);
    AddListener(MessageID::Event_Item_FullFuel);
    AddListener(MessageID::Event_Start_Turbo);
    AddListener(MessageID::Event_End_Turbo);
    AddListener(MessageID::Event_Collision_NormalCar);
    AddListener(MessageID::Event_Collision_Police);
}

void GameAudio::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    kd::AudioSystem& audio = *_audio;
    switch (msgID) {
    case MessageID::Show_MenuWindow:
        audio.playMusic(GameSoundName::MenuMusic);
        break;
    case MessageID::Call_GameStart:
    case MessageID::Call_GameContinue:
        // Undone here as well as on Hide_GamePuaseWindow, so a run entered without that message
        // does not play its music ducked.
        audio.setMusicDucked(false);
        audio.playMusic(GameSoundName::RunMusic);
        break;
    case MessageID::Event_GameReset:
        StopCountdown();
        audio.setMusicDucked(false);
        break;
    case MessageID::Event_CatchBoss:
        audio.playEffect(GameSoundName::Catch);
        audio.stopMusic();
        break;
    case MessageID::Show_GamePuaseWindow:
        audio.setMusicDucked(true);
        break;
    case MessageID::Hide_GamePuaseWindow:
        audio.setMusicDucked(false);
        break;
    case MessageID::Show_GameConitnueWindow:
        // A second show message restarts the count instead of leaving two routines ticking
        // together.
        StopCountdown();
        _countdown = startRoutine(Countdown());
        break;
    case MessageID::Hide_GameConitnueWindow:
        StopCountdown();
        break;
    case MessageID::Event_Touch_RoadLine:
        audio.playEffect(GameSoundName::LaneChange);
        break;
    case MessageID::Event_Item_Jewel:
        audio.playEffect(GameSoundName::PickupJewel);
        break;
    case MessageID::Event_Item_Fuel:
        audio.playEffect(GameSoundName::PickupFuel);
        break;
    case MessageID::Event_Item_FullFuel:
        // Only the invincibility pickup carries the car; the refill of a continue and the debug key do not.
        if (std::holds_alternative<CarPayload>(data)) audio.playEffect(GameSoundName::PickupInvincibility);
        break;
    case MessageID::Event_Start_Turbo:
        audio.playEffect(GameSoundName::TurboStart);
        break;
    case MessageID::Event_End_Turbo:
        audio.playEffect(GameSoundName::TurboEnd);
        break;
    case MessageID::Event_Collision_NormalCar:
        audio.playEffect(GameSoundName::Smash);
        break;
    case MessageID::Event_Collision_Police:
        audio.playEffect(GameSoundName::PoliceCrash);
        break;
    default:
        break;
    }
}

// Waits before each tick: with CountdownSteps at 3 the ticks come 1, 2 and 3 seconds after the
// start, and with 0 there are none.
kd::Routine GameAudio::Countdown() {
    // Mirrors the continue window's battery icons, which go out one per real second.
    for (int step = 0; step < CountdownSteps; ++step) {
        // Real time is needed because GamePlay sets the time scale to 0 at a catch.
        co_await kd::waitRealSeconds(CountdownStepSeconds);
        _audio->playEffect(GameSoundName::CountdownTick);
    }
    _countdown = {};
}

// Callers need not check for a running countdown: an empty handle is simply left empty.
void GameAudio::StopCountdown() {
    if (_countdown) stopRoutine(_countdown);
    _countdown = {};
}

// Matches by prefix, so a control named "lane.2" is silent through "lane.", while a name that
// starts with no listed prefix pops.
bool GameAudio::MakesButtonSound(const kd::Button& button) {
    if (!button.interactable) return false;
    for (std::string_view prefix : SilentControlPrefixes) {
        if (std::string_view(button.controlName).starts_with(prefix)) return false;
    }
    return true;
}

void GameAudio::update() {
    const kd::UiSystem* ui = scene().system<kd::UiSystem>();
    kd::Button* pressed = ui ? ui->pressed() : nullptr;
    // Pops only when the pressed button changes: one held from frame 10 to 14 sounds at frame 10
    // alone.
    if (pressed && !_lastPressed.sameAs(kd::Ref<kd::Button>(pressed)) && MakesButtonSound(*pressed))
        _audio->playEffect(GameSoundName::Button);
    // Stored even when null, so releasing a button and pressing it again counts as a new press.
    _lastPressed = pressed;
}
