#pragma once

// The folder inside /tmp that holds this test process's trace log and any
// file a test writes through the trace; made before the first test, removed
// after the last. Relative to /tmp, as trace file names are.
const char* zTestTraceFolder();

// The trace log's name as given to zTrace::Initialize: inside that folder.
const char* zTestTraceLogName();
