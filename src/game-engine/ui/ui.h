/*
 * Fixes the signature of each widget constructor, so that a screen depends on one table instead of
 * the functions behind it. The return type tells who owns the result: unique_ptr gives the caller
 * sole ownership, shared_ptr a share, and a Handle is a reference that must be locked and may find
 * its object gone. std::function carries no default arguments, so callers write out each argument
 * even where the bound function has defaults.
 */
#pragma once
// The table of widget constructors that every screen builds with. Loading the module
// loads the widget modules and fills the table; an entry is bound once its constructor
// exists, and the entries that have none stay empty.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/countdown-timer.h"
#include "game-engine/ui/effect.h"
#include "game-engine/ui/input-cell.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/lobby-profile.h"
#include "game-engine/ui/popup.h"
#include "game-engine/ui/popup-menu.h"
#include "game-engine/ui/profile-picture.h"
#include "game-engine/ui/promo-screen.h"
#include "game-engine/ui/progress-bar.h"
#include "game-engine/ui/spinner.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/ui/util.h"

namespace engine {

extern const Module kUiModule;

struct Ui {
  std::function<std::unique_ptr<ProgressBar>(const ProgressBarOptions&)> newProgressBar;
  std::function<std::shared_ptr<Button>(const ButtonOptions&)> newButton;
  std::function<std::shared_ptr<Popup>(const std::optional<PopupOptions>&)> newPopup;
  std::function<std::shared_ptr<CountdownTimer>(const CountdownTimerOptions&)> newCountdownTimer;
  // The handle refers to the invisible rectangle that eats touches, not to the visible dimming
  // one.
  std::function<platform::Handle<platform::Rect>(const TranslucentBackgroundOptions&)> newTranslucentBackground;
  std::function<std::unique_ptr<LoadingScreen>(const LoadingScreenOptions&)> newLoadingScreen;
  std::function<std::shared_ptr<LobbyProfile>(const LobbyProfileOptions&)> newLobbyProfile;
  // Here the layer comes last, after inList; newTextButton takes no layer and ends with the font.
  std::function<std::shared_ptr<Button>(const std::string& image, double x, double y,
                                        const platform::Handle<platform::Group>& group, ButtonAction action,
                                        bool inList, const platform::LayerRef& layer)>
      newAlphaButton;
  std::function<std::shared_ptr<TextButton>(const std::string& text, double size, const std::string& image,
                                            const std::string& selectedImage, double x, double y,
                                            const platform::Handle<platform::Group>& group, ButtonAction action,
                                            bool inList, const std::string& font)>
      newTextButton;
  std::function<void()> newTableCell;  // no table-cell widget exists
  // Keep the pointer while the spinner shows: dropping it stops the callback timer but leaves the
  // pictures, which Spinner::remove takes away.
  std::function<std::unique_ptr<Spinner>(const platform::Value&)> newSpinner;
  std::function<std::shared_ptr<Effect>(const ParticleEffectOptions&)> newParticleEffect;
  std::function<void()> newRemoteImage;          // no remote-image widget exists
  std::function<void()> newRemoteFacebookImage;  // nor this one
  std::function<void(const TextEffectOptions&)> newTextEffect;
  // Makes the same widget type as newInputCell, from one options struct instead of a long list of
  // positional arguments.
  std::function<std::shared_ptr<InputCell>(const FormFieldOptions&)> newFormField;
  std::function<std::shared_ptr<InputCell>(
      const platform::Handle<platform::Group>& group, const std::string& backgroundImage,
      const std::optional<std::string>& initialText, const std::optional<std::string>& font,
      std::optional<double> fontSize, const std::function<void()>& verificationCallback, std::optional<double> x,
      std::optional<double> y, const platform::LayerRef& layer, bool isEmpty, std::optional<double> shiftYOnTouch,
      const std::optional<std::string>& emptyLabel, std::function<void()> onReturn)>
      newInputCell;
  std::function<std::shared_ptr<PopupMenu>(const PopupMenuOptions&)> newPopupMenu;
  // Takes the same options and gives the same result type as newPopupMenu; the two entries differ
  // only in the function bound to them.
  std::function<std::shared_ptr<PopupMenu>(const PopupMenuOptions&)> newDropDownMenu;
  std::function<Picture(const ProfilePictureOptions&)> newProfilePicture;
  // Pass std::nullopt when there are no options; the bound function does not read them.
  std::function<void(const std::optional<platform::Value>&)> newPromoScreen;
};

// Replaced as a whole at each load, so call through it instead of keeping a copy of an entry,
// which would not follow a reload.
extern Ui ui;

}  // namespace engine
