#pragma once
// A view's pages brought into the process ahead of its reader, by a thread
// of the view's own: the reader then finds them mapped instead of taking a
// fault for each, and the page tables are filled while it works.
#include <cstdint>

namespace kelplat {

// Asks for the pages of [from, to) of the view at `bytes` (`size` bytes
// long); pages before `from` are no longer wanted. False where the system
// cannot bring pages in without the reader touching them.
bool FetchViewAhead(const uint8_t* bytes, uint32_t size, uint32_t from, uint32_t to);
// Lets the pages of [from, to) go from the fetching thread, after the
// fetches asked before; false where the view has no such thread.
bool ReleaseViewBehind(const uint8_t* bytes, uint32_t from, uint32_t to);
// Stops the fetching for the view at `bytes`, waiting for a fetch under way:
// called before the view is unmapped.
void StopFetchingView(const uint8_t* bytes);

}  // namespace kelplat
