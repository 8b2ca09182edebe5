#pragma once

// The commands whose module is not built yet. Their buttons stay disabled
// (a live button that does nothing is a broken promise); everything else
// about them (place, caption, hint) is in place already. Whoever connects
// a module's commands takes its lines out of this list, and the toolbar's
// enabling rules then apply to them as to any other command.

inline constexpr const char *kPendingCommands[] = {
    // Renamer
    "IBtn_ren",
    "toolbtn_renfolder",
    // Previews of the renamer, the tag generator and the online lookup
    "IBtn_preview",
    // Tag generator
    "IBtn_gen",
    // List export and playlist saving
    "Ibtn_export",
    "toolbtn_psave",
    "toolbtn_p2save",
    // Online lookup
    "IBtn_import",
    // Value tools: format values, automatic numbering
    "toolbtn_formatval",
    "toolbtn_anum",
    // Tag removal
    "dlg_main_tbut_tagdel_h",
};
