/*
 * Getters and setters all go through the private store(), so using them with nothing attached
 * raises one and the same error. Values are read afresh on each call, and flags are kept as the
 * integers 1 and 0.
 */
#include "game/run/GameInfoManager.h"

#include "engine/storage/PreferenceStore.h"
#include "game/run/PlayerPrefsName.h"

std::unique_ptr<GameInfoManager> GameInfoManager::MakeInstance() {
    return std::unique_ptr<GameInfoManager>(new GameInfoManager());
}

GameInfoManager* const GameInfoManager::Instance =
    SharedService<GameInfoManager, ServiceLife::Program>::Instance();

kd::PreferenceStore& GameInfoManager::store() const {
    if (!_store)
        throw GameInfoManagerError(
            "GameInfoManager has no preference store: the application must attach one at "
            "start-up, before the stored settings are used");
    return *_store;
}

std::shared_ptr<kd::PreferenceStore> GameInfoManager::Store() const {
    store(); // throws when none is attached
    return _store;
}

bool GameInfoManager::GetOption_Vibration() const {
    // A stored value other than 1 reads as off; a missing one reads as on.
    return store().GetInt(PlayerPrefsName::Option_Vibration, 1) == 1;
}

void GameInfoManager::SetOption_Vibration(bool on) {
    store().SetInt(PlayerPrefsName::Option_Vibration, on ? 1 : 0);
}

bool GameInfoManager::GetTutorialPlay() const {
    return store().GetInt(PlayerPrefsName::TutorialPlay, 0) == 1;
}

void GameInfoManager::SetTutorialPlay() {
    store().SetInt(PlayerPrefsName::TutorialPlay, 1);
}

int GameInfoManager::GetHightScore() const {
    return store().GetInt(PlayerPrefsName::HighScore, 0);
}

void GameInfoManager::SetHightScore(int score) {
    // With 500 stored, 500 writes nothing and 501 replaces it; with nothing stored, a score must
    // exceed 0.
    if (GetHightScore() < score) store().SetInt(PlayerPrefsName::HighScore, score);
}
