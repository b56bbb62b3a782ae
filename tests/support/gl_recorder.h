#pragma once
// A recording OpenGL function table: while a GlRecorder lives, every one of
// the entries of `gl` is a stub that appends the call (name and arguments)
// to the recorder's log, so drawing code can be checked without a context.
// The previous table comes back when the recorder goes.
//
// glGenTextures hands out ids 1, 2, 3, ...; glGetError returns GL_NO_ERROR;
// glGetString returns "recorder"; glReadPixels fills zeros.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gl.h"

namespace torvane::test {

struct GlCall {
  std::string name;
  // Every argument in order, as a number (pointers as their address).
  std::vector<double> args;
  // Data behind pointer arguments, copied at call time: the pixels of
  // glTexImage2D and glTexSubImage2D (rows packed by GL_UNPACK_ALIGNMENT),
  // the indices of glDrawElements, the ids of glGenTextures and
  // glDeleteTextures (as u32), the 16 floats of glLoadMatrixf and
  // glMultMatrixf and the 4 of glFogfv (as f32).
  std::vector<std::uint8_t> data;

  // "glEnable(3553)": the name and the numeric arguments.
  std::string text() const;
  // `data` read as u32 or f32 words.
  std::vector<std::uint32_t> data_u32() const;
  std::vector<float> data_f32() const;
};

class GlRecorder {
 public:
  GlRecorder();
  ~GlRecorder();
  GlRecorder(const GlRecorder&) = delete;
  GlRecorder& operator=(const GlRecorder&) = delete;

  const std::vector<GlCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // The calls of one entry point, in order.
  std::vector<GlCall> named(std::string_view name) const;
  // text() of every call, in order.
  std::vector<std::string> texts() const;

  // Used by the stubs.
  GlCall& record(const char* name, std::vector<double> args);
  std::uint32_t next_texture = 1;
  std::int32_t unpack_alignment = 4;
  std::int32_t pack_alignment = 4;

 private:
  std::vector<GlCall> calls_;
  GlFunctions saved_;
};

}  // namespace torvane::test
