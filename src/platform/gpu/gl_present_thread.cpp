// The presenting thread: shows finished frames on the window from a thread of its own, on a second
// context that shares the device's objects, while the frame loop draws the next frame; and the
// letterboxed blit that puts a picture on the window.
#include <SDL.h>
#include <epoxy/gl.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/gpu/gl_device.h"

namespace gpu {
namespace {

// The second context, for the presenting thread: made on the main thread (SDL makes it current there),
// sharing the main context's objects; the main context is made current again. Null on failure.
SDL_GLContext CreateSharedContext(SDL_Window* window, SDL_GLContext main) {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_MakeCurrent(window, main);
    return shared;
}

}  // namespace

// Shows finished frames on the window from a thread of its own, on a second context that shares the
// device's objects. The renderer finishes a frame some time after the frame loop has handed it over, and
// reading a picture waits until it is finished; so the frame loop never reads the picture it hands over.
// Instead the back buffer rotates among four pictures: at each present the picture just drawn goes to
// this thread, which waits for it, copies it into the window and swaps, and the back buffer becomes a
// free picture. One picture is being shown, at most two wait (when a third comes, the oldest is dropped
// unshown), and the frame loop draws into the fourth.
//
// The back buffer keeps its content across a present, so the new picture owes the last one's content.
// A colour clear of the whole back buffer pays the debt at no cost; anything else that touches the back
// buffer's pixels first has the last picture blitted in (SettleBackBuffer), which the renderer draws
// after the last frame without the frame loop waiting for it.
//
// The window is this thread's: while it runs, the main context reads from a framebuffer of its own and
// draws into the device's, so that only this thread fetches the window's buffers (after each swap, and
// anew after a resize).
//
// At each present the frame loop waits for the frame before the one it hands over, so it is never more
// than one frame ahead of the renderer.
class Presenter {
public:
    enum class State { Free, Drawing, Waiting, Showing };
    struct Picture {
        GLuint texture = 0;          // shared by the two contexts
        GLuint drawFramebuffer = 0;  // the main context's: the picture and the depth texture
        GLuint readFramebuffer = 0;  // the presenting context's, to copy from
        GLsync fence = nullptr;      // the frame drawn into it is finished
        State state = State::Free;
    };

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint mainReadFramebuffer = 0;  // the main context's read binding while this thread runs
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    static constexpr int kPictures = 4;
    static constexpr int kMaxWaiting = 2;
    Picture pictures[kPictures];
    bool made = false;  // pictures 1.. exist; picture 0 is the back buffer's own
    int waiting[kMaxWaiting] = {-1, -1};  // oldest first
    int waitingCount = 0;
    bool stop = false;
    int width = 0, height = 0;
    std::uint64_t submitted = 0;  // pictures handed over
    std::uint64_t settled = 0;    // of those, shown or dropped
    std::uint64_t shown = 0;
    // The frame loop's side (main thread only).
    int current = 0;    // the picture the back buffer is now
    int owedFrom = -1;  // the picture whose content the back buffer owes, or -1
    GLsync lastDrawn = nullptr;  // signalled when the picture handed over last is finished

    void Run() {
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);  // present immediately, no wait for the retrace
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || waitingCount > 0; });
            if (waitingCount == 0) {
                break;
            }
            Picture& picture = pictures[waiting[0]];
            waiting[0] = waiting[1];
            waiting[1] = -1;
            --waitingCount;
            picture.state = State::Showing;
            const GLsync ready = picture.fence;
            picture.fence = nullptr;
            const int w = width, h = height;
            lock.unlock();
            Show(picture, ready, w, h);
            lock.lock();
            picture.state = State::Free;
            ++shown;
            ++settled;
            changed.notify_all();
        }
        for (Picture& picture : pictures) {
            if (picture.readFramebuffer != 0) {
                glDeleteFramebuffers(1, &picture.readFramebuffer);
                picture.readFramebuffer = 0;
            }
        }
        glFinish();
        SDL_GL_MakeCurrent(window, nullptr);
    }

    void Show(Picture& picture, GLsync ready, int w, int h) {
        WaitFence(ready);
        if (picture.readFramebuffer == 0) {
            glCreateFramebuffers(1, &picture.readFramebuffer);
            glNamedFramebufferTexture(picture.readFramebuffer, GL_COLOR_ATTACHMENT0, picture.texture, 0);
            glNamedFramebufferReadBuffer(picture.readFramebuffer, GL_COLOR_ATTACHMENT0);
        }
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
        if (drawableWidth > 0 && drawableHeight > 0) {
            ShowLetterboxed(picture.readFramebuffer, w, h, true, drawableWidth, drawableHeight);
        }
        // The picture is free again only once the copy out of it has been made.
        const GLsync copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        SDL_GL_SwapWindow(window);
        WaitFence(copied);
    }

    static void WaitFence(GLsync fence) {
        if (fence == nullptr) {
            return;
        }
        for (int i = 0; i < 1000; ++i) {  // bounded: a lost context may never signal
            const GLenum result = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000);  // 0.1 s
            if (result != GL_TIMEOUT_EXPIRED) {
                break;
            }
        }
        glDeleteSync(fence);
    }

    // Pictures 1.., like the back buffer (main thread, main context current).
    bool Make(Device::Impl& impl, const TextureEntry& back) {
        const TextureEntry* depth = impl.PeekTexture(impl.depthTexture);
        pictures[0].texture = back.name;
        pictures[0].drawFramebuffer = back.framebuffer;
        bool complete = true;
        for (int i = 1; i < kPictures; ++i) {
            Picture& picture = pictures[i];
            glCreateTextures(GL_TEXTURE_2D, 1, &picture.texture);
            glTextureStorage2D(picture.texture, 1, InternalFormat(back.format), back.width, back.height);
            glCreateFramebuffers(1, &picture.drawFramebuffer);
            glNamedFramebufferTexture(picture.drawFramebuffer, GL_COLOR_ATTACHMENT0, picture.texture, 0);
            if (depth != nullptr) {
                glNamedFramebufferTexture(picture.drawFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth->name, 0);
            }
            glNamedFramebufferDrawBuffer(picture.drawFramebuffer, GL_COLOR_ATTACHMENT0);
            glNamedFramebufferReadBuffer(picture.drawFramebuffer, GL_COLOR_ATTACHMENT0);
            complete = complete && glCheckNamedFramebufferStatus(picture.drawFramebuffer, GL_DRAW_FRAMEBUFFER) ==
                                       GL_FRAMEBUFFER_COMPLETE;
        }
        std::lock_guard<std::mutex> lock(mutex);
        width = back.width;
        height = back.height;
        pictures[0].state = State::Drawing;
        made = true;
        return complete;
    }

    // Deletes pictures 1.. and gives the back buffer its own picture back (main thread).
    void Unmake(Device::Impl& impl) {
        TextureEntry* back = impl.PeekTexture(impl.backBuffer);
        if (back != nullptr && made) {
            back->name = pictures[0].texture;
            back->framebuffer = pictures[0].drawFramebuffer;
        }
        for (int i = 1; i < kPictures; ++i) {
            Picture& picture = pictures[i];
            if (picture.drawFramebuffer != 0) {
                if (impl.gl.drawFramebuffer == picture.drawFramebuffer) {
                    impl.BindDrawFramebuffer(0);
                }
                glDeleteFramebuffers(1, &picture.drawFramebuffer);
            }
            if (picture.texture != 0) {
                glDeleteTextures(1, &picture.texture);
            }
            picture = Picture{};
        }
        impl.backBufferOwed = false;
    }
};

void PresenterDeleter::operator()(Presenter* presenter) const { delete presenter; }

void ShowLetterboxed(GLuint source, int width, int height, bool topRowFirst, int drawableWidth,
                     int drawableHeight) {
    // Scale into the drawable keeping the picture's aspect; bars stay black.
    const std::int64_t w = width, h = height;
    std::int64_t outWidth = drawableWidth, outHeight = drawableHeight;
    if (outWidth * h <= outHeight * w) {
        outHeight = outWidth * h / w;
    } else {
        outWidth = outHeight * w / h;
    }
    const GLint x0 = static_cast<GLint>((drawableWidth - outWidth) / 2);
    const GLint y0 = static_cast<GLint>((drawableHeight - outHeight) / 2);
    const GLint x1 = x0 + static_cast<GLint>(outWidth), y1 = y0 + static_cast<GLint>(outHeight);
    const GLenum filter = (outWidth == w && outHeight == h) ? GL_NEAREST : GL_LINEAR;
    if (outWidth < drawableWidth || outHeight < drawableHeight) {
        const GLfloat black[4] = {0.f, 0.f, 0.f, 1.f};
        glClearNamedFramebufferfv(0, GL_COLOR, 0, black);
    }
    // The window's row 0 is its bottom: a picture stored top row first is turned over.
    glBlitNamedFramebuffer(source, 0, 0, 0, width, height, x0, topRowFirst ? y1 : y0, x1, topRowFirst ? y0 : y1,
                           GL_COLOR_BUFFER_BIT, filter);
}

bool StartPresenter(Device::Impl& impl) {
    if (impl.window == nullptr || impl.sdlContext == nullptr || impl.presenter) {
        return false;
    }
    SDL_GLContext shared = CreateSharedContext(impl.window, static_cast<SDL_GLContext>(impl.sdlContext));
    if (shared == nullptr) {
        return false;
    }
    impl.presenter.reset(new Presenter);
    Presenter* p = impl.presenter.get();
    p->window = impl.window;
    p->context = shared;
    // The window belongs to the presenting thread from now on. The main context draws into the device's
    // own framebuffers; bound for reading to the window, it would also fetch the window's buffers again
    // after each swap (and reallocate them on a resize), beside the presenting thread.
    glCreateFramebuffers(1, &p->mainReadFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, p->mainReadFramebuffer);
    p->thread = std::thread([p] { p->Run(); });
    return true;
}

void WaitForPresenter(Device::Impl& impl) {
    if (!impl.presenter) {
        return;
    }
    Presenter& p = *impl.presenter;
    std::unique_lock<std::mutex> lock(p.mutex);
    p.changed.wait(lock, [&p] { return p.settled == p.submitted; });
}

void StopPresenter(Device::Impl& impl) {
    if (!impl.presenter) {
        return;
    }
    Presenter& p = *impl.presenter;
    WaitForPresenter(impl);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stop = true;
    }
    p.changed.notify_all();
    p.thread.join();
    SDL_GL_DeleteContext(p.context);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &p.mainReadFramebuffer);
    if (p.lastDrawn != nullptr) {
        glDeleteSync(p.lastDrawn);
        p.lastDrawn = nullptr;
    }
    p.Unmake(impl);
    impl.presenter.reset();
}

void SettleBackBuffer(Device::Impl& impl) {
    impl.backBufferOwed = false;
    if (!impl.presenter) {
        return;
    }
    Presenter& p = *impl.presenter;
    if (p.owedFrom >= 0 && p.owedFrom != p.current) {
        // Drawn by the renderer after the last frame, in turn, so the frame loop does not wait here. A copy
        // (and an unscissored blit of the same size, which the driver turns into one) would be made at
        // once, waiting for the last frame to be finished.
        const GlMasks saved = impl.SaveMasks();
        impl.OpenMasks(true, 0, 0, p.width, p.height);
        glBlitNamedFramebuffer(p.pictures[p.owedFrom].drawFramebuffer, p.pictures[p.current].drawFramebuffer, 0, 0,
                               p.width, p.height, 0, 0, p.width, p.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        impl.RestoreMasks(saved);
    }
    p.owedFrom = -1;
}

void ForgiveBackBuffer(Device::Impl& impl) {
    impl.backBufferOwed = false;
    if (impl.presenter) {
        impl.presenter->owedFrom = -1;
    }
}

bool SubmitToPresenter(Device::Impl& impl) {
    Presenter& p = *impl.presenter;
    TextureEntry* back = impl.PeekTexture(impl.backBuffer);
    if (back == nullptr || back->framebuffer == 0) {
        return false;
    }
    if (!p.made && !p.Make(impl, *back)) {
        StopPresenter(impl);  // frames are shown on this thread from now on
        return false;
    }
    if (impl.backBufferOwed) {
        SettleBackBuffer(impl);  // a frame that never touched the back buffer shows the last picture again
    }
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    // The frame loop runs at most one frame ahead of the renderer: it waits for the frame before this
    // one, never for this one. Unbounded, a run of frames that are slow to draw queues up behind each
    // other and the loop stalls for all of them at once.
    Presenter::WaitFence(p.lastDrawn);
    p.lastDrawn = drawn;
    int next = -1;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.waitingCount == Presenter::kMaxWaiting) {
            // The thread is behind: the oldest waiting frame is dropped.
            Presenter::Picture& old = p.pictures[p.waiting[0]];
            old.state = Presenter::State::Free;
            if (old.fence != nullptr) {
                glDeleteSync(old.fence);
                old.fence = nullptr;
            }
            ++p.settled;
            p.waiting[0] = p.waiting[1];
            --p.waitingCount;
        }
        Presenter::Picture& drawn = p.pictures[p.current];
        drawn.state = Presenter::State::Waiting;
        drawn.fence = fence;
        p.waiting[p.waitingCount++] = p.current;
        ++p.submitted;
        for (int i = 0; i < Presenter::kPictures && next < 0; ++i) {
            if (p.pictures[i].state == Presenter::State::Free) {
                next = i;
            }
        }
        // There is always one: at most two wait and one is shown.
        p.pictures[next].state = Presenter::State::Drawing;
    }
    p.changed.notify_all();
    p.owedFrom = p.current;
    p.current = next;
    back->name = p.pictures[next].texture;
    back->framebuffer = p.pictures[next].drawFramebuffer;
    impl.backBufferOwed = true;
    return true;
}

std::uint64_t PresenterShownCount(const Device::Impl& impl) {
    if (!impl.presenter) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(impl.presenter->mutex);
    return impl.presenter->shown;
}

}  // namespace gpu
