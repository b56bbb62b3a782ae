/*
 * One list of entry points, TORVANE_GL_FUNCTIONS, produces three things by being expanded with a
 * different macro as X: the fields of GlFunctions, the name strings of gl_function_names and the
 * per-entry load step of load_gl_functions. An entry is added or removed in that list alone,
 * keeping kGlFunctionCount equal to its length, and all three follow. Since each name string is
 * made by stringizing the same token that names the field, the name looked up through SDL always
 * matches the field it fills. Each parameter list sits in its own parentheses so that one macro
 * argument can carry its commas.
 */
#pragma once
// The OpenGL 1.x function table. Every OpenGL call of the program goes
// through `gl`; the entry points are loaded by name through SDL, so nothing
// links against libGL. Tests may fill the table with stubs of their own.

#include <SDL_opengl.h>

#include <array>
#include <string_view>

namespace torvane {

// X(return type, name, parameter list), in loader order.
#define TORVANE_GL_FUNCTIONS(X)                                                                           \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                   \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height))                                    \
  X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a))                                  \
  X(void, glClearDepth, (GLclampd depth))                                                                 \
  X(void, glClear, (GLbitfield mask))                                                                     \
  X(void, glEnable, (GLenum cap))                                                                         \
  X(void, glDisable, (GLenum cap))                                                                        \
  X(void, glHint, (GLenum target, GLenum mode))                                                           \
  X(void, glGenTextures, (GLsizei n, GLuint * textures))                                                  \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures))                                          \
  X(void, glBindTexture, (GLenum target, GLuint texture))                                                 \
  X(void, glTexImage2D,                                                                                   \
    (GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,      \
     GLenum format, GLenum type, const GLvoid* pixels))                                                   \
  X(void, glTexSubImage2D,                                                                                \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,          \
     GLenum type, const GLvoid* pixels))                                                                  \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param))                                    \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param))                                          \
  X(void, glPixelStorei, (GLenum pname, GLint param))                                                     \
  X(void, glMatrixMode, (GLenum mode))                                                                    \
  X(void, glLoadIdentity, (void))                                                                         \
  X(void, glLoadMatrixf, (const GLfloat* m))                                                              \
  X(void, glMultMatrixf, (const GLfloat* m))                                                              \
  X(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f))              \
  X(void, glBegin, (GLenum mode))                                                                         \
  X(void, glEnd, (void))                                                                                  \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t))                                                           \
  X(void, glVertex2f, (GLfloat x, GLfloat y))                                                             \
  X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                        \
  X(void, glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a))                                       \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z))                                                  \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z))                                                \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z))                                                    \
  X(void, glPushMatrix, (void))                                                                           \
  X(void, glPopMatrix, (void))                                                                            \
  X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))               \
  X(void, glEnableClientState, (GLenum array))                                                            \
  X(void, glDisableClientState, (GLenum array))                                                           \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))              \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))            \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices))               \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count))                                        \
  X(void, glDepthFunc, (GLenum func))                                                                     \
  X(void, glDepthMask, (GLboolean flag))                                                                  \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor))                                                  \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref))                                                       \
  X(void, glCullFace, (GLenum mode))                                                                      \
  X(void, glFrontFace, (GLenum mode))                                                                     \
  X(void, glFogi, (GLenum pname, GLint param))                                                            \
  X(void, glFogf, (GLenum pname, GLfloat param))                                                          \
  X(void, glFogfv, (GLenum pname, const GLfloat* params))                                                 \
  X(void, glReadPixels,                                                                                   \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels))        \
  X(void, glReadBuffer, (GLenum mode))                                                                    \
  X(GLenum, glGetError, (void))                                                                           \
  X(const GLubyte*, glGetString, (GLenum name))

// Holds one pointer per listed entry point, in list order, each null until it is set. Until
// load_gl_functions runs, or a test assigns stubs, a call through any field calls through a null
// pointer. After a load that reported missing entries, only those entries are still null; the
// others are filled and can be called.
struct GlFunctions {
// For the entry X(void, glClear, (GLbitfield mask)) this expands to void(APIENTRY*
// glClear)(GLbitfield mask) = nullptr; giving the field the platform's OpenGL calling convention,
// which the loader's reinterpret_cast picks up through decltype of the field.
#define TORVANE_GL_FIELD(ret, name, params) ret(APIENTRY* name) params = nullptr;
  // Expands to one field per entry; the helper macro is undefined straight after, so its name does
  // not reach the files that include this header.
  TORVANE_GL_FUNCTIONS(TORVANE_GL_FIELD)
#undef TORVANE_GL_FIELD
};

// Must equal the number of entries in TORVANE_GL_FUNCTIONS, now 52. With one entry more in the
// list, the names array's initializer holds more elements than the array and the build fails; with
// one fewer, the array's last name is left an empty string_view that matches no field of the
// table.
inline constexpr std::size_t kGlFunctionCount = 52;

// The names of the table's entries, in loader order.
const std::array<std::string_view, kGlFunctionCount>& gl_function_names();

// The table every OpenGL call goes through.
extern GlFunctions gl;

// Fills `gl` through SDL_GL_GetProcAddress; writes "OpenGL: {} missing" for
// each absent entry. True when all were found.
bool load_gl_functions();

}  // namespace torvane
