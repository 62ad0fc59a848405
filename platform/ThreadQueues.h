// Hooks between threads and their message queues (internal to libvekplat).
#pragma once

#include <cstdint>

namespace Platform {

// Registers an empty queue for a thread about to be made, so that posts
// reach it before the thread first looks at its queue.
void PrepareThreadQueue(uint32_t threadId);

// Ends a thread's queue as the thread ends: its windows are gone, posts fail,
// senders still waiting on it are answered with a failure. Idempotent.
void CloseThreadQueue(uint32_t threadId);

} // namespace Platform
