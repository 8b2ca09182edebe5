#pragma once

// The commands whose module is not built yet. Their buttons stay disabled
// (a live button that does nothing is a broken promise); everything else
// about them (place, caption, hint) is in place already. Whoever connects
// a module's commands takes its lines out of this list, and the toolbar's
// enabling rules then apply to them as to any other command.

inline constexpr const char *kPendingCommands[] = {
    // Folder renaming
    "toolbtn_renfolder",
    // Tag generator
    "IBtn_gen",
    // List export and playlist saving
    "Ibtn_export",
    "toolbtn_psave",
    "toolbtn_p2save",
    // Online lookup
    "IBtn_import",
};
