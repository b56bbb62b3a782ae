/*
 * Swaps the global `gl` function table for logging stubs while a GlRecorder exists. Each stub
 * turns its arguments into doubles and appends a GlCall through the single active recorder.
 * Entries that read or write through pointers also copy or fill the pointed-to bytes. The sizes of
 * those copies come from the recorder's pack and unpack alignment, which the glPixelStorei stub
 * keeps current. The constructor saves the previous table and the destructor puts it back.
 */
#include "support/gl_recorder.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

namespace torvane::test {

namespace {

// The recorder every stub writes to. The stubs dereference it without a check, so they may only
// run while a recorder lives.
GlRecorder* active = nullptr;

template <typename T>
double as_number(T v) {
  // Pointers are logged as their address, so a null pointer shows as 0.
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(v));
  } else {
    return static_cast<double>(v);
  }
}

template <typename... A>
GlCall& log_call(const char* name, A... args) {
  // Arguments land in `args` in call order, each one through as_number.
  return active->record(name, {as_number(args)...});
}

void copy_bytes(GlCall& call, const void* p, std::size_t n) {
  // A null pointer or zero length leaves `data` empty instead of copying.
  if (!p || n == 0) return;
  const auto* b = static_cast<const std::uint8_t*>(p);
  call.data.assign(b, b + n);
}

// Components come from the format, with 1 for any format not listed, and are multiplied by the
// width of the type. GL_RGBA with GL_UNSIGNED_BYTE gives 4; GL_RGB with GL_FLOAT gives 12.
std::size_t bytes_per_pixel(GLenum format, GLenum type) {
  std::size_t components = 1;
  switch (format) {
    case GL_RGBA:
    case GL_BGRA:
      components = 4;
      break;
    case GL_RGB:
    case GL_BGR:
      components = 3;
      break;
    case GL_LUMINANCE_ALPHA:
      components = 2;
      break;
    default:
      break;
  }
  switch (type) {
    case GL_FLOAT:
    case GL_UNSIGNED_INT:
    case GL_INT:
      return components * 4;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
      return components * 2;
    default:
      return components;
  }
}

// Bytes of a width x height block whose rows start at multiples of `alignment`.
std::size_t image_size(GLsizei width, GLsizei height, GLenum format, GLenum type, std::int32_t alignment) {
  // A zero or negative size gives 0, and copy_bytes then copies nothing.
  if (width <= 0 || height <= 0) return 0;
  const std::size_t a = alignment > 0 ? static_cast<std::size_t>(alignment) : 1;
  const std::size_t row = static_cast<std::size_t>(width) * bytes_per_pixel(format, type);
  // Each row is rounded up to the alignment but the last row is not padded. Width 3 GL_RGB bytes
  // gives a 9-byte row, alignment 4 gives stride 12, and height 2 gives 12 + 9 = 21 bytes.
  const std::size_t stride = (row + a - 1) / a * a;
  return stride * static_cast<std::size_t>(height - 1) + row;
}

std::size_t index_size(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_INT:
      return 4;
    case GL_UNSIGNED_SHORT:
      return 2;
    default:
      return 1;
  }
}

void install_stubs() {
  // Every entry first gets a generic stub that logs its arguments; the
  // entries with data behind pointers or results are replaced below.
#define TORVANE_GL_STUB(ret, name, params) \
  gl.name = [](auto... args) -> ret {      \
    log_call(#name, args...);              \
    return std::type_identity_t<ret>();    \
  };
  // Expands once per table entry. The stub returns a value-initialised result, so glGetError
  // yields 0.
  TORVANE_GL_FUNCTIONS(TORVANE_GL_STUB)
#undef TORVANE_GL_STUB

  gl.glGenTextures = [](GLsizei n, GLuint* ids) {
    auto& call = log_call("glGenTextures", n, ids);
    // Ids are handed out from the recorder's counter and are copied after filling, so `data` holds
    // the ids just given.
    for (GLsizei i = 0; i < n; ++i) ids[i] = active->next_texture++;
    copy_bytes(call, ids, sizeof(GLuint) * static_cast<std::size_t>(n > 0 ? n : 0));
  };
  gl.glDeleteTextures = [](GLsizei n, const GLuint* ids) {
    auto& call = log_call("glDeleteTextures", n, ids);
    copy_bytes(call, ids, sizeof(GLuint) * static_cast<std::size_t>(n > 0 ? n : 0));
  };
  gl.glTexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                       GLenum type, const GLvoid* pixels) {
    auto& call = log_call("glTexImage2D", target, level, internal, w, h, border, format, type, pixels);
    copy_bytes(call, pixels, image_size(w, h, format, type, active->unpack_alignment));
  };
  gl.glTexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                          GLenum type, const GLvoid* pixels) {
    auto& call = log_call("glTexSubImage2D", target, level, x, y, w, h, format, type, pixels);
    copy_bytes(call, pixels, image_size(w, h, format, type, active->unpack_alignment));
  };
  gl.glPixelStorei = [](GLenum pname, GLint param) {
    log_call("glPixelStorei", pname, param);
    // Tracked so later uploads and reads size their pixel data with the alignment the code under
    // test set.
    if (pname == GL_UNPACK_ALIGNMENT) active->unpack_alignment = param;
    if (pname == GL_PACK_ALIGNMENT) active->pack_alignment = param;
  };
  gl.glLoadMatrixf = [](const GLfloat* m) { copy_bytes(log_call("glLoadMatrixf", m), m, 16 * sizeof(GLfloat)); };
  gl.glMultMatrixf = [](const GLfloat* m) { copy_bytes(log_call("glMultMatrixf", m), m, 16 * sizeof(GLfloat)); };
  gl.glFogfv = [](GLenum pname, const GLfloat* p) {
    // GL_FOG_COLOR passes four floats; every other parameter passes one.
    copy_bytes(log_call("glFogfv", pname, p), p, (pname == GL_FOG_COLOR ? 4 : 1) * sizeof(GLfloat));
  };
  gl.glDrawElements = [](GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    auto& call = log_call("glDrawElements", mode, count, type, indices);
    copy_bytes(call, indices, index_size(type) * static_cast<std::size_t>(count > 0 ? count : 0));
  };
  gl.glReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
    log_call("glReadPixels", x, y, w, h, format, type, pixels);
    // The caller's buffer is zeroed over the size its pack alignment implies.
    if (pixels) std::memset(pixels, 0, image_size(w, h, format, type, active->pack_alignment));
  };
  gl.glGetString = [](GLenum name) -> const GLubyte* {
    log_call("glGetString", name);
    // A string literal, so the pointer stays valid after the recorder is gone.
    return reinterpret_cast<const GLubyte*>("recorder");
  };
}

}  // namespace

std::string GlCall::text() const {
  std::string out = name + "(";
  // Arguments are joined with ", " in fmt's shortest double form, so 3553.0 prints as 3553.
  for (std::size_t i = 0; i < args.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", args[i]);
  return out + ")";
}

std::vector<std::uint32_t> GlCall::data_u32() const {
  // A tail of fewer than 4 bytes is dropped; memcpy avoids reading the byte buffer through a
  // misaligned word pointer.
  std::vector<std::uint32_t> out(data.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 4);
  return out;
}

std::vector<float> GlCall::data_f32() const {
  std::vector<float> out(data.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 4);
  return out;
}

// The current table is copied into saved_ before the check. A second recorder throws before any
// stub is installed, which leaves `gl` and the first recorder alone.
GlRecorder::GlRecorder() : saved_(gl) {
  if (active) throw std::logic_error("one GlRecorder at a time");
  active = this;
  install_stubs();
}

GlRecorder::~GlRecorder() {
  // The saved table goes back first, then the active pointer is cleared, so no stub stays
  // reachable.
  gl = saved_;
  active = nullptr;
}

GlCall& GlRecorder::record(const char* name, std::vector<double> args) {
  calls_.push_back({name, std::move(args), {}});
  // The reference is valid only until the next record call grows the vector; each stub finishes
  // using it before returning.
  return calls_.back();
}

// Returns copies, so the result is independent of later clear() calls.
std::vector<GlCall> GlRecorder::named(std::string_view name) const {
  std::vector<GlCall> out;
  for (const auto& c : calls_) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

std::vector<std::string> GlRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text());
  return out;
}

}  // namespace torvane::test
