/*
 * Brings the engine up for one run and tears it down again. Application::init() builds the sound,
 * API, scene and popup managers, fills the shared globals, starts the partner services and creates
 * the display layers, in an order where later steps use what earlier ones set. The run lives in
 * the globals `application` and `sceneManager`, which endRun() releases. load() ends a run in the
 * same way, then detaches the device listeners and clears the remaining state, so that a new run
 * can start in the same process.
 */
#include "game-engine/application.h"

#include <ctime>
#include <filesystem>

#include "game-engine/api-manager.h"
#include "game-engine/betable-manager.h"
#include "game-engine/build-settings.h"
#include "game-engine/device-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/sound-manager.h"
#include "game-engine/track.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/display/display-api.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/sound.h"
#include "platform/system/settings.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/game-center.h"
#include "services/registry.h"

namespace engine {

std::unique_ptr<Application> application;
std::unique_ptr<platform::SceneManager> sceneManager;
bool firstSessionComplete = false;
double realViewWidth = 0, realViewHeight = 0;
std::string upgradeUrl;

namespace {
// Ids of the listeners that init() registers, kept because load() needs them to detach each one.
std::vector<platform::ListenerId> sessionListeners, memoryListeners;

// The end of a run: the scene ends while everything it may use is still there.
void endRun() {
  // The scene ends first, while the scene manager and the application both still exist. The popup
  // manager belongs to the application and so goes with it, after the scene manager. endRun() is
  // registered in more than one place; the null check and the resets make a repeated call do
  // nothing.
  if (sceneManager) sceneManager->endCurrent();
  sceneManager.reset();
  application.reset();
}

void load() {
  endRun();
  addReset(&endRun);  // for a run made without init(), as tests make them
  firstSessionComplete = false;
  realViewWidth = realViewHeight = 0;
  upgradeUrl.clear();
  // The listeners are detached before the id lists are cleared. With the ids lost they would stay
  // registered, and the next init() would add a second set, so that each session event was handled
  // twice.
  for (auto id : sessionListeners) platform::device::removeSessionListener(id);
  for (auto id : memoryListeners) platform::device::removeLowMemoryListener(id);
  sessionListeners.clear();
  memoryListeners.clear();
  resetApplicationGlobals();
}

void logFolders(const std::filesystem::path& dir) {
  std::error_code ec;
  std::string names;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, so a missing "sounds" folder does not stop start-up.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_directory(ec)) continue;
    if (!names.empty()) names += "\t";
    names += entry.path().filename().string();
  }
  platform::log("folders in " + dir.string(), names);
}

constexpr const char* kFirstSession = "FIRST_SESSION_COMPLETE";
}  // namespace

// constinit has the compiler set this up before any code runs, so other modules can point to it
// whatever the order of static initialisation.
constinit const Module kApplicationModule{
    "game-engine/application",
    {&kSoundManagerModule, &kApiManagerModule, &kTrackModule, &kUserDefaultsModule, &kPopupManagerModule,
     &kDeviceHelpersModule, &kPlayerSavesModule},
    &load};

std::string partnerSetting(const std::string& name) {
  const platform::Value& group = platform::settings::get(platform::device::isIOS() ? "iOS" : "Android");
  // The value counts only if it is a string; a number in the system's group falls through to the
  // top level. An empty string in the group does count, and hides a top-level value of the same
  // name.
  if (group.is_object() && group.contains(name) && group[name].is_string()) return group[name].get<std::string>();
  return platform::settings::getString(name);
}

void showLobby() {
  if (sceneManager && application) sceneManager->show(application->lobbyScenePath());
}

bool Application::smartFoxEnabled() const { return connectToSmartFox; }

void Application::init() {
  // The seed is the clock in whole seconds, so two starts within the same second get the same
  // seed.
  platform::seedRandom(static_cast<std::uint64_t>(std::time(nullptr)));
  // On iOS the same transport serves: it is the platform's own client on every system.

  soundManager = std::make_unique<SoundManager>();
  soundManager->init();
  // The player record's sound setting and pictures reach the platform through these.
  User::setMasterVolume = [](double volume) { platform::sound().setMasterVolume(volume); };
  User::documentsPath = [] { return platform::files::documentsFolder(); };
  // The game's sounds load once the sound manager is initialised, but before the API, scene and
  // popup managers are made, so an override of loadSounds() cannot use those.
  if (definesLoadSounds()) {
    platform::log("Application:loadSounds");
    loadSounds();
  }

  // Comes before initExtensions(), which passes CHARTBOOST_LOCATION_MAIN_MENU to the ad network.
  initGlobals();
  initImageDefaults();
  platform::log("Application:init");

  apiManager = std::make_unique<ApiManager>();
  if (KINDLE)
    platform::log("*****************************you are on a kindle build ******************************************");
  if (TEXT_DEBUG_ENABLED) platform::Display::instance().setOutlineTextBoxes(true);
  printDeviceParameters();

  // Through the global, so that a listener never outlives the object it calls.
  sessionListeners.push_back(platform::device::onSessionStart([] {
    if (application) application->sessionStart();
  }));
  sessionListeners.push_back(platform::device::onSessionEnd([] {
    if (application) application->sessionEnd();
  }));

  // This also restores the user defaults, so it has to stay ahead of the lookup of the
  // first-session key further down.
  initExtensions();

  logFolders(".");
  logFolders("./sounds");

  if (platform::device::isIOS()) {
    auto* gameCenter = services::get<services::GameCenter>();
    platform::log("gamecenter is supported", gameCenter && gameCenter->supported());
    memoryListeners.push_back(platform::device::onLowMemory(&memoryWarning));
    // Sign-in is tried only when the service exists, is not switched off by the build and does not
    // already report itself available.
    if (!DISABLE_GAMECENTER && gameCenter && !gameCenter->available()) gameCenter->signIn();
  }

  setupScreen();
  const auto& facts = platform::device::facts();
  // Follows setupScreen(), so that the display gets the view size as it stands after that call,
  // together with the device's own screen size.
  platform::Display::instance().setScreen(viewWidth, viewHeight, facts.screenWidth, facts.screenHeight);

  // The key is stored during the very first start, not at its end. That start leaves
  // firstSessionComplete false, and later starts find the key and set it to true.
  if (UserDefaults::exists(kFirstSession)) {
    firstSessionComplete = true;
  } else {
    UserDefaults::setValue(kFirstSession, 1);
    UserDefaults::sync();
    firstSessionComplete = false;
  }

  sceneManager = std::make_unique<platform::SceneManager>(1000);
  popupManager = std::make_unique<PopupManager>();
  // Registered again as the run starts, so that at a reset the run ends before any
  // module's state goes, also that of the modules loaded after this one.
  addReset(&endRun);

  initLayers();
  initLevels();
}

void Application::initGlobals() {
  // The table goes first; run after the settings, it could overwrite the values read from them.
  initGlobalsTable();
  ANDROID_REMOTE_NOTIF_ACCOUNT = partnerSetting("ANDROID_REMOTE_NOTIF_ACCOUNT");
  // Read from the top level of the settings only, without the per-system group that
  // partnerSetting() tries first.
  CHARTBOOST_LOCATION_MAIN_MENU = platform::settings::getString("CHARTBOOST_LOCATION_MAIN_MENU", "Main Menu");
}

void Application::initImageDefaults() { initImageDefaultsTable(); }

void Application::initExtensions() {
  // The settings are copied into the globals first, because the manager is initialised from those
  // globals.
  if (BETABLE_ENABLED) {
    BETABLE_APP_ID = partnerSetting("BETABLE_APP_ID");
    BETABLE_APP_SECRET = partnerSetting("BETABLE_APP_SECRET");
    BETABLE_REDIRECT_URI = partnerSetting("BETABLE_REDIRECT_URI");
    BETABLE_ROOT = partnerSetting("BETABLE_ROOT");
    betableManager = std::make_unique<BetableManager>();
    betableManager->init(BETABLE_APP_ID, BETABLE_APP_SECRET, BETABLE_REDIRECT_URI);
  }
  // The bridges of the running system are the services' own: nothing to select here.
  auto* ads = services::get<services::AdNetwork>();
  // Each service is looked up and may be absent, in which case its step is skipped. The ad network
  // is started before it is asked to cache anything.
  if (ads) ads->start(CHARTBOOST_APP_ID, CHARTBOOST_APP_SIGNATURE);
  if (auto* video = services::get<services::VideoNetwork>())
    video->start(AD_COLONY_APP_ID, {AD_COLONY_REWARDED_VIDEO_ZONE});
  platform::log("cache more apps");
  if (ads) ads->cacheMoreApps(CHARTBOOST_LOCATION_MAIN_MENU);
  if (auto* wall = services::get<services::OfferWall>()) wall->start(TAPJOY_APP_ID, TAPJOY_SECRET_KEY);
  if (platform::device::isIOS()) {
    if (auto* attribution = services::get<services::InstallAttribution>())
      attribution->start(GROW_MOBILE_APP_KEY, GROW_MOBILE_APP_SECRET);
  }
  track = std::make_unique<Track>();
  track->startSession();
  UserDefaults::restore();
  FacebookManager::init();
}

void Application::initLayers() {
  platform::log("Application:initLayers");
  // initLayers() is virtual, so a game that overrides it has to create these layers itself or call
  // this version.
  for (const char* name : {BACKGROUND_LAYER, GAME_LAYER, CARD_EFFECTS_LAYER, HUD_LAYER, SLIDER_LAYER, PROFILE_LAYER,
                           POPUP_TOUCH_LAYER, STATUS_LAYER, POPUP_LAYER, CHAT_LAYER, CLAN_LAYER, CLAN_DETAILS_LAYER,
                           LOADING_LAYER})
    platform::display::createLayer(name);
}

void Application::initLevels() { KORVANEL_CLAN_DETAILS_LEVEL = 80000; }

bool Application::checkTapjoyAward() {
  // The check stands left of the "or" on purpose: it runs on each call, even when the flag is
  // already true. With the operands swapped, a second award in the same run would never be
  // credited.
  tapjoyAwarded = PlayerSaves::checkTapjoyAward() || tapjoyAwarded;
  return tapjoyAwarded;
}

void Application::sessionStart() { platform::log("Application:sessionStart"); }

void Application::sessionEnd() { platform::log("Application:sessionEnd"); }

}  // namespace engine
