#pragma once
// The resource numbers of VelDesk's commands and status-bar panes. Every
// menu item and toolbar button carries its number, so the code reads
// against the resources.

namespace vel {

enum CommandId : int {
    // ﾌｧｲﾙ(&F)
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_PRINT_SETUP = 57606,
    ID_APP_EXIT = 57665,
    // 編集(&E)
    ID_ITEM_NEW = 137,
    ID_ITEM_EDIT = 135,
    ID_ITEM_DELETE = 32776,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    // 表示(&V)
    ID_VIEW_MOVE = 134,
    ID_VIEW_TODAY = 32787,
    ID_VIEW_PREVIOUS = 32777,
    ID_VIEW_NEXT = 32778,
    ID_VIEW_DAY = 32779,
    ID_VIEW_WEEK = 32780,
    ID_VIEW_MONTH = 32781,
    ID_VIEW_OTHER_USERS = 32791,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    // ツール
    ID_TOOL_SERVER_SETTINGS = 159,
    ID_TOOL_REFERENCE_USERS = 161,
    // ﾍﾙﾌﾟ(&H)
    ID_HELP_CONTENTS = 57669,
    ID_APP_ABOUT = 57664,
};

// The document template: menu, accelerators, toolbar and icon.
inline constexpr int IDR_MAINFRAME = 128;

// Status-bar panes after the message pane.
enum IndicatorId : int {
    ID_INDICATOR_CONNECTION = 101,
    ID_INDICATOR_KANA = 59142,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
};

}  // namespace vel
