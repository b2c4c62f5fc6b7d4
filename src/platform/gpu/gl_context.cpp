// Making and ending the OpenGL 4.5 core context: on an SDL window, or headless through EGL surfaceless;
// the debug output and the OpenGL error queue. The presenting thread is in gl_present_thread.cpp.
#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/gl_device.h"

namespace gpu {
namespace {

// Matches only a whole space-separated token, so "EGL_KHR_context" is not found in
// "EGL_KHR_context_flush": the match's end fails `endOk` and the search moves on; a null list, as
// eglQueryString gives when it fails, counts as lacking every extension.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    // After a partial match the search resumes `length` bytes further on, past the text just
    // rejected, so each occurrence is tried once and the loop ends when strstr finds no more.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// Reads eglGetError at the time of the call, so it must come straight after the failing EGL call;
// snprintf cuts the text to fit the 96-byte buffer.
std::string EglErrorText(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(eglGetError()));
    return text;
}

// True when the current context is desktop OpenGL 4.5 or newer.
bool CurrentContextIsGl45(std::string* error) {
    // epoxy_gl_version gives major * 10 + minor, so 4.6 reads as 46 and passes while 4.3 reads as
    // 43 and fails; GL_VERSION may be null, which is reported as "none".
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 45) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        *error =
            std::string("OpenGL 4.5 core is not available (version: ") + (version ? version : "none") + ")";
        return false;
    }
    return true;
}

bool CreateHeadless(Device::Impl& impl, bool debug, std::string* error) {
    // Client extensions are queried without a display; both the platform-display entry point and
    // the surfaceless platform are needed before eglGetPlatformDisplayEXT may be called.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_EXT_platform_base") ||
        !HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        *error = "EGL has no surfaceless platform";
        return false;
    }
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        *error = EglErrorText("eglGetPlatformDisplayEXT");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        *error = EglErrorText("eglInitialize");
        return false;
    }
    // Stored before the remaining checks so that DestroyContext, which CreateContext calls on any
    // failure, terminates the initialised display.
    impl.eglDisplay = display;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        *error = "EGL display cannot make a context current without a surface";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
        return false;
    }
    // With EGL_KHR_no_config_context the context is made without a config; otherwise the first
    // OpenGL-renderable pbuffer config found is taken.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasExtension(extensions, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
            *error = "EGL has no OpenGL configuration";
            return false;
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        *error = EglErrorText("eglCreateContext (OpenGL 4.5 core)");
        return false;
    }
    // Stored before eglMakeCurrent so that a failure there still leaves DestroyContext a context
    // to destroy.
    impl.eglContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        *error = EglErrorText("eglMakeCurrent");
        return false;
    }
    return true;
}

bool CreateOnWindow(Device::Impl& impl, SDL_Window* window, bool debug, std::string* error) {
    // SDL reads these attributes when the context is created, so they must be set before
    // SDL_GL_CreateContext; the debug flag is set here each time, 0 clearing it from a former
    // call.
    Device::PrepareWindowAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        *error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
        return false;
    }
    // Kept before SDL_GL_MakeCurrent for the same reason as in CreateHeadless: a failure leaves
    // DestroyContext both handles to release.
    impl.window = window;
    impl.sdlContext = context;
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        *error = std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetSwapInterval(0);  // present immediately, no wait for the retrace
    return true;
}

// `user` is the Impl that EnableDebugOutput registers; since only errors and undefined behaviour
// are enabled there, any other type printed is labelled undefined behaviour.
void GLAPIENTRY DebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                             const GLchar* message, const void* user) {
    auto* impl = static_cast<Device::Impl*>(const_cast<void*>(user));
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) {
        return;  // a shader that does not compile is reported through CreateShader's log
    }
    if (type == GL_DEBUG_TYPE_ERROR) {
        // Counted on the thread of the failing call, because EnableDebugOutput makes the output
        // synchronous.
        ++impl->glErrors;
    }
    std::fprintf(stderr, "GL %s: %s\n", type == GL_DEBUG_TYPE_ERROR ? "error" : "undefined behaviour",
                 message);
}

}  // namespace

void Device::PrepareWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Depth and stencil live in the device's own depth texture; the window needs neither.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The debug flag is stored before the context exists so that either path creates it with the debug
// bit; hasContext turns true only once the version check passes, and a failure at any step, the
// version check included, releases whatever part was made.
bool CreateContext(Device::Impl& impl, const DeviceConfig& config, std::string* error) {
    impl.debugOutput = config.debugOutput;
    const bool made = config.window != nullptr ? CreateOnWindow(impl, config.window, impl.debugOutput, error)
                                               : CreateHeadless(impl, impl.debugOutput, error);
    if (!made || !CurrentContextIsGl45(error)) {
        DestroyContext(impl);
        return false;
    }
    impl.hasContext = true;
    if (impl.debugOutput) {
        EnableDebugOutput(impl);
    }
    // A presenting thread that cannot start is not a failure: the context stays and frames are
    // shown from the frame loop instead.
    if (config.window != nullptr && config.presentThread && !StartPresenter(impl)) {
        std::fprintf(stderr, "graphics device: frames are shown from the frame loop (%s)\n", SDL_GetError());
    }
    return true;
}

void EnableDebugOutput(Device::Impl& impl) {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs DebugMessage inside the failing call, so `glErrors` has counted an
    // error before that call returns.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(DebugMessage, &impl);
    // Every message is first disabled, then only errors and undefined behaviour are enabled again;
    // the order matters, since the later calls override the first.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

// Handles a half-made context: each handle is released only when it is set, so CreateContext can
// call this after a failure at any step; a context is made not current before it is deleted.
void DestroyContext(Device::Impl& impl) {
    if (impl.sdlContext != nullptr) {
        SDL_GL_MakeCurrent(impl.window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(impl.sdlContext));
        impl.sdlContext = nullptr;
    }
    if (impl.eglDisplay != nullptr) {
        EGLDisplay display = static_cast<EGLDisplay>(impl.eglDisplay);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (impl.eglContext != nullptr) {
            eglDestroyContext(display, static_cast<EGLContext>(impl.eglContext));
            impl.eglContext = nullptr;
        }
        eglTerminate(display);
        // Drops the calling thread's EGL state after the display is terminated.
        eglReleaseThread();
        impl.eglDisplay = nullptr;
    }
    impl.window = nullptr;
    impl.hasContext = false;
}

GLenum TakeGlErrors() {
    GLenum first = GL_NO_ERROR;
    // Reads at most 64 errors and keeps the first, e.g. a queue of GL_INVALID_ENUM then
    // GL_INVALID_VALUE returns GL_INVALID_ENUM and leaves the queue empty.
    for (int i = 0; i < 64; ++i) {  // bounded: a lost context may report errors for ever
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) {
            break;
        }
        if (first == GL_NO_ERROR) {
            first = e;
        }
    }
    return first;
}

}  // namespace gpu
