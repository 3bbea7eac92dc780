#pragma once
#include <cstdint>
#include <vector>

class zRecord;

// Posts a copy of the message to each observer and deletes the message.
// Every copy is made before the first is posted: once an observer has its
// copy, the posting thread touches nothing the observers share (a
// self-deleting request's thread may end right after).
void qo_post_copies(zRecord* message, const std::vector<int32_t>& observers);
