#include "host/sdl/alsa_quiet.h"

#include <dlfcn.h>

namespace vostrakane::host::sdl {

namespace {

// ALSA's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetHandler = int (*)(AlsaErrorHandler handler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietAlsaErrors() {
  // SDL loads ALSA itself when it opens the audio device; loaded here first, the library
  // is the same one SDL then gets, with the handler set. It stays loaded for the run.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignoreAlsaError);
}

}  // namespace vostrakane::host::sdl
