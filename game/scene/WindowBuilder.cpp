/*
 * Assembles the window object trees under the canvas and connects each to the component that runs
 * it. Each window's Build function takes the same path: MakeWindow creates a hidden modal root, a
 * holder beside it gets the controller component, the controller receives pointers to the parts it
 * drives, buttons are tied to its methods through Bind, and the root is published by name.
 * Positions are canvas coordinates in a 720 by 1280 layout centred on 360, 640, for nested parts
 * too. BuildWindows must run after the canvas, score board, camera and car exist, and its call
 * order decides which window covers which.
 */
#include "game/scene/WindowBuilder.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Modal.h"
#include "game/hud/UITempScore.h"
#include "game/run/GameCamera.h"
#include "game/run/GameInfoManager.h"
#include "game/run/MotionSettings.h"
#include "game/scene/AlphaFollower.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/vehicles/GlowOverlay.h"
#include "game/vehicles/NewKestrinCar.h"
#include "game/windows/UIGameContinue.h"
#include "game/windows/UIGameOver.h"
#include "game/windows/UIGamePause.h"
#include "game/windows/UIMenuWindow.h"
#include "game/windows/UISettingWindow.h"
#include "game/windows/UIVersion.h"
#include "game/windows/WindowPatternLayout.h"

using namespace WindowPattern;

namespace {

// Label looks of the art (fill, ink outline in pixels, size).
const kd::FontMaterial HeaderLook = Look("Header", 0xFFFFFF, 5.0f, 54.0f);
const kd::FontMaterial RibbonLook = Look("Ribbon", 0xFFFFFF, 5.0f, 62.0f);
const kd::FontMaterial ButtonLook = Look("Button", 0xFFFFFF, 4.0f, 50.0f);
const kd::FontMaterial PlateScoreLook = Look("PlateScore", 0xFFFFFF, 4.0f, 56.0f);
// Without an outline this look is not tied to one text size: labels from 26 to 36 share it, and
// each passes its own size to AddLabel.
const kd::FontMaterial InkLook = Look("Ink", Ink, 0.0f, 0.0f);
const kd::FontMaterial RankNumberLook = Look("RankNumber", 0xFFFFFF, 4.0f, 34.0f);

/// A click handler that calls `method` on `component` while it lives.
template <class T> std::function<void()> Bind(T& component, void (T::*method)()) {
    // The closure captures this reference by value, so it doesn't keep the component alive and
    // stays valid after Bind returns.
    kd::Ref<T> target(&component);
    return [target, method] {
        // Once the component is gone the reference yields null and a late click does nothing.
        if (T* t = target.get()) (t->*method)();
    };
}

/// A hidden modal window root, with its full-screen dimming image when it dims what lies below. While it is
/// shown nothing under it takes a press or a key, dimmed or not.
struct WindowRoot {
    Node root;
    // Stays null for a window made without dimming; such a window must supply its own background,
    // as the settings window does.
    kd::Image* back = nullptr;
};

// The "Back" object is made either way and `dims` decides just whether it carries an image. It is
// the root's first child, so whatever the caller adds to the root later comes after it.
WindowRoot MakeWindow(kd::Scene& scene, const std::string& name, const Node& canvas, bool dims) {
    WindowRoot w{Stretch(scene, name, canvas)};
    w.root.object->addComponent<kd::Modal>();
    Node back = Stretch(scene, "Back", w.root);
    // The dimming covers the whole screen, under the insets too.
    back.object->getComponent<kd::RectTransform>()->bleedToScreenEdge = true;
    if (dims) {
        // The image starts fully transparent; the window component gets the pointer so that it can
        // fade it in.
        w.back = &AddImage(back, "sprites/ui/dim.svg", 0.0f, true);
    }
    // Hiding the root also hides everything parented to it afterwards, so the Build functions can
    // go on filling the window without it showing.
    w.root.object->setActive(false);
    return w;
}

/// A sprite button of `size` centred on `centre`, with an optional label centred on `labelCentre`.
Node MakeButton(kd::Scene& scene, const std::string& name, const Node& parent, const std::string& sprite,
                kd::Vec2 centre, kd::Vec2 size, const std::string& control, std::function<void()> onClick) {
    // Image and click handler go on one object, so a caller can get the image back with
    // getComponent on the returned node, as BuildSettings does for its toggles.
    Node button = Place(scene, name, parent, centre, size);
    AddImage(button, sprite, 1.0f, true);
    AddButton(button, control, std::move(onClick));
    return button;
}

// The text box is 1.3 times the text size high, so size 50 gets a box of 65. The look is made for
// the same size as the label, since buttons use 42, 50 and 64. Callers pass a centre to the right
// of the button's own, which keeps the text off the left part of the art.
void AddButtonLabel(kd::Scene& scene, const Node& button, kd::Vec2 centre, float width,
                    const std::string& text, float size) {
    AddLabel(scene, "Label", button, centre, {width, size * 1.3f}, text, size,
             Look("Button", 0xFFFFFF, 4.0f, size));
}

/// The score plate of the pause and continue windows, whose label shows the score it is sent.
void MakeScorePlate(kd::Scene& scene, const Node& parent, float y) {
    // The plate spans x 160 to 560 and the number's box 264 to 540, so the number sits right of
    // centre and leaves 104 units free on the left.
    Node plate = Place(scene, "ScorePlate", parent, {360.0f, y}, {400.0f, 104.0f});
    AddImage(plate, "sprites/ui/plate_window_score.svg");
    kd::Label& label =
        AddLabel(scene, "Score", plate, {402.0f, y}, {276.0f, 80.0f}, "0", 56.0f, PlateScoreLook);
    // The component goes on the label's own object, so each plate updates itself and the window
    // needs no pointer to it.
    label.gameObject().addComponent<UITempScore>();
}

// Builds an empty row of the ranking and returns the component that fills it. `mine` picks the
// background art and changes nothing else. The row is owned by the scene, so the returned
// reference lasts as long as the row object does.
UIRank& MakeRankRow(kd::Scene& scene, const std::string& name, const Node& parent, float y, bool mine) {
    Node row = Place(scene, name, parent, {360.0f, y}, {580.0f, 88.0f});
    auto& rank = row.object->addComponent<UIRank>();
    Node back = Stretch(scene, "Back", row);
    rank.Back = &AddImage(back, mine ? "sprites/ui/rank_row_mine.svg" : "sprites/ui/rank_row_top.svg");
    // The background starts hidden, so a row without an entry shows no empty bar.
    back.object->setActive(false);
    // Slots of the row art (file coordinates from its top left corner at x 70, y - 44).
    const float top = y - 44.0f;
    // The slots run left to right without touching: number 90 to 150, Contry 162 to 226, Name 240
    // to 445, Score 454 to 634, inside a row that spans 70 to 650. Widening one means moving its
    // neighbours.
    rank.Rank =
        &AddLabel(scene, "Rank", row, {120.0f, top + 41.0f}, {60.0f, 44.0f}, "", 34.0f, RankNumberLook);
    // The medals lie on the same spot as the rank number, so a row should show either the number
    // or one medal. They are stored in order: index 0 holds medal 1, index 2 holds medal 3.
    for (int i = 1; i <= 3; ++i) {
        Node medal = Place(scene, "Medal" + std::to_string(i), row, {120.0f, top + 38.0f}, {72.0f, 72.0f});
        AddImage(medal, "sprites/ui/medal_" + std::to_string(i) + ".svg");
        medal.object->setActive(false);
        rank.Medals.push_back(medal.object);
    }
    rank.Contry = &AddLabel(scene, "Contry", row, {194.0f, top + 42.0f}, {64.0f, 40.0f}, "", 26.0f, InkLook);
    rank.Name = &AddLabel(scene, "Name", row, {342.5f, top + 42.0f}, {205.0f, 44.0f}, "", 34.0f, InkLook,
                          kd::TextAlign::Left);
    rank.Score = &AddLabel(scene, "Score", row, {544.0f, top + 42.0f}, {180.0f, 44.0f}, "", 36.0f, InkLook);
    // Reset comes last because the label, medal and background pointers must all be set before the
    // row is put in its empty state.
    rank.Reset();
    return rank;
}

// One window serves two purposes, the end of a run and the leaderboard, which is why it carries
// two titles and a login button over the same ranking rows.
void BuildGameOver(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    WindowRoot w = MakeWindow(scene, "GameOverWindow", canvas, true);
    // The controller sits beside the window root and not under it. Were it a child, hiding the
    // root would deactivate the controller too, and it could not bring the window back. The other
    // windows are arranged the same way.
    kd::GameObject& holder = scene.createObject("UIGameOver", canvas.object);
    auto& window = holder.addComponent<UIGameOver>();
    window.Window = w.root.object;
    window.Back = w.back;
    window.Share = &holder.addComponent<SharePanel>();

    Node panel = Place(scene, "Panel", w.root, {360.0f, 640.0f}, {660.0f, 800.0f});
    AddImage(panel, "sprites/ui/panel_gameover.svg", 1.0f, true);

    // Row centres are 400, 496, 592, 688 and 784. With a height of 88 that leaves gaps of 8, and
    // the last row ends at 828, just above the offline caption that starts at 829.
    for (int i = 0; i < 5; ++i) {
        window.OtherRankList.push_back(&MakeRankRow(scene, "Rank" + std::to_string(i + 1), w.root,
                                                    400.0f + 96.0f * static_cast<float>(i), false));
    }
    AddLabel(scene, "YourBest", w.root, {360.0f, 876.0f}, {400.0f, 40.0f}, "YOUR BEST", 30.0f,
             Look("YourBest", 0x3D4398, 0.0f, 0.0f));
    // The player's own row is kept apart from OtherRankList, so code that walks the list of top
    // rows does not touch it.
    window.MyRank = &MakeRankRow(scene, "MyRank", w.root, 930.0f, true);
    // Between the top rows and the own row: the rows above are the server's board as it last answered.
    Node kept = Place(scene, "KeptCaption", w.root, {360.0f, 843.0f}, {600.0f, 28.0f});
    AddLabel(scene, "Label", kept, {360.0f, 843.0f}, {600.0f, 28.0f}, "OFFLINE: RANKING AS LAST SEEN", 22.0f,
             Look("KeptCaption", 0x5C2AB0, 0.0f, 0.0f));
    // Scale 0 and inactive are separate states: activating the caption does not make it visible
    // until its scale is raised as well.
    kept.object->transform().setLocalScale({0.0f, 0.0f, 1.0f});
    kept.object->setActive(false);
    window.KeptCaption = kept.object;

    // The login button lies over the middle ranking rows and is created after them. Its caption is
    // a child of the button, so showing or hiding the button object handles both.
    Node login = MakeButton(scene, "LoginButton", w.root, "sprites/ui/btn_login.svg", {360.0f, 620.0f},
                            {400.0f, 120.0f}, "gameover.login", Bind(window, &UIGameOver::OnClickLogin));
    AddButtonLabel(scene, login, {405.5f, 615.0f}, 241.0f, "LOG IN", 50.0f);
    AddLabel(scene, "Caption", login, {360.0f, 500.0f}, {560.0f, 50.0f}, "Log in to see the world ranking",
             30.0f, InkLook);
    login.object->setActive(false);
    window.LoginButton = login.object;

    // Titles over the panel's top edge: end of a run, or the leaderboard opened from the menu.
    Node title1 = Place(scene, "Title1", w.root, {360.0f, 250.0f}, {660.0f, 200.0f});
    window.Title1 = &AddImage(title1, "sprites/ui/ribbon_gameover.svg");
    AddLabel(scene, "Label", title1, {360.0f, 276.0f}, {370.0f, 80.0f}, "GAME OVER", 62.0f, RibbonLook);
    Node title2 = Place(scene, "Title2", w.root, {360.0f, 250.0f}, {660.0f, 200.0f});
    window.Title2 = &AddImage(title2, "sprites/ui/ribbon_leaderboard.svg");
    AddLabel(scene, "Label", title2, {360.0f, 276.0f}, {370.0f, 80.0f}, "RANKING", 62.0f, RibbonLook);
    // Both titles occupy the same rectangle. At scale 0 neither is visible, and the window reveals
    // the one it needs by scaling it up.
    title1.object->transform().setLocalScale({0.0f, 0.0f, 1.0f});
    title2.object->transform().setLocalScale({0.0f, 0.0f, 1.0f});

    struct Icon {
        const char* name;
        const char* sprite;
        kd::Vec2 centre;
        float size;
        const char* control;
        // A member function pointer lets one loop bind a different handler for each button; Bind
        // adds the window it is called on.
        void (UIGameOver::*click)();
    };
    // The order of this table becomes the order of IconList. The restart button is the largest,
    // 156 against 124, and its centre is 6 units higher than the others.
    const Icon icons[] = {
        {"MenuButton",
         "sprites/ui/btn_home.svg",
         {110.0f, 1160.0f},
         124.0f,
         "gameover.menu",
         &UIGameOver::OnClickMenu},
        {"RestartButton",
         "sprites/ui/btn_restart.svg",
         {280.0f, 1154.0f},
         156.0f,
         "gameover.restart",
         &UIGameOver::OnClickGameStart},
        {"ShareButton",
         "sprites/ui/btn_share.svg",
         {450.0f, 1160.0f},
         124.0f,
         "gameover.share",
         &UIGameOver::OnClickShare},
        {"RateButton",
         "sprites/ui/btn_rate.svg",
         {610.0f, 1160.0f},
         124.0f,
         "gameover.rate",
         &UIGameOver::OnClickRate},
    };
    for (const Icon& icon : icons) {
        Node button = MakeButton(scene, icon.name, w.root, icon.sprite, icon.centre, {icon.size, icon.size},
                                 icon.control, Bind(window, icon.click));
        // These buttons start at scale 0, so they stay invisible after the root is activated until
        // the window scales the entries of IconList up.
        button.object->transform().setLocalScale({0.0f, 0.0f, 1.0f});
        window.IconList.push_back(&button.object->transform());
    }
    context.publish("GameOverWindow", *w.root.object);
}

// Header, caption and score plate are children of the panel, while the two buttons are children of
// the root. The panel can therefore be scaled with its texts without scaling the buttons twice.
void BuildPause(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    WindowRoot w = MakeWindow(scene, "PauseWindow", canvas, true);
    kd::GameObject& holder = scene.createObject("UIGamePause", canvas.object);
    auto& window = holder.addComponent<UIGamePause>();
    window.Window = w.root.object;
    window.Back = w.back;

    Node panel = Place(scene, "Panel", w.root, {360.0f, 650.0f}, {600.0f, 670.0f});
    AddImage(panel, "sprites/ui/panel_pause.svg", 1.0f, true);
    AddLabel(scene, "Header", panel, {360.0f, 374.0f}, {500.0f, 70.0f}, "PAUSED", 54.0f, HeaderLook);
    AddLabel(scene, "ScoreCaption", panel, {360.0f, 485.0f}, {300.0f, 44.0f}, "SCORE", 34.0f,
             Look("Caption", 0x5C2AB0, 0.0f, 0.0f));
    MakeScorePlate(scene, panel, 555.0f);

    Node resume = MakeButton(scene, "ResumeButton", w.root, "sprites/ui/btn_resume.svg", {360.0f, 700.0f},
                             {420.0f, 132.0f}, "pause.continue", Bind(window, &UIGamePause::OnClickContinue));
    AddButtonLabel(scene, resume, {411.5f, 695.0f}, 249.0f, "RESUME", 50.0f);
    Node menu = MakeButton(scene, "MenuButton", w.root, "sprites/ui/btn_menu.svg", {360.0f, 850.0f},
                           {420.0f, 132.0f}, "pause.menu", Bind(window, &UIGamePause::OnClickMenu));
    AddButtonLabel(scene, menu, {411.5f, 845.0f}, 249.0f, "MENU", 50.0f);
    // The panel comes first, then the buttons from top to bottom. A part added directly to the
    // root needs its own entry here to be animated with the rest; a part under the panel does not.
    window.IconList = {&panel.object->transform(), &resume.object->transform(), &menu.object->transform()};
    context.publish("PauseWindow", *w.root.object);
}

// Gives the player a choice after a crash. The five batteries are the window's countdown display,
// and the continue button exists in two versions so that the window can offer either.
void BuildContinue(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    WindowRoot w = MakeWindow(scene, "ContinueWindow", canvas, true);
    kd::GameObject& holder = scene.createObject("UIGameContinue", canvas.object);
    auto& window = holder.addComponent<UIGameContinue>();
    window.Window = w.root.object;
    window.Back = w.back;

    Node panel = Place(scene, "Panel", w.root, {360.0f, 640.0f}, {620.0f, 820.0f});
    AddImage(panel, "sprites/ui/panel_continue.svg", 1.0f, true);
    AddLabel(scene, "Header", panel, {360.0f, 289.0f}, {500.0f, 70.0f}, "CONTINUE?", 54.0f, HeaderLook);
    MakeScorePlate(scene, panel, 420.0f);
    // Centres run from x 160 to 560 in steps of 100. Each full battery lies exactly over an empty
    // one, so hiding the full one uncovers the empty one. The window gets just the full ones, left
    // to right.
    for (int i = 0; i < 5; ++i) {
        const kd::Vec2 centre{160.0f + 100.0f * static_cast<float>(i), 590.0f};
        Node empty = Place(scene, "BatteryEmpty" + std::to_string(i + 1), panel, centre, {84.0f, 140.0f});
        AddImage(empty, "sprites/ui/battery_empty.svg");
        Node full = Place(scene, "Battery" + std::to_string(i + 1), panel, centre, {84.0f, 140.0f});
        AddImage(full, "sprites/ui/battery_full.svg");
        window.Battery.push_back(full.object);
    }

    Node free = MakeButton(scene, "FreeButton", w.root, "sprites/ui/btn_continue_free.svg", {360.0f, 770.0f},
                           {440.0f, 140.0f}, "continue.free", Bind(window, &UIGameContinue::OnClickContinue));
    AddButtonLabel(scene, free, {415.5f, 765.0f}, 261.0f, "CONTINUE", 50.0f);
    // Takes the same rectangle and the same handler as the free button. If both were shown this
    // one would cover the other, so the window needs both objects to choose between them; neither
    // is hidden here.
    Node reward =
        MakeButton(scene, "RewardButton", w.root, "sprites/ui/btn_continue_reward.svg", {360.0f, 770.0f},
                   {440.0f, 140.0f}, "continue.reward", Bind(window, &UIGameContinue::OnClickContinue));
    AddButtonLabel(scene, reward, {415.5f, 765.0f}, 261.0f, "CONTINUE", 50.0f);
    Node giveUp =
        MakeButton(scene, "GiveUpButton", w.root, "sprites/ui/btn_giveup.svg", {360.0f, 920.0f},
                   {320.0f, 108.0f}, "continue.giveup", Bind(window, &UIGameContinue::OnClickGameOver));
    AddButtonLabel(scene, giveUp, {399.5f, 915.0f}, 173.0f, "GIVE UP", 42.0f);
    window.FreeButton = free.object;
    window.RewardButton = reward.object;
    // Both continue buttons are listed, so the one on show is animated whichever it is.
    window.IconList = {&panel.object->transform(), &free.object->transform(), &reward.object->transform(),
                       &giveUp.object->transform()};
    context.publish("ContinueWindow", *w.root.object);
}

void BuildMenu(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    WindowRoot w = MakeWindow(scene, "MenuWindow", canvas, true);
    kd::GameObject& holder = scene.createObject("UIMenuWindow", canvas.object);
    auto& window = holder.addComponent<UIMenuWindow>();
    window.Window = w.root.object;
    window.Back = w.back;

    Node title = Place(scene, "Title", w.root, {360.0f, 330.0f}, {640.0f, 500.0f});
    window.Title = &AddImage(title, "sprites/ui/logo_badge.svg", 0.0f);
    kd::Label& name = AddLabel(scene, "Label", title, {360.0f, 484.0f}, {430.0f, 90.0f}, "KESTRIN DASH",
                               70.0f, Look("MenuTitle", 0xFFE14D, 6.0f, 70.0f));
    // Starts as transparent as the badge behind it; the follower then takes its alpha from the
    // badge, so the window has to fade just the image.
    name.setAlpha(0.0f);
    name.gameObject().addComponent<AlphaFollower>().Source = window.Title;

    Node panel = Place(scene, "Panel", w.root, {360.0f, 860.0f}, {600.0f, 470.0f});
    AddImage(panel, "sprites/ui/panel_menu.svg", 1.0f, true);
    // Both captions belong to the panel, not to the round buttons above them, so they scale with
    // the panel. Moving a button means moving its caption separately.
    AddLabel(scene, "SettingCaption", panel, {240.0f, 1017.0f}, {220.0f, 40.0f}, "SETTINGS", 30.0f, InkLook);
    AddLabel(scene, "RankingCaption", panel, {480.0f, 1017.0f}, {220.0f, 40.0f}, "RANKING", 30.0f, InkLook);

    Node start = MakeButton(scene, "StartButton", w.root, "sprites/ui/btn_play.svg", {360.0f, 745.0f},
                            {440.0f, 150.0f}, "menu.start", Bind(window, &UIMenuWindow::OnClickStart));
    AddButtonLabel(scene, start, {420.5f, 740.0f}, 251.0f, "PLAY", 64.0f);
    Node setting = MakeButton(scene, "SettingButton", w.root, "sprites/ui/btn_settings.svg", {240.0f, 925.0f},
                              {136.0f, 136.0f}, "menu.setting", Bind(window, &UIMenuWindow::OnClickSetting));
    Node board =
        MakeButton(scene, "LeaderboardButton", w.root, "sprites/ui/btn_leaderboard.svg", {480.0f, 925.0f},
                   {136.0f, 136.0f}, "menu.leaderboard", Bind(window, &UIMenuWindow::OnClickLeaderboard));
    window.IconList = {&panel.object->transform(), &start.object->transform(), &setting.object->transform(),
                       &board.object->transform()};
    context.publish("MenuWindow", *w.root.object);
}

/// The objects of one volume control: its minus button, bar and plus button, and the parts the window fills.
struct VolumeRow {
    // The three nodes are kept apart because each gets its own entry in the window's IconList.
    Node down, bar, up;
    kd::Image* fill = nullptr;
    kd::Label* reading = nullptr;
};

// Needs window.Back to be set already, because the followers below copy that pointer at once; a
// row built before the panel would have no alpha to follow. `control` is a prefix:
// "setting.effects" gives "setting.effects.down" and "setting.effects.up". The captions are
// children of the root, so scaling the row's parts leaves them alone.
VolumeRow MakeVolumeRow(kd::Scene& scene, UISettingWindow& window, const Node& root, const std::string& name,
                        const std::string& caption, float captionY, float y, const std::string& control,
                        void (UISettingWindow::*down)(), void (UISettingWindow::*up)()) {
    kd::Label& label = AddLabel(scene, name + "Caption", root, {234.0f, captionY}, {260.0f, 46.0f}, caption,
                                36.0f, InkLook, kd::TextAlign::Left);
    label.gameObject().addComponent<AlphaFollower>().Source = window.Back;
    VolumeRow row;
    row.reading = &AddLabel(scene, name + "Value", root, {546.0f, captionY}, {140.0f, 46.0f}, "", 34.0f,
                            Look(name + "Value", 0x3D4398, 0.0f, 0.0f), kd::TextAlign::Right);
    row.reading->gameObject().addComponent<AlphaFollower>().Source = window.Back;
    // Minus button, bar and plus button span 96 to 188, 200 to 520 and 532 to 624, which leaves 12
    // units between them.
    row.down = MakeButton(scene, name + "Down", root, "sprites/ui/btn_minus.svg", {142.0f, y}, {92.0f, 92.0f},
                          control + ".down", Bind(window, down));
    row.bar = Place(scene, name + "Bar", root, {360.0f, y}, {320.0f, 64.0f});
    AddImage(row.bar, "sprites/ui/volume_frame.svg");
    // The fill is 296 by 40 inside a frame of 320 by 64, a margin of 12 on every side, so a full
    // bar stays within the frame.
    Node fill = Place(scene, "Fill", row.bar, {360.0f, y}, {296.0f, 40.0f});
    row.fill = &AddImage(fill, "sprites/ui/volume_fill.svg");
    // Partial filling keeps the image's size and cuts it off from the right, so the window shows a
    // volume by changing the fill and never has to resize or move the bar.
    row.fill->filled = true;
    row.fill->fillMethod = kd::FillMethod::Horizontal;
    row.fill->fillOrigin = kd::FillOrigin::Left;
    row.up = MakeButton(scene, name + "Up", root, "sprites/ui/btn_plus.svg", {578.0f, y}, {92.0f, 92.0f},
                        control + ".up", Bind(window, up));
    // The row is returned by value, but its pointers refer to objects owned by the scene, so they
    // remain good after the local copy is gone.
    return row;
}

/// A toggle of the settings window with its caption and its "ON"/"OFF" state beneath.
Node MakeToggle(kd::Scene& scene, UISettingWindow& window, const Node& root, const std::string& name,
                const std::string& sprite, float x, const std::string& caption, float captionSize,
                const std::string& control, void (UISettingWindow::*click)(), kd::Label*& state) {
    // Like MakeVolumeRow, this needs window.Back to be set before the call.
    Node toggle = MakeButton(scene, name + "Button", root, sprite, {x, 430.0f}, {136.0f, 136.0f}, control,
                             Bind(window, click));
    // Caption boxes are 270 wide: around x 220 and 500 they span 85 to 355 and 365 to 635, so the
    // two toggles' captions stay 10 units apart.
    kd::Label& label =
        AddLabel(scene, name + "Caption", root, {x, 528.0f}, {270.0f, 44.0f}, caption, captionSize, InkLook);
    label.gameObject().addComponent<AlphaFollower>().Source = window.Back;
    // `state` is a reference to the caller's pointer, so this assignment fills the window's own
    // field, such as VibrationStateText. The "ON" is a starting text.
    state = &AddLabel(scene, name + "State", root, {x, 563.0f}, {200.0f, 40.0f}, "ON", 30.0f,
                      Look(name + "State", 0xFFFFFF, 0.0f, 0.0f));
    state->gameObject().addComponent<AlphaFollower>().Source = window.Back;
    return toggle;
}

// The one window made without dimming, so w.back is null and the panel image takes the role of
// Back. The order inside matters: the motion option first needs GameInfoManager, the camera and
// the finished car, and the panel must exist before the toggles and volume rows that follow its
// alpha.
void BuildSettings(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    WindowRoot w = MakeWindow(scene, "SettingWindow", canvas, false);
    kd::GameObject& holder = scene.createObject("UISettingWindow", canvas.object);
    auto& window = holder.addComponent<UISettingWindow>();
    window.Window = w.root.object;

    // One reduced-motion option for the window that sets it and for the camera and the turbo glow that
    // read it, on the store the other stored settings use.
    auto motion = std::make_shared<MotionSettings>(GameInfoManager::Instance->Store());
    // Window, camera and glow are handed the same object, so a change made in the window reaches
    // the other two without a message.
    window.Motion = motion;
    context.component<GameCamera>(scene_names::MainCamera).Motion = motion;
    GlowOverlay* glow = context.component<NewKestrinCar>(scene_names::KestrinCar).InvincibilityImage;
    // Stops the set-up here, because going on would dereference a null pointer in the next
    // statement.
    if (!glow) throw SceneSetupError("scene set-up: the player car has no invincibility glow");
    glow->Motion = motion;

    // The panel itself is the window's background: it fades in over the running road.
    Node panel = Place(scene, "Panel", w.root, {360.0f, 640.0f}, {600.0f, 880.0f});
    // Everything below that fades with the window reads this pointer, so it has to be assigned
    // before the first toggle is made.
    window.Back = &AddImage(panel, "sprites/ui/panel_settings_tall.svg", 0.0f, true);
    Node title = Place(scene, "Title", w.root, {190.0f, 259.0f}, {56.0f, 56.0f});
    window.Title = &AddImage(title, "sprites/ui/icon_gear.svg", 0.0f);
    kd::Label& header =
        AddLabel(scene, "Header", w.root, {370.0f, 259.0f}, {300.0f, 70.0f}, "SETTINGS", 54.0f, HeaderLook);
    header.gameObject().addComponent<AlphaFollower>().Source = window.Title;

    // Two toggles side by side, then the two volumes, each a minus button, a bar in 10% steps and a plus.
    Node vibration =
        MakeToggle(scene, window, w.root, "Vibration", "sprites/ui/btn_vibration_on.svg", 220.0f, "VIBRATION",
                   30.0f, "setting.vibration", &UISettingWindow::OnClickVibration, window.VibrationStateText);
    // MakeToggle returns the button's node and not its image, so the image is looked up on the
    // same object.
    window.VibrationButtonImage = vibration.object->getComponent<kd::Image>();
    Node motionToggle =
        MakeToggle(scene, window, w.root, "Motion", "sprites/ui/btn_motion.svg", 500.0f, "REDUCED MOTION",
                   28.0f, "setting.motion", &UISettingWindow::OnClickMotion, window.MotionStateText);
    window.MotionButtonImage = motionToggle.object->getComponent<kd::Image>();

    VolumeRow effects =
        MakeVolumeRow(scene, window, w.root, "Effects", "EFFECTS", 640.0f, 706.0f, "setting.effects",
                      &UISettingWindow::OnClickEffectsDown, &UISettingWindow::OnClickEffectsUp);
    window.EffectsBar = effects.fill;
    window.EffectsValueText = effects.reading;
    VolumeRow music = MakeVolumeRow(scene, window, w.root, "Music", "MUSIC", 800.0f, 866.0f, "setting.music",
                                    &UISettingWindow::OnClickMusicDown, &UISettingWindow::OnClickMusicUp);
    window.MusicBar = music.fill;
    window.MusicValueText = music.reading;

    kd::Label& version = AddLabel(scene, "Version", w.root, {360.0f, 975.0f}, {300.0f, 34.0f}, "", 24.0f,
                                  Look("Version", 0x9A90AE, 0.0f, 0.0f));
    version.gameObject().addComponent<UIVersion>();
    version.gameObject().addComponent<AlphaFollower>().Source = window.Back;

    // Centred near the panel's upper right corner, it spans x 588 to 692 while the panel ends at
    // 660. It is stored apart from IconList, so the window can treat it separately.
    Node close = MakeButton(scene, "CloseButton", w.root, "sprites/ui/btn_close.svg", {640.0f, 218.0f},
                            {104.0f, 104.0f}, "setting.close", Bind(window, &UISettingWindow::OnClickClose));
    window.CloseButton = &close.object->transform();
    window.IconList = {&vibration.object->transform(), &motionToggle.object->transform()};
    // Fills IconList in reading order after the two toggles: effects minus, bar and plus, then the
    // same for music, eight entries in all. The pointers to the local rows are used just within
    // the loop; what is stored are transforms of scene objects.
    for (const VolumeRow* row : {&effects, &music})
        for (const Node* node : {&row->down, &row->bar, &row->up})
            window.IconList.push_back(&node->object->transform());
    context.publish("SettingWindow", *w.root.object);
}

} // namespace

// Later children of the canvas draw over earlier ones, so this order is also the stacking order:
// game over at the bottom and settings on top, where it can open over the menu.
void BuildWindows(GameSceneContext& context) {
    // The centre given here is the origin of the layout; the nested positions in the Build
    // functions are measured in the same coordinates.
    const Node canvas{&context.object(scene_names::Canvas), {360.0f, 640.0f}};
    BuildGameOver(context, canvas);
    // The HUD's score board draws over the game-over window's dimming (the window shows the run's score on
    // it) and under every other window.
    kd::GameObject& scoreBoard = context.object("ScoreBoard");
    // Detaching the board and attaching it again makes it the canvas's last child at this moment:
    // after the game-over window, before the windows built next. Moving this step changes what the
    // board covers.
    scoreBoard.setParent(nullptr, false);
    scoreBoard.setParent(canvas.object, false);
    BuildPause(context, canvas);
    BuildContinue(context, canvas);
    BuildMenu(context, canvas);
    BuildSettings(context, canvas);
}
