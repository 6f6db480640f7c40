// One start of the game's sound, for the mixer benchmark: the audio device opened, the
// start-up's effects loaded and the lobby's music playing, through our own mixer or (built
// with TP_SDL_MIXER) through SDL_mixer with only its Ogg decoder. Both programs link the
// game's platform layer, so that they differ by the mixer alone.
//   mixer_probe_own|mixer_probe_sdl_mixer ASSETS READY
// READY is written (atomically) once the music plays; the program ends 300 ms later.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/system/files.h"
#ifdef TP_SDL_MIXER
#include <SDL_mixer.h>
#else
#include "platform/backend/sdl/mixer-sound.h"
#endif

namespace {
const std::vector<std::string> kEffects = {
    "sounds/scratch.ogg",    "sounds/win_coins.ogg",    "sounds/tear_ticket.ogg",  "sounds/win_bonus.ogg",
    "sounds/lose_bonus.ogg", "sounds/daily_bonus.ogg", "sounds/button_click.ogg", "sounds/bonus_click.ogg"};
constexpr char kMusic[] = "sounds/lobby_music.ogg";
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto& display = platform::Display::instance();
  display.setAssetRoot(argv[1]);
#ifdef TP_SDL_MIXER
  auto file = [&](const std::string& path) { return display.assetFile(path).value_or(""); };
  if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0 || SDL_Init(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
    return 1;
  std::vector<Mix_Chunk*> chunks;
  for (const auto& e : kEffects)
    if (Mix_Chunk* c = Mix_LoadWAV(file(e).c_str())) chunks.push_back(c);
  Mix_Music* music = Mix_LoadMUS(file(kMusic).c_str());
  if (chunks.size() != kEffects.size() || !music || Mix_PlayMusic(music, -1) != 0) return 1;
#else
  platform::setSoundSystem(platform::sdl::openSound([&](const std::string& p) { return display.assetFile(p); }));
  for (const auto& e : kEffects) platform::sound().load(e);
  platform::SoundId music = platform::sound().load(kMusic, 0.1, true);
  platform::sound().play(music);
  platform::sdl::settleSound();
  if (!platform::sdl::soundDeviceOpen() || !platform::sound().isPlaying(music) || platform::sdl::decodedBytes() == 0)
    return 1;
#endif
  if (!platform::files::writeAtomic(argv[2], "ready")) return 1;
  SDL_Delay(300);
  return 0;
}
