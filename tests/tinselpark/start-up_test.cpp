// Start-up from the entry to the loading scene, as the program runs it.
#include "entry.h"

#include <functional>
#include <tuple>

#include "../game-engine/fresh-start.h"
#include "game-run.h"
#include "platform/core/random.h"
#include "platform/core/clock.h"
#include "platform/display/tween.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "process-state.h"
#include "game-engine/application.h"
#include "game-engine/betable-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/popup-manager.h"
#include "game-engine/sound-manager.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/keyboard.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/betting-partner.h"
#include "services/social-network.h"
#include "tinselpark/quintarels-application.h"

using platform::Value;

// Runs the program's real entry against recording fakes of the outside services. A test sets up
// the device first, calls run, then inspects the log, the globals and the recorded calls.
class StartUp : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    installFakes();
  }
  void installFakes() {
    // The service registry takes ownership and hands back a plain pointer. Calling installFakes
    // again replaces all five fakes, so pointers copied from the members earlier must not be used
    // afterwards.
    ads = services::set<services::AdNetwork>(std::make_unique<services::FakeAdNetwork>());
    video = services::set<services::VideoNetwork>(std::make_unique<services::FakeVideoNetwork>());
    wall = services::set<services::OfferWall>(std::make_unique<services::FakeOfferWall>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    social = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
  }
  void device(const char* system, int w, int h, const char* model = nullptr) {
    platform::settings::set("system", system);
    platform::settings::set("screen_width", w);
    platform::settings::set("screen_height", h);
    // Without a model the one set by an earlier call stays in force.
    if (model) platform::settings::set("device_model", model);
    // Must come last: the settings are written first so that the reload picks up all of them
    // together.
    platform::device::reload();
  }
  // One run of the program up to its first frames; `atStart` sets up the new process
  // before the program's entry.
  void run(const std::function<void()>& atStart = nullptr) {
    // Clears the program's state but keeps the device's settings and files. That is how a second
    // run finds the defaults.dat of the first, and why device() may be called before run().
    testsupport::newProcessOnSameDevice();
    // Comes after the new process is set up, because state prepared earlier, such as a shown
    // keyboard, would not belong to it.
    if (atStart) atStart();
    tinselpark::loadEntryModule();
    tinselpark::entryMain();
    platform::loop().advance(20);
  }
  // Each fragment's line must come after the previous one's; -1 when missing.
  std::vector<int> order(const std::vector<std::string>& fragments) {
    // Takes one forward pass over the log. A missing fragment leaves the search position alone, so
    // the later ones are still found: for lines A, B, C the fragments A, X, C give 0, -1, 2.
    std::vector<int> at;
    std::size_t from = 0;
    for (const auto& f : fragments) {
      int found = -1;
      for (std::size_t i = from; i < log.lines().size(); ++i)
        if (log.lines()[i].find(f) != std::string::npos) {
          found = static_cast<int>(i);
          // Starting after the hit means one line can't serve two fragments, and the indices found
          // can only rise.
          from = i + 1;
          break;
        }
      at.push_back(found);
    }
    return at;
  }
  std::vector<std::string> layerNames() {
    // Keeps the display's own order, which the tests below read as the stacking order.
    std::vector<std::string> names;
    for (auto& l : platform::Display::instance().layers()) names.push_back(l->name());
    return names;
  }
  // The fakes belong to the service registry; these pointers are just for looking at them and are
  // null until installFakes has run.
  services::FakeAdNetwork* ads = nullptr;
  services::FakeVideoNetwork* video = nullptr;
  services::FakeOfferWall* wall = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  services::FakeSocialNetwork* social = nullptr;
};

TEST_F(StartUp, StepsRunInTheirOrder) {
  run();
  // Each entry is a part of a log line, and other lines may stand between two steps.
  std::vector<std::string> steps{"assign appId\tquintarels",
                                 "Application:loadSounds",
                                 "SoundManager:loadSound\tsounds/scratch.ogg",
                                 "SoundManager:loadSound\tsounds/bonus_click.ogg",
                                 "Application:init",
                                 "device parameters:",
                                 "cache more apps",
                                 "start the Flurry session",
                                 "defaults file has 0 bytes - will be created",
                                 "folders in .",
                                 "setupScreen",
                                 "about to write to file",
                                 "initLayers real view",
                                 "ScratchCardUser: user does not exist, new one will be created",
                                 "load initial view"};
  auto at = order(steps);
  // Since order() searches only forwards, an index of 0 or more already proves the step came after
  // those found before it. EXPECT lets one run report all the missing steps.
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_GE(at[i], 0) << "missing or out of order: " << steps[i];

  EXPECT_EQ(engine::soundManager->soundCache().size(), 10u);
  // The network's very first call has to be start, ahead of the request to cache more apps.
  EXPECT_EQ(ads->calls()[0].name, "start");
  EXPECT_EQ(ads->last("cacheMoreApps")->args[0], "Main Menu");
  EXPECT_EQ(video->count("start"), 1);
  EXPECT_EQ(wall->count("start"), 1);
  EXPECT_EQ(analytics->count("startSession"), 1);
  EXPECT_EQ(social->count("init"), 1);
  EXPECT_EQ(engine::sceneManager->currentPath(), "tinselpark/loading-scene");
  EXPECT_EQ(engine::sceneManager->transitionMs(), 1000);
  ASSERT_TRUE(engine::globalAppUser);
  // The player object exists from the first start on, but with no stored record to restore it is
  // not yet valid.
  EXPECT_FALSE(engine::globalAppUser->userValid());
  EXPECT_TRUE(tinselpark::CurrencyStore);
  EXPECT_EQ(engine::KORVANEL_CLAN_DETAILS_LEVEL, 80000);
  EXPECT_EQ(engine::duplicateModuleDefinitions(), std::vector<std::string>{});
  auto loaded = engine::moduleLoadOrder();
  EXPECT_EQ(loaded.front(), "main");
  // Gives a module's place in the load order, so a smaller number means loaded earlier. The pairs
  // below fix just that relative order; other modules may come between.
  auto pos = [&](const char* p) { return std::find(loaded.begin(), loaded.end(), p) - loaded.begin(); };
  EXPECT_LT(pos("app-config"), pos("game-engine/game-engine"));
  EXPECT_LT(pos("game-engine/popup-manager"), pos("game-engine/sound-manager"));
  EXPECT_LT(pos("game-engine/ui/ui"), pos("game-engine/track"));
  EXPECT_LT(pos("game-engine/game-engine"), pos("tinselpark/quintarels-application"));
  // Modules that only the maker's other games load.
  for (const char* off : {"game-engine/ui/remote-image", "tinselpark/manifest-manager", "tinselpark/card-mastery",
                          "game-engine/ui/friend-requests-popup", "game-engine/chip-gift-scene"})
    EXPECT_FALSE(engine::isModuleLoaded(off)) << off;
}

TEST_F(StartUp, FirstSessionMarkerAcrossTwoRuns) {
  run();
  EXPECT_FALSE(engine::firstSessionComplete);
  // The marker is already on disk while firstSessionComplete is still false: the flag tells what
  // this run found at its start, and the file is for the next run. The text is matched without a
  // space after the colon.
  EXPECT_NE(fileText("defaults.dat").find("\"FIRST_SESSION_COMPLETE\":1"), std::string::npos);
  run();
  EXPECT_TRUE(engine::firstSessionComplete);
  EXPECT_TRUE(log.contains("defaults restored from disk"));
}

TEST_F(StartUp, StoredPlayerRecordIsRestored) {
  // Written before run(), whose new process keeps the device's files, so start-up finds it instead
  // of making a new record.
  engine::writeToFile("user.dat", R"({"user_id": 42, "game_data": {"xp": 7}})");
  run();
  // The file holds the id as the number 42, and getUserId gives it as text.
  EXPECT_EQ(*engine::globalAppUser->getUserId(), "42");
  // The table has xp and nothing else, which shows that start-up adds no default keys to a stored
  // record.
  EXPECT_EQ(engine::globalAppUser->user["game_data"], (Value{{"xp", 7}}));
  EXPECT_EQ(engine::sceneManager->currentPath(), "tinselpark/loading-scene");
}

TEST_F(StartUp, LayersStackInTheirOrder) {
  device("Android", 1920, 1080);
  run();
  // The order of the two card display layers is the reverse of their card layers: card1 comes
  // before card2, but card2Display before card1Display.
  std::vector<std::string> want{"main", "card", "card1", "card2", "card2Display", "card1Display", "cardEffects",
                                "hud", "collectionStatus", "levelUp", "popupTouch", "popup", "chat", "clan",
                                "clanDetails", "slider", "loading"};
  EXPECT_EQ(layerNames(), want);
  EXPECT_FALSE(platform::display::layer(engine::PROFILE_LAYER));
  // Both card display layers share one viewport. On a 1920x1080 screen it spans all 1920 pixels
  // while its width in units stays the view's width.
  auto vp = platform::display::layer(engine::CARD_1_DISPLAY_LAYER)->viewport();
  EXPECT_EQ(vp, platform::display::layer(engine::CARD_2_DISPLAY_LAYER)->viewport());
  EXPECT_EQ(vp->pixelWidth, 1920);
  EXPECT_EQ(vp->unitWidth, engine::viewWidth);

  device("Android", 1280, 800);
  run();
  // Asked for again because the second run built its own layers. At 1280x800 the viewport's pixel
  // size is that of the view, not of the screen.
  vp = platform::display::layer(engine::CARD_1_DISPLAY_LAYER)->viewport();
  EXPECT_EQ(vp->pixelWidth, engine::viewWidth);
  EXPECT_EQ(vp->pixelHeight, engine::viewHeight);
}

TEST_F(StartUp, KeyboardHiddenOnlyOnAndroidAt1280x752) {
  // The second and third cases each change one condition, the height or the system, to show that
  // both are needed.
  for (auto [system, h, hidden] : {std::tuple{"Android", 752, true}, {"Android", 800, false}, {"iOS", 752, false}}) {
    device(system, 1280, h);
    // Shown inside the new process but before its entry, so that start-up has a keyboard to hide.
    run([] { platform::keyboard::show(""); });
    EXPECT_EQ(!platform::keyboard::visible(), hidden) << system << " 1280x" << h;
  }
}

TEST_F(StartUp, DeviceSpecificImagesBySystem) {
  // The spinner flag tells just whether SPINNER_Y_OFFSET is set, not its value.
  struct Case { const char* system; int w; const char* model; const char* background; bool spinner20; };
  // Width separates the two iPhone cases: 960 keeps the plain background and 1136 takes the i5
  // one, which Android gets as well. Only the iPad case sets the spinner offset.
  for (auto c : {Case{"iOS", 960, "iPhone", "lobby/background.png", false},
                 Case{"iOS", 1136, "iPhone", "lobby/scratch_i5_background.png", false},
                 Case{"iOS", 2048, "iPad", "lobby/scratch_ipad_background.png", true},
                 Case{"Android", 1280, "Desktop", "lobby/scratch_i5_background.png", false}}) {
    device(c.system, c.w, 640, c.model);
    run();
    EXPECT_EQ(tinselpark::BACKGROUND_IMAGE, std::string("assets/quintarels/") + c.background) << c.w;
    EXPECT_EQ(engine::SPINNER_Y_OFFSET.has_value(), c.spinner20) << c.w;
    EXPECT_EQ(engine::LOADING_SPINNER_BACKGROUND_IMAGE, tinselpark::LOADING_IMAGE);
  }
  // Depends on the order of the cases: the last run was the Android one, so this is its loading
  // image.
  EXPECT_EQ(tinselpark::LOADING_IMAGE, "assets/quintarels/loading/loading_android.png");
}

TEST_F(StartUp, NoSecretOrTokenInTheLog) {
  // Each key's value is the same marker word followed by its own name, so a single search finds a
  // leak and the text around the hit tells which key it was.
  Value keys = Value::object();
  for (const char* k : {"FACEBOOK_APP_ID", "CHARTBOOST_APP_ID", "CHARTBOOST_APP_SIGNATURE", "TAPJOY_APP_ID",
                        "TAPJOY_SECRET_KEY", "FLURRY_APP_KEY", "GROW_MOBILE_APP_KEY", "GROW_MOBILE_APP_SECRET",
                        "AD_COLONY_APP_ID", "AD_COLONY_REWARDED_VIDEO_ZONE", "GOOGLE_PLAY_IAP_KEY",
                        "ANDROID_REMOTE_NOTIF_ACCOUNT", "BETABLE_APP_ID", "BETABLE_APP_SECRET", "BETABLE_REDIRECT_URI",
                        "BETABLE_ROOT"})
    keys[k] = std::string("SENTINEL_") + k;
  platform::settings::merge(keys);
  // The keys are merged both at the top level and under iOS, so either place yields a marker.
  // Enabling the betting partner brings its keys into the start-up as well.
  platform::settings::merge(Value{{"BETABLE_ENABLED", true}, {"iOS", keys}});
  platform::protected_storage::store(engine::UserDefaults::SESSION_TOKEN_KEY, "SENTINEL_SESSION");
  platform::protected_storage::store(engine::UserDefaults::FACEBOOK_TOKEN_KEY, "SENTINEL_FB_TOKEN");
  for (const char* system : {"Android", "iOS"}) {
    device(system, 960, 640);
    run();
  }
  EXPECT_EQ(social->token, "SENTINEL_FB_TOKEN");  // handed to the bridge, never shown
  // With the check above, this proves the tokens were really there to be read; otherwise a start
  // that ignored them would pass the searches below for the wrong reason.
  EXPECT_EQ(engine::UserDefaults::getValue(engine::UserDefaults::SESSION_TOKEN_KEY), "SENTINEL_SESSION");
  EXPECT_EQ(log.text().find("SENTINEL"), std::string::npos);
  EXPECT_EQ(fileText("defaults.dat").find("SENTINEL"), std::string::npos);
}

TEST_F(StartUp, DormantFeaturesComeWithTheirSettings) {
  run();
  // With the enabling setting absent, start-up creates no manager at all.
  EXPECT_EQ(engine::betableManager, nullptr);
  // The log-in wait scene is there for a game that shows it; this one never does.
  EXPECT_TRUE(platform::SceneRegistry::has(tinselpark::LOADING_PLAYER_SCENE_PATH));

  // Put in place between the runs, so the second start talks to this fake; the settings merged
  // below likewise outlast the new process.
  auto* partner = services::set<services::BettingPartner>(std::make_unique<services::FakeBettingPartner>());
  platform::settings::merge(Value{{"BETABLE_ENABLED", true},
                                  {"BETABLE_APP_ID", "id-1"},
                                  {"BETABLE_APP_SECRET", "secret-1"},
                                  {"BETABLE_REDIRECT_URI", "app://back"},
                                  {"BETABLE_ROOT", "https://partner.test/1.0/"}});
  run();
  ASSERT_NE(engine::betableManager, nullptr);
  // The call carries the id and the redirect address; the secret is not among its arguments.
  EXPECT_EQ(partner->last("init")->args, Value::array({"id-1", true, "app://back"}));
  EXPECT_EQ(engine::BETABLE_ROOT, "https://partner.test/1.0/");
}

TEST_F(StartUp, PopupLayersAndLevels) {
  run();
  auto* popups = engine::application->getPopupManager();
  auto scene = engine::sceneManager->currentGroup();
  // The rectangle's level of 500 leads to a popup level of 30500, which is 30000 above it.
  platform::display::newRect(0, 0, 10, 10, {scene, {}}).lock()->setLevel(500);
  EXPECT_EQ(engine::PopupManager::getLevel(), 30500);
  // Asked twice on purpose: reading the level must not raise it.
  EXPECT_EQ(engine::PopupManager::getLevel(), 30500);

  // Each call makes a further layer, numbered one higher than the last.
  EXPECT_EQ(popups->getLayer()->name(), "popupLayer_1");
  EXPECT_EQ(popups->getLayer()->name(), "popupLayer_2");
  auto names = layerNames();
  auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // The new layers are inserted right after the popup layer in rising order, and so stay before
  // chat instead of ending up last in the stack.
  EXPECT_LT(pos("popup"), pos("popupLayer_1"));
  EXPECT_LT(pos("popupLayer_1"), pos("popupLayer_2"));
  EXPECT_LT(pos("popupLayer_2"), pos("chat"));
  popups->releaseLayer();
  popups->releaseLayer();
  popups->releaseLayer();  // never below 0
  EXPECT_EQ(popups->currentLayer, 0);
  // The surplus release left the count at 0 rather than -1, so numbering starts at 1 again.
  EXPECT_EQ(popups->getLayer()->name(), "popupLayer_1");
}

namespace {

// What a start leaves that a player, a later step or a test could tell apart.
struct StartState {
  // Holds copies as plain text and numbers, so the first start's state can still be compared after
  // a reset has destroyed the objects it came from.
  std::vector<std::string> log, layers, painted, modules, files, serviceCalls;
  std::size_t timers = 0, frameListeners = 0, queued = 0, tweens = 0;
  bool operator==(const StartState&) const = default;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Goes on after the inserted text, so a replacement that contains the searched text can't loop:
  // "aa" with "a" replaced by "aa" ends as "aaaa". An empty search text matches everywhere and is
  // therefore turned away first.
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Two whole starts in one process, each from a reset and an empty documents folder of its
// own: the second sees exactly what the first saw, and nothing of a start survives the reset.
TEST_F(StartUp, ASecondStartInTheSameProcessIsAsFreshAsTheFirst) {
  auto start = [&](const std::string& folder) {
    // Drops settings as well as objects, so whatever the start depends on has to be set again
    // below, before the entry runs.
    testsupport::resetProcessState();
    auto docs = dir / folder;
    platform::files::setDocumentsFolder(docs.string());
    platform::settings::set("protected_storage", (dir / (folder + "-vault.json")).string());
    platform::links::setRecording(true);
    platform::LogCapture::setQuiet(true);
    // The fixed seed and device time give both starts the same random draws and dates.
    platform::seedRandom(7);
    platform::setDeviceTimeSeconds(1.8e9);
    // New fakes, so that the calls recorded for the second start do not include those of the
    // first.
    installFakes();
    // Opened just before the entry, so the preparations above are not part of the compared log.
    platform::LogCapture capture;
    tinselpark::loadEntryModule();
    tinselpark::entryMain();
    // Well past the scene's transition of 1000 ms, so the state is taken after it has ended.
    platform::loop().advance(3000);

    StartState s;
    // A copy, since the line is edited. Identifier lines keep only what follows from their first
    // space, which drops the drawn id. Both searched fragments contain a space, so that cut can't
    // miss.
    for (std::string line : capture.lines()) {
      // A new install draws a new id of its own.
      if (line.find(" identifier") != std::string::npos || line.find("hardware address") != std::string::npos)
        line = line.substr(line.find(' '));
      // The protected storage's file is named after the documents folder.
      line = replaced(line, platform::protected_storage::path(), "VAULT");
      // The storage file's path begins with the folder's path, as in first-vault.json and first,
      // so it is replaced before this; in the other order its full path would no longer be found.
      s.log.push_back(replaced(line, docs.string(), "DOCUMENTS"));
    }
    for (auto& l : platform::Display::instance().layers()) s.layers.push_back(l->name());
    for (auto& item : platform::Display::instance().paintList()) {
      auto b = item.pixelBounds();
      // One line holds layer, kind, position, size and opacity. Rounding to whole pixels and
      // percent, so that 0.5 becomes 50, keeps tiny floating-point differences out of the
      // comparison.
      s.painted.push_back(item.layer->name() + " " + std::to_string(static_cast<int>(item.object->kind())) + " " +
                          std::to_string(std::lround(b.x)) + "," + std::to_string(std::lround(b.y)) + " " +
                          std::to_string(std::lround(b.w)) + "x" + std::to_string(std::lround(b.h)) + " " +
                          std::to_string(std::lround(item.alpha * 100)));
    }
    s.modules = engine::moduleLoadOrder();
    // Paths are taken relative to the folder because the two starts use differently named ones.
    for (auto& entry : std::filesystem::recursive_directory_iterator(docs))
      s.files.push_back(entry.path().lexically_relative(docs).string() + " " +
                        (entry.is_regular_file() ? std::to_string(entry.file_size()) : "folder"));
    // A directory is walked in no specified order, so the list is sorted before it is compared.
    std::sort(s.files.begin(), s.files.end());
    // Calls are gathered service by service, so their order within one service counts, but not the
    // order between services.
    for (auto* r : std::initializer_list<const services::Recorder*>{ads, video, wall, analytics, social})
      for (auto& c : r->calls()) s.serviceCalls.push_back(c.name);
    s.timers = platform::loop().timerCount();
    s.frameListeners = platform::loop().frameListenerCount();
    s.queued = platform::loop().queuedCount();
    s.tweens = platform::Tweens::instance().count();
    return s;
  };

  StartState first = start("first");
  ASSERT_EQ(engine::sceneManager->currentPath(), "tinselpark/loading-scene");
  // Two starts that painted nothing would also be equal, so the first must have painted something.
  ASSERT_FALSE(first.painted.empty());

  // start() resets again by itself; this extra reset is here so that the bare state can be
  // examined in between.
  testsupport::resetProcessState();
  EXPECT_FALSE(engine::application);
  EXPECT_FALSE(engine::sceneManager);
  EXPECT_FALSE(engine::globalAppUser);
  EXPECT_TRUE(engine::moduleLoadOrder().empty());
  EXPECT_EQ(platform::loop().nowMs(), 0);
  EXPECT_EQ(platform::loop().timerCount(), 0u);
  EXPECT_EQ(platform::loop().frameListenerCount(), 0u);
  EXPECT_EQ(platform::loop().queuedCount(), 0u);
  EXPECT_EQ(platform::Tweens::instance().count(), 0u);
  // An emptied display still has one layer, so the count to expect is 1, not 0.
  EXPECT_EQ(platform::Display::instance().layers().size(), 1u);
  EXPECT_TRUE(platform::Display::instance().stage().children().empty());
  EXPECT_EQ(platform::Display::instance().touchListenerCount(), 0u);
  EXPECT_TRUE(platform::dialogs::open().empty());
  EXPECT_FALSE(platform::settings::has("protected_storage"));
  EXPECT_FALSE(platform::SceneRegistry::has("tinselpark/loading-scene"));

  StartState second = start("second");
  // The parts are compared one by one first, so that a failure names the part that differs.
  EXPECT_EQ(first.log, second.log);
  EXPECT_EQ(first.layers, second.layers);
  EXPECT_EQ(first.painted, second.painted);
  EXPECT_EQ(first.modules, second.modules);
  EXPECT_EQ(first.files, second.files);
  EXPECT_EQ(first.serviceCalls, second.serviceCalls);
  // Also covers the counts of timers, frame listeners, queued calls and tweens, which have no line
  // of their own above.
  EXPECT_TRUE(first == second);
}
