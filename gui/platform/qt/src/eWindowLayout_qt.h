#pragma once
#include <QWidget>
#include <cstdint>

class QToolBar;
class eView;

// A test hook, off unless the environment names a folder in
// RUK_LAYOUT_DIR: a window then writes what a driving test aims at, in
// screen coordinates, to "window-<id>.txt" there, replaced whole each
// time (written aside, then renamed). One line each, fields apart by tabs,
// frames as left, top, width, height:
//
//   window <id> <content frame>
//   view <name> <frame>                 every named view
//   cell <view> <index> <frame>         each cell of a flow grid in sight
//   item <view> <index> <title>         each item of a pop-up's menu, as
//                                       it shows them (empty: a separator)
//   selected <view> <index>             the pop-up's selected item
//   bar <index> <frame> <title>         each window-bar item
//
// Main thread.
bool eWindowLayoutWanted();
void eWriteWindowLayout(int32_t windowID, QWidget* content, eView* root, QToolBar* bar);
