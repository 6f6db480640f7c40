/*
 * Exercises message popups, popups opened with show(), stacked views built on PopupBase, their
 * opening animations and the touch-swallowing backgrounds. The fixture puts a real scene manager,
 * popup manager and the named display layers into the engine's globals, since the stacked views
 * attach to the current scene's group. Handlers append to one shared list of strings, so a test
 * can tell which button answered and how often. Time moves when a test advances the loop, which
 * lets it look at a fade or a scale halfway through.
 */
#include "game-engine/ui/popup.h"

#include "game-engine/application.h"
#include "game-engine/layer-names.h"
#include "game-engine/ui/popup-base.h"
#include "game-engine/ui/ui.h"
#include "platform/scene/scene-manager.h"
#include "widget-fixture.h"

namespace display = platform::display;
using engine::Button;

namespace {
constexpr char kPanel[] = "panel_600x400.png";
constexpr char kButton[] = "btn_200x100.png";
constexpr char kClose[] = "close_48x48.png";

class EmptyScene : public platform::Scene {};
}  // namespace

class PopupTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The scene must be registered before show() can find it by name. The loop then has to run
    // before currentGroup() is read, so that the scene is in place.
    platform::SceneRegistry::add("test/empty-scene", [] { return std::make_unique<EmptyScene>(); });
    engine::application = std::make_unique<engine::Application>();
    engine::application->popupManager = std::make_unique<engine::PopupManager>();
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    engine::sceneManager->show("test/empty-scene");
    loop().advance(20);
    sceneGroup = engine::sceneManager->currentGroup();
    display::createLayer(engine::POPUP_TOUCH_LAYER);
    display::createLayer(engine::POPUP_LAYER);
    display::createLayer(engine::CHAT_LAYER);
  }
  // Both globals are emptied before the base fixture is torn down, so that no scene or popup
  // manager is carried into the next test.
  void TearDown() override {
    engine::sceneManager.reset();
    engine::application.reset();
    WidgetTest::TearDown();
  }
  // The flag decides only whether the close button has a picture; its handler is set either way.
  // No group is given here, so the argument of display() chooses the parent unless a test sets
  // params.group.
  std::shared_ptr<engine::Popup> message(bool withClose) {
    engine::PopupOptions o;
    o.message = "Log in to get gifts";
    o.backgroundImage = kPanel;
    o.primaryButtonImage = kButton;
    o.primaryButtonText = "OK";
    o.primaryButtonTouch = [this] { seen.push_back("primary"); };
    if (withClose) o.closeButtonImage = kClose;
    o.closeButtonTouch = [this] { seen.push_back("close"); };
    return engine::ui.newPopup(o);
  }
  platform::Handle<platform::Group> sceneGroup;
  std::vector<std::string> seen;
};

TEST_F(PopupTest, MessagePopupPlacesItsButtonsAndFadesOutAfterOnePress) {
  auto p = message(true);
  EXPECT_EQ(p->params.layer, display::layer(engine::POPUP_LAYER));
  EXPECT_EQ(p->params.layer->priority(), engine::POUP_LAYER_LEVEL);
  EXPECT_FALSE(p->group);  // nothing drawn yet
  p->display(scene);
  EXPECT_EQ(p->group.lock()->parent(), scene);
  // The 600x400 panel centred on (512, 384) has its right edge at 812 and its top at 184, so the
  // close button stands 10 beyond the right edge and 40 below the top.
  EXPECT_EQ(p->closeButton->x, 822);
  EXPECT_EQ(p->closeButton->y, 224);
  EXPECT_EQ(p->primaryButton->x, 512);
  EXPECT_EQ(p->primaryButton->y, 517);
  // The button member stands for the close button when there is one; without a close picture it is
  // the primary button, as the next test checks.
  EXPECT_EQ(p->button, p->closeButton);
  auto msg = p->messageText.lock();
  EXPECT_EQ(msg->boxWidth(), 550);
  EXPECT_EQ(msg->color(), (platform::Color{255, 255, 255, 255}));
  auto label = p->buttonText.lock();
  EXPECT_EQ(label->text(), "OK");
  // The label stands in the middle of the button, as high as its text.
  EXPECT_DOUBLE_EQ(label->y(), p->primaryButton->y);
  EXPECT_DOUBLE_EQ(label->contentHeight(), label->measured().height);

  tap(512, 517);
  tap(822, 224);  // the fade has begun: the buttons take no second press
  tap(512, 517);
  EXPECT_EQ(seen, std::vector<std::string>{"primary"});
  // After 50 the group is still there but partly faded; after 120 in all it is gone and the scene
  // is empty again.
  loop().advance(50);
  EXPECT_TRUE(p->group);
  EXPECT_LT(p->group.lock()->alpha(), 1);
  loop().advance(70);
  EXPECT_FALSE(p->group);
  EXPECT_EQ(scene.lock()->numChildren(), 0u);
}

TEST_F(PopupTest, MessagePopupGoesIntoItsOwnGroupOrTheOneItIsShownIn) {
  auto other = display::newGroup();
  auto p = message(false);
  // A group in the options wins over the one handed to display(), so the popup must land in this
  // group and not in the scene.
  p->params.group = other;
  p->display(scene);
  EXPECT_EQ(p->group.lock()->parent(), other);
  EXPECT_FALSE(p->closeButton);
  EXPECT_EQ(p->button, p->primaryButton);
  // The dimmer swallows a tap beside the panel.
  int below = 0;
  auto under = display::newRect(0, 0, 100, 100, {scene, {}});
  under->setTouchHandler(platform::TouchPhase::Began, [&](const platform::TouchEvent&) { return ++below, true; });
  // The dimmer is in this group and the counting rectangle is in the scene, so the group has to
  // lie in front for the tap to meet the dimmer first.
  other->toFront();
  tap(50, 50);
  EXPECT_EQ(below, 0);
  // Missing options still give a usable popup object with default parameters, plus a line in the
  // log.
  EXPECT_EQ(engine::newPopupWithOptions(std::nullopt)->params.backgroundImage, "");
  EXPECT_TRUE(log.contains("no options to create popup"));
  engine::PopupOptions named;
  named.layerName = "notice";
  auto notice = engine::newPopupWithOptions(named);
  EXPECT_EQ(notice->params.layer, display::layer("notice"));
  EXPECT_EQ(notice->params.x, 512);
}

TEST_F(PopupTest, ShownPopupRemovesEverythingItDrewOnItsButton) {
  auto p = std::make_shared<engine::Popup>();
  p->show("Frenzy!", kPanel, kButton, "btn_down_200x100.png", scene);
  auto g = p->group.lock();
  EXPECT_EQ(g->numChildren(), 6u);  // cover, panel, pressed, normal, hit rectangle, header
  EXPECT_EQ(p->headerText.lock()->y(), 384 - 100 + 35);  // its top a quarter of the panel above the centre
  tap(512, 384);
  loop().advance(120);
  EXPECT_FALSE(p->group);
  EXPECT_EQ(scene.lock()->numChildren(), 0u);
}

class TestView : public engine::PopupBase {
 public:
  // initBase() has to come first: the button is built with the group and layer that it sets up.
  // The callback holds a plain pointer to the view and to the list, so both must outlive the
  // button.
  void init(std::vector<std::string>* seen, double x) {
    initBase(kPanel);
    auto b = engine::createButtonWithOptions({.defaultImage = kClose,
                                              .x = x,
                                              .y = 300,
                                              .group = group,
                                              .action = closing([this, seen] {
                                                seen->push_back("closed");
                                                close();
                                              }),
                                              .layer = layer});
    closingButtons.push_back(b);
  }
};

TEST_F(PopupTest, PopupStackNamesLevelsAndOnlyTheTopViewAnswers) {
  // The marker is the scene's own content at level 500. The first view is expected at 500 + 30000
  // = 30500 and the second another 30000 higher, at 60500, so the scene stays below both.
  auto marker = display::newRect(0, 0, 10, 10, {sceneGroup, {}});
  marker->setLevel(500);
  auto first = std::make_shared<TestView>();
  first->init(&seen, 400);
  EXPECT_EQ(first->layer->name(), "popupLayer_1");
  EXPECT_EQ(first->group.lock()->level(), 30500);
  EXPECT_EQ(first->group.lock()->parent(), sceneGroup);
  EXPECT_EQ(first->sceneGroup, sceneGroup);
  EXPECT_EQ(first->touchLayer, display::layer(engine::POPUP_TOUCH_LAYER));
  EXPECT_EQ(first->popupBackground.lock()->x(), 512);

  auto second = std::make_shared<TestView>();
  second->init(&seen, 600);
  EXPECT_EQ(second->layer->name(), "popupLayer_2");
  EXPECT_EQ(second->group.lock()->level(), 60500);

  // The second view's catcher lies over the first one's button; the panel takes a tap
  // on itself without a sound.
  tap(400, 300);
  tap(512, 450);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(clicks, 0);
  // The first tap closes the second view. The repeat at the same place must add nothing to the
  // list, because the first view's button is at x 400.
  tap(600, 300);
  tap(600, 300);
  EXPECT_EQ(seen, std::vector<std::string>{"closed"});
  EXPECT_EQ(engine::application->popupManager->currentLayer, 1);
  tap(400, 300);
  EXPECT_EQ(seen, (std::vector<std::string>{"closed", "closed"}));
  EXPECT_EQ(engine::application->popupManager->currentLayer, 0);
  // Both views are closed and the counter is back at 0, so the next view takes the name
  // popupLayer_1 again instead of counting on.
  auto third = std::make_shared<TestView>();
  third->init(&seen, 400);
  EXPECT_EQ(third->layer->name(), "popupLayer_1");
}

TEST_F(PopupTest, PopInOvershootsThenSettles) {
  auto view = std::make_shared<TestView>();
  view->init(&seen, 400);
  view->animate();
  // The layer grows from 0.2 to 1.05 in the first 300 and settles at 1 in the next 60. The pivot
  // is the middle of the 1024x768 screen, so the view grows out of its centre.
  EXPECT_EQ(view->layer->scale().x, 0.2);
  EXPECT_EQ(view->layer->pivot(), (platform::PointF{512, 384}));
  loop().advance(300);
  EXPECT_NEAR(view->layer->scale().x, 1.05, 1e-6);
  loop().advance(60);
  EXPECT_NEAR(view->layer->scale().y, 1.0, 1e-6);
  EXPECT_TRUE(log.contains("now shrink"));

  // Closed while it grows: the next view on the same layer is not pulled along.
  view->doClose();
  auto quick = std::make_shared<TestView>();
  quick->init(&seen, 400);
  quick->animate();
  quick->doClose();
  auto next = std::make_shared<TestView>();
  next->init(&seen, 400);
  // Layers are reused by name, so a leftover scale or a running transition from the closed view
  // would show up on this one. Scale 1 and an unmoved point (10, 20) prove the layer was put back.
  EXPECT_EQ(next->layer, quick->layer);
  EXPECT_EQ(next->layer->scale().x, 1);
  EXPECT_EQ(next->layer->transform().apply(10, 20), (platform::PointF{10, 20}));
  // The two advances make 500 together, longer than the 360 of the whole pop-in, so both the
  // growing and the shrinking step of the closed view would have shown by then.
  loop().advance(200);
  EXPECT_EQ(next->layer->scale().x, 1);
  loop().advance(300);
  EXPECT_EQ(next->layer->scale().x, 1);
  next->doClose();

  auto up = std::make_shared<TestView>();
  up->init(&seen, 400);
  up->animate(engine::PopupBaseAnimation::MOVE_UP);
  // The layer starts one full screen height below its place, at 384 + 768 = 1152, and is back at
  // 384 after 500.
  EXPECT_EQ(up->layer->location().y, 384 + 768);
  loop().advance(500);
  EXPECT_NEAR(up->layer->location().y, 384, 1e-6);
}

TEST_F(PopupTest, TranslucentBackgroundsSwallowTouchesEvenUnseenAndStack) {
  int below = 0;
  auto under = display::newRect(0, 0, 1024, 768, {scene, {}});
  under->setTouchHandler(platform::TouchPhase::Began, [&](const platform::TouchEvent&) { return ++below, true; });
  auto catcher = engine::ui.newTranslucentBackground({.group = scene, .alpha = 0});
  // A background adds two children to its group: 1 + 2 = 3 here, and 5 after the second one. The
  // child at index 1 carries the alpha, and at 0 it is invisible yet still takes the touch.
  EXPECT_EQ(scene->numChildren(), 3u);
  EXPECT_EQ(scene->child(1)->color().a, 0);
  tap(100, 100);
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(log.contains("eat touch down"));
  EXPECT_TRUE(log.contains("eat touch up"));
  auto second =
      engine::ui.newTranslucentBackground({.group = scene, .alpha = 60, .layer = display::layer(engine::POPUP_LAYER)});
  EXPECT_EQ(scene->numChildren(), 5u);
  EXPECT_EQ(scene->child(3)->color().a, 60);
  // Both backgrounds have to go before a tap gets through; either one left behind would keep the
  // counter at 0.
  catcher->remove();
  second->remove();
  tap(100, 100);
  EXPECT_EQ(below, 1);
}

TEST_F(PopupTest, UiTableBindsEveryConstructorThatExists) {
  EXPECT_TRUE(engine::ui.newButton && engine::ui.newPopup && engine::ui.newCountdownTimer &&
              engine::ui.newProgressBar && engine::ui.newLoadingScreen && engine::ui.newSpinner &&
              engine::ui.newParticleEffect && engine::ui.newTextEffect && engine::ui.newAlphaButton &&
              engine::ui.newTextButton && engine::ui.newLobbyProfile && engine::ui.newTranslucentBackground);
  // These three entries of the table are expected to be empty, so code that uses them has to test
  // them before calling.
  EXPECT_FALSE(engine::ui.newTableCell || engine::ui.newRemoteImage || engine::ui.newRemoteFacebookImage);
  auto invite = engine::ui.newLobbyProfile({.group = scene, .x = 200, .y = 200, .background = kButton});
  EXPECT_EQ(invite->inviteText.lock()->text(), "invite");
}
