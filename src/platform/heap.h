// How the C library's heap treats the memory that the player frees.
#pragma once

namespace platform {

// The software rasteriser allocates the bins of every frame anew, in blocks of 64 KB, and frees them
// once the frame is drawn. With many small triangles (the world scene's grown tree: 20,000) the freed
// blocks at the top of the heap passed the C library's trimming threshold, so it gave them back to the
// system after every frame (about 6 MB) and the next frame faulted each page in again, every fault in
// this multi-threaded process also flushing the other cores' address caches: 30 to 40 ms a frame (about
// 6 ms in the finale's scenes). This keeps freed memory for reuse instead, up to 128 MB at the top of
// the heap. Called first thing by the programs that render frames (the player, render_frames).
void KeepFreedMemory();

}  // namespace platform
