#pragma once

// Why a window is asked to close: on its own (its close box, a command),
// or as one of the windows of a quit.
enum class eCloseReason { kWindow, kQuit };
