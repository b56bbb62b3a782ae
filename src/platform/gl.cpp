/*
 * Defines the shared table gl and the two routines that expand the entry list again: the array of
 * entry names and the loader that fills each table field through SDL.
 */
#include "platform/gl.h"

#include <SDL.h>

#include "res/output.h"

namespace torvane {

GlFunctions gl;

const std::array<std::string_view, kGlFunctionCount>& gl_function_names() {
  static const std::array<std::string_view, kGlFunctionCount> names = {
#define TORVANE_GL_NAME(ret, name, params) #name,
      TORVANE_GL_FUNCTIONS(TORVANE_GL_NAME)
#undef TORVANE_GL_NAME
  };
  return names;
}

// Every entry is tried even after one is missing, so a single run reports each absent name, and
// the result is false if any failed.
bool load_gl_functions() {
  bool all = true;
#define TORVANE_GL_LOAD(ret, name, params)                                                  \
  gl.name = reinterpret_cast<decltype(gl.name)>(SDL_GL_GetProcAddress(#name));              \
  if (!gl.name) {                                                                           \
    print_err("OpenGL: {} missing\n", #name);                                               \
    all = false;                                                                            \
  }
  TORVANE_GL_FUNCTIONS(TORVANE_GL_LOAD)
#undef TORVANE_GL_LOAD
  return all;
}

}  // namespace torvane
