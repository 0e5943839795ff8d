#pragma once
// A view's pages brought into the process ahead of its reader, by a thread
// of the view's own: the reader then finds them mapped instead of taking
// the faults itself, and the page tables are filled while it works. Pages
// it has passed are let go by the same thread.
#include <cstdint>

namespace kelplat {

// Keeps a descriptor of the file viewed at `bytes`, for the fetching to
// look at its length; without one the view is not fetched ahead.
void KeepViewFile(const uint8_t* bytes, int fd);
// Asks for the pages of [from, to) of the view at `bytes` (`size` bytes
// long); pages before `from` are no longer wanted. False where the view
// cannot be fetched ahead.
bool FetchViewAhead(const uint8_t* bytes, uint32_t size, uint32_t from, uint32_t to);
// Lets the pages wholly inside [from, to) of the view at `bytes` go, now.
void ReleaseWholePages(const uint8_t* bytes, uint32_t from, uint32_t to);
// Lets the pages of [from, to) go from the fetching thread, after what it
// was asked before; false where the view has no such thread.
bool ReleaseViewBehind(const uint8_t* bytes, uint32_t from, uint32_t to);
// Stops the fetching for the view at `bytes`, waiting for a fetch under way,
// and closes its descriptor: called before the view is unmapped.
void ForgetView(const uint8_t* bytes);

}  // namespace kelplat
