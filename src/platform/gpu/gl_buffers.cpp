// Buffers: made in the driver's storage or, from a size on, in pages of our own (pinned), written, read
// back and released; the pages of released pinned buffers wait until the renderer is past their last draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_device.h"

namespace gpu {
namespace {

// Buffers from this size on live in pages of our own where the driver allows it (see pinnedBuffers).
constexpr std::size_t kPinnedBufferBytes = std::size_t{1} << 20;
// Released pinned buffers wait for the renderer to pass their last draw before their pages go; beyond
// this much, the next creation or release waits for it.
constexpr std::size_t kMaxRetiredBytes = std::size_t{256} << 20;

bool RangeFits(std::size_t size, std::size_t offset, std::size_t bytes) {
    return offset <= size && bytes <= size - offset;
}

}  // namespace

void Device::Impl::UnmapRetiredPages(bool wait) {
    std::size_t retiredBytes = 0;
    for (const RetiredPages& r : retiredPages) {
        retiredBytes += r.bytes;
    }
    if (retiredBytes > kMaxRetiredBytes) {
        wait = true;  // address space is not given away without bound, even in a frame that never ends
    }
    std::size_t kept = 0;
    for (RetiredPages& r : retiredPages) {
        bool done = true;
        if (r.done != nullptr) {
            const GLenum state = glClientWaitSync(r.done, 0, 0);
            done = state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
            if (!done && wait) {
                glFinish();
                done = true;
            }
            if (done) {
                glDeleteSync(r.done);
            }
        }
        if (done) {
            munmap(r.pages, r.bytes);
        } else {
            retiredPages[kept++] = r;
        }
    }
    retiredPages.resize(kept);
}

BufferEntry* Device::Impl::FindBuffer(BufferId id) { return FindEntry(buffers, id); }

const BufferEntry* Device::Impl::FindBuffer(BufferId id) const { return const_cast<Impl*>(this)->FindBuffer(id); }

BufferId Device::CreateBuffer(std::size_t bytes) {
    Impl& impl = *impl_;
    if (bytes == 0 || bytes > static_cast<std::size_t>(std::numeric_limits<GLsizeiptr>::max())) {
        impl.Refuse("CreateBuffer: size out of range");
        return kNoBuffer;
    }
    BufferEntry entry;
    entry.size = bytes;
    if (impl.hasContext) {
        impl.UnmapRetiredPages(false);
        TakeGlErrors();
        if (impl.pinnedBuffers && bytes >= kPinnedBufferBytes) {
            // Anonymous pages read as zero and cost nothing until written; the driver would allocate
            // and zero-fill all of its own storage at once (142 MB for the largest mesh slot).
            void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages != MAP_FAILED) {
                glGenBuffers(1, &entry.name);
                glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, entry.name);
                glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, static_cast<GLsizeiptr>(bytes), pages,
                             GL_DYNAMIC_DRAW);
                glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
                if (TakeGlErrors() == GL_NO_ERROR) {
                    entry.pinned = pages;
                } else {
                    glDeleteBuffers(1, &entry.name);
                    entry.name = 0;
                    munmap(pages, bytes);
                }
            }
        }
        if (entry.pinned == nullptr) {
            glCreateBuffers(1, &entry.name);
            glNamedBufferData(entry.name, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
            if (TakeGlErrors() != GL_NO_ERROR) {  // GL_OUT_OF_MEMORY above all
                glDeleteBuffers(1, &entry.name);
                return kNoBuffer;
            }
        }
    } else {
        // Zero-filled pages cost nothing until written.
        entry.shadow = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        if (entry.shadow == nullptr) {
            return kNoBuffer;
        }
    }
    const BufferId id = AddEntry<BufferId>(impl.buffers, entry);
    if (id == kNoBuffer) {  // the table is full
        if (entry.name != 0) glDeleteBuffers(1, &entry.name);
        if (entry.pinned != nullptr) munmap(entry.pinned, bytes);
        std::free(entry.shadow);
    }
    return id;
}

void Device::ReleaseBuffer(BufferId buffer) {
    Impl& impl = *impl_;
    BufferEntry* entry = impl.EntryToRelease(impl.buffers, buffer, "ReleaseBuffer: unknown buffer");
    if (entry == nullptr) {
        return;
    }
    if (entry->name != 0) {
        impl.ForgetBuffer(entry->name);
        glDeleteBuffers(1, &entry->name);
    }
    if (entry->pinned != nullptr) {
        // Draws queued before the release may still read the pages.
        impl.retiredPages.push_back({entry->pinned, entry->size, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)});
        impl.UnmapRetiredPages(false);
    }
    std::free(entry->shadow);
    RetireEntry(*entry);
}

std::size_t Device::BufferSize(BufferId buffer) const {
    const BufferEntry* entry = impl_->FindBuffer(buffer);
    return entry != nullptr ? entry->size : 0;
}

bool Device::WriteBuffer(BufferId buffer, std::size_t offset, const void* data, std::size_t bytes) {
    BufferEntry* entry = impl_->FindBuffer(buffer);
    if (entry == nullptr || !RangeFits(entry->size, offset, bytes) || (data == nullptr && bytes != 0)) {
        impl_->Refuse("WriteBuffer: unknown buffer, or a range beyond it");
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    impl_->Count(&DeviceCounters::bytesUploaded, bytes);
    if (entry->name != 0) {
        glNamedBufferSubData(entry->name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    } else if (entry->shadow != nullptr) {
        std::memcpy(entry->shadow + offset, data, bytes);
    }
    return true;
}

bool Device::ReadBuffer(BufferId buffer, std::size_t offset, void* data, std::size_t bytes) const {
    const BufferEntry* entry = impl_->FindBuffer(buffer);
    if (entry == nullptr || !RangeFits(entry->size, offset, bytes) || (data == nullptr && bytes != 0)) {
        impl_->Refuse("ReadBuffer: unknown buffer, or a range beyond it");
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    if (entry->name != 0) {
        glGetNamedBufferSubData(entry->name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
        return true;
    }
    if (entry->shadow != nullptr) {
        std::memcpy(data, entry->shadow + offset, bytes);
        return true;
    }
    return false;
}

}  // namespace gpu
