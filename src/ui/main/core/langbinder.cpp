/*
 * Holds the table that ties language keys to controls, and the functions that turn a row plus a
 * language store into finished strings. A row goes one of two ways: BindingText joins its pieces
 * and passes the result to DecorateLangText, while BindingItems keeps them apart as combo entries,
 * whose selection RebuiltComboIndex settles. The other functions compose texts that depend on
 * run-time values such as a field name, a cover mode or a file count, and collect the facts and
 * links of a translation. No widget is touched and no current language is remembered, so after a
 * switch the caller must ask again.
 */
#include "ui/main/core/langbinder.h"

#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using P = TLangProperty;
using D = TLangDecoration;

// Stores the bare pointer, so the argument must live as long as the table; the string literals
// used below last for the whole run. BindingText and BindingItems read keys as Latin-1, which
// limits the characters a key may contain.
constexpr TLangPiece K(const char *key)
{
    return {false, key};
}
// Literal pieces are read as UTF-8, unlike keys, so signs such as "»" may appear in them. They
// bypass the store and look the same in every language, which suits shortcut names and separators.
// Joining adds no blank, so one that parts a literal from its neighbour has to be inside the
// literal.
constexpr TLangPiece L(const char *text)
{
    return {true, text};
}

} // namespace

// A new text needs a row with target, property, decoration and the pieces in reading order, plus a
// column number for Header and HeaderHint; other rows leave the number at -1. One control may own
// several rows that set different things, as MainTab1 does for caption and tool tip, or BoxISetV
// for columns 0 to 3. In an Items row the piece order is the item order, and a selection is
// carried over by position, so reordering pieces changes what a kept index means. Target and key
// are separate strings: renaming one leaves the other as it was.
const std::vector<TLangBinding> &MainWindowBindings()
{
    // Built on the first call and shared afterwards; the language guarantees a single
    // initialisation even when several threads arrive together. The shortcut names in the tool
    // tips are plain text and register nothing, so a changed shortcut has to be changed here as
    // well. Their numbers do not follow the tab names: MainTab3 shows Ctrl+4, MainTab4 shows
    // Ctrl+5 and MainTab5 shows Ctrl+3.
    static const std::vector<TLangBinding> table{
        {"dlg_main_lbl_path", P::Text, D::EditLabel, {K("dlg_main_lbl_path")}},
        {"dlg_main_lbl_cvrpath", P::Text, D::EditLabel, {K("dlg_main_lbl_cvrpath")}},
        {"dlg_main_lbl_recurse", P::Text, D::None, {K("dlg_main_lbl_recurse")}},
        {"toolbtn_openfolder", P::Hint, D::None, {K("dlg_main_but_browse_h"), L(" (Ctrl+O)")}},
        {"dlg_main_tbut_add_h", P::Hint, D::None, {K("dlg_main_tbut_add_h")}},
        {"dlg_main_tbut_uplevel_h", P::Hint, D::None, {K("dlg_main_tbut_uplevel_h")}},
        {"MainTab1", P::Text, D::ModuleTab, {K("dlg_main_but_renamer_c")}},
        {"MainTab1", P::Hint, D::None, {K("dlg_main_but_renamer_h"), L(" (Ctrl+1)")}},
        {"MainTab2", P::Text, D::ModuleTab, {K("dlg_main_but_editor_c")}},
        {"MainTab2", P::Hint, D::None, {K("dlg_main_but_editor_h"), L(" (Ctrl+2)")}},
        {"MainTab3", P::Text, D::ModuleTab, {K("dlg_main_but_generator_c")}},
        {"MainTab3", P::Hint, D::None, {K("dlg_main_but_generator_h"), L(" (Ctrl+4)")}},
        {"MainTab4", P::Text, D::ModuleTab, {K("dlg_main_but_list_c")}},
        {"MainTab4", P::Hint, D::None, {K("dlg_main_but_list_h"), L(" (Ctrl+5)")}},
        {"MainTab5", P::Text, D::ModuleTab, {K("dlg_main_but_web_c")}},
        {"MainTab5", P::Hint, D::None, {K("dlg_main_but_web_h"), L(" (Ctrl+3)")}},
        {"dlg_main_but_addpath_h", P::Hint, D::None, {K("dlg_main_but_addpath_h")}},
        {"dlg_main_but_delpath_h", P::Hint, D::None, {K("dlg_main_but_delpath_h")}},
        {"dlg_main_but_sortpath_h", P::Hint, D::None, {K("dlg_main_but_sortpath_h")}},
        {"Ibtn_scan", P::Hint, D::None, {K("dlg_main_but_scanpath_h"), L(" (Ctrl+F5)")}},
        {"dlg_main_but_min_h", P::Hint, D::None, {K("dlg_main_but_min_h")}},
        {"dlg_main_but_exit_h", P::Hint, D::None, {K("dlg_main_but_exit_h")}},
        {"dlg_main_but_max_h", P::Hint, D::None, {K("dlg_main_but_max_h")}},
        {"toolbtn_help", P::Hint, D::None, {K("dlg_main_tbut_Help_h"), L(" (F1)")}},
        {"dlg_main_tbut_cvr_h", P::Hint, D::None, {K("dlg_main_tbut_cvr_h")}},
        {"dlg_main_tbut_grp_h", P::Hint, D::None, {K("dlg_main_tbut_grp_h")}},
        {"toolbtn_up", P::Hint, D::None, {K("dlg_main_tbut_up_h"), L(" (Alt+Up)")}},
        {"toolbtn_down", P::Hint, D::None, {K("dlg_main_tbut_down_h"), L(" (Alt+Down)")}},
        {"dlg_main_tbut_selall_h", P::Hint, D::None, {K("dlg_main_tbut_selall_h")}},
        {"dlg_main_tbut_unselall_h", P::Hint, D::None, {K("dlg_main_tbut_unselall_h")}},
        {"dlg_main_tbut_trans_h", P::Hint, D::None, {K("dlg_main_tbut_trans_h")}},
        {"toolbtn_set", P::Hint, D::None, {K("dlg_main_tbut_set_h"), L(" (Ctrl+P)")}},
        {"toolbtn_set", P::Text, D::None, {K("dlg_main_tbut_set_h")}},
        {"toolbtn_undo", P::Hint, D::None, {K("dlg_main_tbut_undo_h"), L(" (Ctrl+Shift+Z)")}},
        {"toolbtn_find", P::Hint, D::None, {K("dlg_main_tbut_find_h"), L(" (Ctrl+F)")}},
        {"dlg_main_tbut_txtimport_h", P::Hint, D::None, {K("dlg_main_tbut_txtimport_h")}},
        {"toolbtn_tab_log", P::Text, D::Padded, {K("dlg_main_tab_log")}},
        {"toolbtn_tab_log", P::Hint, D::None, {K("dlg_main_tab_log_h")}},
        {"toolbtn_tab_flist", P::Text, D::Padded, {K("dlg_main_tab_files")}},
        {"dlg_main_tbut_tagdel_h", P::Hint, D::None, {K("dlg_main_tbut_tagdel_h")}},
        {"dlg_main_tbut_col_h", P::Hint, D::None, {K("dlg_main_tbut_col_h")}},
        {"dlg_main_tbut_exp_h", P::Hint, D::None, {K("dlg_main_tbut_exp_h")}},
        {"dlg_main_tbut_fmttrack_h", P::Hint, D::None, {K("dlg_main_tbut_fmttrack_h")}},
        {"dlg_main_tbut_fmtdisc_h", P::Hint, D::None, {K("dlg_main_tbut_fmtdisc_h")}},
        {"dlg_ren_but_destfolder", P::Text, D::None, {K("dlg_ren_but_destfolder")}},
        {"dlg_ren_hint_format", P::Text, D::EditLabel, {K("dlg_ren_hint_format")}},
        {"dlg_ren_but_addfmt_h", P::Hint, D::None, {K("dlg_ren_but_addfmt_h")}},
        {"dlg_ren_but_delfmt_h", P::Hint, D::None, {K("dlg_ren_but_delfmt_h")}},
        {"dlg_ren_but_sortfmt_h", P::Hint, D::None, {K("dlg_ren_but_sortfmt_h")}},
        {"dlg_ren_lbl_trim", P::Text, D::EditLabel, {K("dlg_ren_lbl_trim")}},
        {"cb_restruct", P::Text, D::None, {K("dlg_ren_lbl_restruct")}},
        {"dlg_ren_lbl_destfolder", P::Text, D::EditLabel, {K("dlg_ren_lbl_destfolder")}},
        {"dlg_ren_lbl_moveother", P::Text, D::None, {K("dlg_ren_lbl_moveother")}},
        {"cb_delempty", P::Text, D::None, {K("dlg_ren_lbl_del")}},
        {"IBtn_ren", P::Text, D::None, {K("dlg_ren_but_exec_c")}},
        {"IBtn_ren", P::Hint, D::None, {K("dlg_ren_but_exec_h"), L(" (Ctrl+R)")}},
        {"dlg_ply_but_play_h", P::Hint, D::None, {K("dlg_ply_but_play_h")}},
        {"dlg_ply_but_stop_h", P::Hint, D::None, {K("dlg_ply_but_stop_h")}},
        {"dlg_ply_but_prev_h", P::Hint, D::None, {K("dlg_ply_but_prev_h")}},
        {"dlg_ply_but_next_h", P::Hint, D::None, {K("dlg_ply_but_next_h")}},
        {"dlg_ply_but_pause_h", P::Hint, D::None, {K("dlg_ply_but_pause_h")}},
        {"dlg_ply_but_loop_h", P::Hint, D::None, {K("dlg_ply_but_loop_h")}},
        {"dlg_ply_lbl_volume", P::Text, D::EditLabel, {K("dlg_ply_lbl_volume")}},
        {"str_settings", P::Text, D::None, {K("str_settings")}},
        {"str_item_edit", P::Text, D::None, {K("str_item_edit")}},
        {"str_item_remove", P::Text, D::None, {K("str_item_remove")}},
        {"str_item_actions", P::Text, D::None, {K("str_item_actions")}},
        {"str_item_add", P::Text, D::None, {K("str_item_add")}},
        {"str_item_copy", P::Text, D::None, {K("str_item_copy")}},
        {"str_item_load", P::Text, D::None, {K("str_item_load")}},
        {"str_item_none", P::Text, D::None, {K("str_item_none")}},
        {"str_item_dclick", P::Text, D::None, {K("str_item_dclick")}},
        {"str_item_save", P::Text, D::None, {K("str_item_save")}},
        {"str_field__tagtype", P::Text, D::None, {K("str_field__tagtype")}},
        {"str_field_filepath", P::Text, D::None, {K("str_field_filepath")}},
        {"str_script_find", P::Text, D::None, {K("str_script_find")}},
        {"taged_compilation", P::Text, D::None, {K("str_field_Compilation")}},
        {"str_update", P::Text, D::None, {K("str_update")}},
        {"str_donate", P::Text, D::None, {K("str_donate")}},
        {"str_field_Track", P::Text, D::None, {K("str_field_Track")}},
        {"str_field_Disc", P::Text, D::None, {K("str_field_Disc")}},
        {"str_filescount", P::Text, D::None, {K("str_filescount")}},
        {"str_field_Filename", P::Text, D::None, {K("str_field_Filename")}},
        {"mnu_filelist_coverimport", P::Text, D::Ellipsis, {K("mnu_filelist_coverimport")}},
        {"mnu_filelist_coverexport", P::Text, D::Ellipsis, {K("mnu_filelist_coverexport")}},
        {"mnu_filelist_copynames", P::Text, D::None, {K("mnu_filelist_copynames")}},
        {"mnu_filelist_copypath", P::Text, D::None, {K("mnu_filelist_copypath")}},
        {"mnu_filelist_refresh", P::Text, D::None, {K("mnu_filelist_refresh")}},
        {"mnu_filelist_cpage", P::Text, D::Ellipsis, {K("mnu_filelist_cpage")}},
        {"mnu_tag_new", P::Text, D::Ellipsis, {K("mnu_tag_new")}},
        {"mnu_tag_remove", P::Text, D::None, {K("mnu_tag_remove")}},
        {"mnu_tag_lock", P::Text, D::None, {K("mnu_tag_lock")}},
        {"mnu_tag_cut", P::Text, D::None, {K("mnu_tag_cut")}},
        {"mnu_tag_copy", P::Text, D::None, {K("mnu_tag_copy")}},
        {"mnu_tag_paste", P::Text, D::None, {K("mnu_tag_paste")}},
        {"mnu_tag_edit", P::Text, D::Ellipsis, {K("mnu_tag_edit")}},
        {"mnu_cols_reset", P::Text, D::None, {K("mnu_cols_reset")}},
        {"mnu_cols_autofit", P::Text, D::None, {K("mnu_cols_autofit")}},
        {"mnu_cols_add", P::Text, D::Ellipsis, {K("mnu_cols_add")}},
        {"mnu_cols_choose", P::Text, D::Ellipsis, {K("mnu_cols_choose")}},
        {"mnu_order_autogrp", P::Text, D::None, {K("mnu_order_autogrp")}},
        {"mnu_order_custom", P::Text, D::Ellipsis, {K("mnu_order_custom")}},
        {"mnu_cover_copy", P::Text, D::None, {K("mnu_cover_copy")}},
        {"mnu_cover_paste", P::Text, D::None, {K("mnu_cover_paste")}},
        {"mnu_filelist_Play", P::Text, D::None, {K("mnu_filelist_Play")}},
        {"mnu_filelist_Open", P::Text, D::None, {K("mnu_filelist_Open")}},
        {"mnu_filelist_tcopy", P::Text, D::None, {K("mnu_filelist_tcopy")}},
        {"mnu_filelist_tPaste", P::Text, D::None, {K("mnu_filelist_tPaste")}},
        {"mnu_filelist_tCut", P::Text, D::None, {K("mnu_filelist_tCut")}},
        {"toolbtn_renfolder", P::Hint, D::None, {K("mnu_filelist_Renfoldert"), L(" (Ctrl+Shift+R)")}},
        {"mnu_filelist_Copy", P::Text, D::Ellipsis, {K("mnu_filelist_Copy")}},
        {"mnu_filelist_Move", P::Text, D::Ellipsis, {K("mnu_filelist_Move")}},
        {"mnu_filelist_Del", P::Text, D::None, {K("mnu_filelist_Del")}},
        {"mnu_filelist_ren", P::Text, D::None, {K("mnu_filelist_ren")}},
        {"mnu_filelist_autonum", P::Text, D::Ellipsis, {K("mnu_filelist_autonum")}},
        {"mnu_filelist_Openloc", P::Text, D::None, {K("mnu_filelist_Openloc")}},
        {"mnu_filelist_cue", P::Text, D::Ellipsis, {K("mnu_filelist_cue")}},
        {"mnu_filelist_remove", P::Text, D::None, {K("mnu_filelist_remove")}},
        {"mnu_coversz_0", P::Text, D::None, {K("mnu_coversz_0")}},
        {"mnu_coversz_1", P::Text, D::None, {K("mnu_coversz_1")}},
        {"mnu_coversz_3", P::Text, D::None, {K("mnu_coversz_3")}},
        {"mnu_coversz_4", P::Text, D::None, {K("mnu_coversz_4")}},
        {"FileBoxV", P::HeaderHint, D::None, {K("mnu_order_shuffle")}, 0},
        {"mnu_order_reverse", P::Text, D::None, {K("mnu_order_reverse")}},
        {"dlg_edit_col1", P::Text, D::None, {K("dlg_edit_col1")}},
        {"dlg_edit_col2", P::Text, D::None, {K("dlg_edit_col2")}},
        {"btn_tab_tagedmode1", P::Text, D::Padded, {K("dlg_edit_tab_mode1")}},
        {"btn_tab_tagedmode2", P::Text, D::Padded, {K("dlg_edit_tab_mode2")}},
        {"dlg_edit_but_unlockall_h", P::Hint, D::None, {K("dlg_edit_but_unlockall_h")}},
        {"dlg_edit_tab04_title", P::Text, D::None, {K("dlg_edit_tab04_title")}},
        {"dlg_edit_but_allfld_h", P::Hint, D::None, {K("dlg_edit_but_allfld_h")}},
        {"dlg_edit_but_trckfld_h", P::Hint, D::None, {K("dlg_edit_but_trckfld_h")}},
        {"dlg_edit_but_clrfield_h", P::Hint, D::None, {K("dlg_edit_but_clrfield_h")}},
        {"dlg_edit_but_inspic_h", P::Hint, D::None, {K("dlg_edit_but_inspic_h")}},
        {"dlg_edit_but_extrpic_h", P::Hint, D::None, {K("dlg_edit_but_extrpic_h")}},
        {"dlg_edit_but_instxt_h", P::Hint, D::None, {K("dlg_edit_but_instxt_h")}},
        {"dlg_edit_but_savetxt_h", P::Hint, D::None, {K("dlg_edit_but_savetxt_h")}},
        {"dlg_edit_picdrop_hint", P::Text, D::None, {K("dlg_edit_picdrop_hint")}},
        {"dlg_edit_but_format_h", P::Hint, D::None, {K("dlg_edit_but_format_h")}},
        {"dlg_edit_field_up_h", P::Hint, D::None, {K("dlg_edit_field_up_h")}},
        {"dlg_edit_field_down_h", P::Hint, D::None, {K("dlg_edit_field_down_h")}},
        {"dlg_edit_tab01_title", P::Text, D::None, {K("dlg_edit_tab01_title")}},
        {"dlg_edit_tab02_title", P::Text, D::None, {K("dlg_edit_tab02_title")}},
        {"dlg_edit_tab03_title", P::Text, D::None, {K("dlg_edit_tab03_title")}},
        {"taged__cover", P::Hint, D::None, {K("dlg_edit_pic_hint"), L(" ID3v2/WMA/FLAC")}},
        {"IBtn_tagsave", P::Text, D::None, {K("dlg_edit_but_save_c")}},
        {"IBtn_tagsave", P::Hint, D::None, {K("dlg_edit_but_save_h"), L(" (Ctrl+S)")}},
        // Names for a screen reader where a caption does not tell.
        {"ed_path_box", P::Name, D::None, {K("dlg_main_lbl_path")}},
        {"m_sort", P::Name, D::None, {K("dlg_plist_tbut_sort_h")}},
        {"m_group", P::Name, D::None, {K("dlg_main_tbut_grp_h")}},
        {"dlg_set03_but_new_h", P::Hint, D::None, {K("dlg_set03_but_new_h")}},
        {"dlg_set03_lbl_field", P::Text, D::EditLabel, {K("dlg_set03_lbl_field")}},
        {"dlg_set03_title", P::Text, D::Title, {K("dlg_set03_title")}},
        {"dlg_set03_but_up_h", P::Hint, D::None, {K("dlg_set03_but_up_h")}},
        {"dlg_set03_but_down_h", P::Hint, D::None, {K("dlg_set03_but_down_h")}},
        {"dlg_set03_but_del_h", P::Hint, D::None, {K("dlg_set03_but_del_h")}},
        {"dlg_set03_but_cpy_h", P::Hint, D::None, {K("dlg_set03_but_cpy_h")}},
        {"cb_case", P::Text, D::None, {K("dlg_set03_lbl_useCase")}},
        {"cb_words", P::Text, D::None, {K("dlg_set03_lbl_words")}},
        {"cb_regexp", P::Text, D::None, {K("dlg_set03_lbl_regexp")}},
        {"BoxISetV", P::Header, D::None, {K("dlg_set03_grid01_Orig")}, 0},
        {"BoxISetV", P::Header, D::None, {K("dlg_set03_grid01_Rep")}, 1},
        {"BoxISetV", P::Header, D::None, {K("dlg_set03_grid01_usecase")}, 2},
        {"BoxISetV", P::Header, D::None, {K("dlg_set03_grid01_Words")}, 3},
        {"dlg_set03_hint_set", P::Text, D::None, {K("dlg_set03_hint_set")}},
        {"dlg_set03_lbl_replace", P::Text, D::None, {K("dlg_set03_lbl_replace")}},
        {"dlg_set03_lbl_case", P::Text, D::EditLabel, {K("dlg_set03_lbl_case")}},
        {"dlg_about_lbl_mail", P::Text, D::None, {K("dlg_about_lbl_mail")}},
        {"dlg_about_lbl_www", P::Text, D::None, {K("dlg_about_lbl_www")}},
        {"dlg_about_lbl_sound", P::Text, D::None, {K("dlg_about_lbl_sound")}},
        {"dlg_about_lbl_respect", P::Text, D::None, {K("dlg_about_lbl_respect")}},
        {"dlg_set01_lbl_lang", P::Text, D::EditLabel, {K("dlg_set01_lbl_lang")}},
        {"dlg_set01_title", P::Text, D::Title, {K("dlg_set01_title")}},
        {"cb_lastpath", P::Text, D::None, {K("dlg_set01_lbl_scanlast")}},
        {"cb_autorename", P::Text, D::None, {K("dlg_set01_lbl_autoren")}},
        {"dlg_set01_lbl_autorenext", P::Text, D::None, {K("dlg_set01_lbl_autorenext")}},
        {"cb_natsort", P::Text, D::None, {K("dlg_set01_lbl_natsort")}},
        {"cb_selnext", P::Text, D::None, {K("dlg_set01_lbl_selnext")}},
        {"cb_updates", P::Text, D::None, {K("dlg_set01_lbl_updates")}},
        {"dlg_set01_lbl_theme", P::Text, D::EditLabel, {K("dlg_set01_lbl_theme")}},
        {"btn_set1", P::Text, D::None, {K("dlg_set_mnu_root01")}},
        {"btn_set2", P::Text, D::None, {K("dlg_set_mnu_root02")}},
        {"btn_set3", P::Text, D::None, {K("dlg_set_mnu_root03")}},
        {"btn_set4", P::Text, D::None, {K("dlg_set_mnu_root04")}},
        {"btn_set5", P::Text, D::None, {K("dlg_set_mnu_root05")}},
        {"btn_set6", P::Text, D::None, {K("dlg_set_mnu_root06")}},
        {"btn_set7", P::Text, D::None, {K("dlg_set_mnu_root07")}},
        {"cb_utf16s", P::Text, D::None, {K("dlg_set02_lbl_unic")}},
        {"cb_updid3", P::Text, D::None, {K("dlg_set02_lbl_id3upd")}},
        {"cb_keepdate", P::Text, D::None, {K("dlg_set02_lbl_keepdate")}},
        {"cb_flacreduce", P::Text, D::None, {K("dlg_set02_lbl_flacpad")}},
        {"dlg_set02_lbl_tagread", P::Text, D::EditLabel, {K("dlg_set02_lbl_tagread")}},
        {"dlg_set02_lbl_covername", P::Text, D::EditLabel, {K("dlg_set02_lbl_covername")}},
        {"dlg_set02_lbl_coversize", P::Text, D::EditLabel, {K("dlg_set02_lbl_coversize")}},
        {"dlg_set02_lbl_coverqual", P::Text, D::EditLabel, {K("dlg_set02_lbl_coverqual")}},
        {"dlg_set02_title", P::Text, D::Title, {K("dlg_set02_title")}},
        {"dlg_find_fields_h", P::Hint, D::None, {K("dlg_find_fields_h")}},
        {"dlg_find_lbl_find", P::Text, D::EditLabel, {K("dlg_find_lbl_find")}},
        {"dlg_find_but_finddup_c", P::Text, D::None, {K("dlg_find_but_finddup_c")}},
        {"dlg_find_but_reset_h", P::Hint, D::None, {K("dlg_find_but_reset_h")}},
        {"dlg_format_title", P::Text, D::None, {K("dlg_format_title")}},
        {"dlg_tag_pattern", P::Text, D::None, {K("dlg_tag_pattern")}},
        {"dlg_procweb_lbl_Service", P::Text, D::EditLabel, {K("dlg_procweb_lbl_Service")}},
        {"IBtn_webreq", P::Hint, D::None, {K("dlg_procweb_but_search_h"), L(" (Ctrl+W)")}},
        {"dlg_procweb_but_codepage", P::Text, D::None, {K("dlg_procweb_but_codepage")}},
        {"dlg_procweb_lbl_notes", P::Text, D::EditLabel, {K("dlg_procweb_lbl_notes")}},
        {"dlg_procweb_but_insparam", P::Text, D::None, {K("dlg_procweb_but_insparam")}},
        {"do_url1", P::Text, D::None, {K("dlg_procweb_lbl_doany")}},
        {"dlg_procweb_but_savepicfile", P::Text, D::None, {K("dlg_procweb_but_savepicfile")}},
        {"dlg_procweb_but_savepicall", P::Text, D::None, {K("dlg_procweb_but_savepicall")}},
        {"dlg_procweb_but_freedb1", P::Text, D::None, {K("dlg_procweb_but_freedb1")}},
        {"dlg_procweb_but_freedb2", P::Text, D::None, {K("dlg_procweb_but_freedb2")}},
        {"dlg_procweb_but_freedb3", P::Text, D::None, {K("dlg_procweb_but_freedb3")}},
        {"dlg_procweb_but_autoparam", P::Text, D::None, {K("dlg_procweb_but_autoparam")}},
        {"dlg_set04_lbl_Server", P::Text, D::EditLabel, {K("dlg_set04_lbl_Server")}},
        {"dlg_set04_lbl_mail", P::Text, D::EditLabel, {K("dlg_set04_lbl_mail")}},
        {"dlg_set04_lbl_useproxy", P::Text, D::None, {K("dlg_set04_lbl_useproxy")}},
        {"dlg_set04_title", P::Text, D::Title, {K("dlg_set04_title")}},
        {"dlg_set04_lbl_Proxy", P::Text, D::EditLabel, {K("dlg_set04_lbl_Proxy")}},
        {"dlg_set04_lbl_Port", P::Text, D::EditLabel, {K("dlg_set04_lbl_Port")}},
        {"dlg_set04_lbl_User", P::Text, D::EditLabel, {K("dlg_set04_lbl_User")}},
        {"dlg_set04_lbl_Pswd", P::Text, D::EditLabel, {K("dlg_set04_lbl_Pswd")}},
        {"dlg_set05_title", P::Text, D::Title, {K("dlg_set05_title")}},
        {"dlg_set05_lbl_genres", P::Text, D::None, {K("dlg_set05_lbl_genres")}},
        {"dlg_placehold_title", P::Text, D::Title, {K("dlg_placehold_title")}},
        {"dlg_placehold_gen07", P::Text, D::None, {K("dlg_placehold_gen07")}},
        {"dlg_placehold_preview", P::Text, D::None, {K("dlg_placehold_preview")}},
        {"dlg_proc_but_test_c", P::Text, D::None, {K("dlg_proc_but_test_c")}},
        {"dlg_proc_but_test_h", P::Hint, D::None, {K("dlg_proc_but_test_h")}},
        {"IBtn_gen", P::Text, D::None, {K("dlg_proc_but_gen_c")}},
        {"IBtn_gen", P::Hint, D::None, {K("dlg_proc_but_exec_h"), L(" (Ctrl+G)")}},
        {"IBtn_import", P::Hint, D::None, {K("dlg_proc_but_exec_h"), L(" (Ctrl+I)")}},
        {"IBtn_import", P::Text, D::None, {K("dlg_proc_but_web_c")}},
        {"IBtn_preview", P::Text, D::None, {K("dlg_ren_but_preview_c")}},
        {"tb_gen1", P::Text, D::None, {K("dlg_proc_lbl_gen")}},
        {"tb_gen2", P::Text, D::None, {K("dlg_proc_lbl_tag")}},
        {"tb_gen4", P::Text, D::None, {K("dlg_proc_lbl_txt")}},
        {"dlg_procgen_lbl_tag", P::Text, D::EditLabel, {K("dlg_procgen_lbl_tag")}},
        {"dlg_procgen_hint_format", P::Text, D::EditLabel, {K("dlg_procgen_hint_format")}},
        {"dlg_proctxt_lbl_skip", P::Text, D::None, {K("dlg_proctxt_lbl_skip")}},
        {"dlg_proctxt_hint_format", P::Text, D::EditLabel, {K("dlg_proctxt_hint_format")}},
        {"dlg_proctxt_but_file_h", P::Hint, D::None, {K("dlg_proctxt_but_file_h")}},
        {"dlg_proctag_hint_format01", P::Text, D::EditLabel, {K("dlg_proctag_hint_format01")}},
        {"dlg_proctag_hint_format02", P::Text, D::EditLabel, {K("dlg_proctag_hint_format02")}},
        {"dlg_plist_tbut_sort_h", P::Hint, D::None, {K("dlg_plist_tbut_sort_h")}},
        {"toolbtn_psave", P::Hint, D::None, {K("dlg_plist_tbut_save_h")}},
        {"toolbtn_p2save", P::Hint, D::None, {K("dlg_plist_tbut_savesel_h")}},
        {"dlg_plist_exp_title", P::Text, D::None, {K("dlg_plist_exp_title")}},
        {"dlg_plist_lbl_enc", P::Text, D::EditLabel, {K("dlg_plist_lbl_enc")}},
        {"cb_ebom", P::Text, D::None, {K("dlg_plist_lbl_writebom")}},
        {"cb_ehtm", P::Text, D::None, {K("dlg_plist_lbl_ishtml")}},
        {"cb_erel", P::Text, D::None, {K("dlg_plist_lbl_relpaths")}},
        {"Ibtn_export", P::Text, D::None, {K("dlg_plist_but_exp_c")}},
        {"Ibtn_export", P::Hint, D::None, {K("dlg_plist_but_exp_h")}},
        {"dlg_plist_lbl_templ", P::Text, D::EditLabel, {K("dlg_plist_lbl_templ")}},
        {"cbb_movecopy", P::Items, D::Keep, {K("dlg_ren_mnu_restruct1"), K("dlg_ren_mnu_restruct2")}},
        {"ccb_case",
         P::Items,
         D::Keep,
         {K("dlg_set03_mnu_case01"), K("dlg_set03_mnu_case02"), K("dlg_set03_mnu_case03"), K("dlg_set03_mnu_case04"),
          K("dlg_set03_mnu_case05")}},
        {"cbb_exist", P::Items, D::KeepOrFirst, {K("dlg_procgen_mnu_tag01_c"), K("dlg_procgen_mnu_tag02_c")}},
        {"cbb_theme", P::Items, D::Keep, {K("dlg_set01_mnu_theme01"), K("dlg_set01_mnu_theme02")}},
        {"lbl_vorbis_albumartist", P::Text, D::None, {K("str_field_AlbumArtist"), L(" (Vorbis, APE) = ")}},
        {"lbl_vorbis_remixedby", P::Text, D::None, {K("str_field_REMIXEDBY"), L(" (Vorbis, APE, MP4) = ")}},
        {"fd_search",
         P::CueText,
         D::None,
         {K("dlg_procweb_lbl_search"), L(" "), K("str_field_Album"), L(", "), K("str_field_artist"), L(", ID")}},
        {"grp_item2",
         P::Text,
         D::None,
         {K("str_field_artist"), L("/"), K("str_field_Year"), L("/"), K("str_field_Album")}},
        {"dlg_placehold_ren01", P::Text, D::None, {L("» "), K("dlg_placehold_ren01")}},
        {"dlg_placehold_ren02", P::Text, D::None, {L("» [...] "), K("dlg_placehold_ren02")}},
    };
    return table;
}

// Adds its marks without looking at what the text already holds: under EditLabel "Path" becomes
// "Path:", but "Path:" becomes "Path::". Language texts therefore have to come without the colon,
// dots or padding. An empty text is decorated too, so EditLabel gives a lone ":" and Padded gives
// four blanks.
QString DecorateLangText(const QString &text, TLangDecoration decoration)
{
    static const QString two = QStringLiteral("  ");
    // Names each enumerator and has no default, so a compiler that warns about unhandled enum
    // values points here when TLangDecoration grows. A value without a case would fall through to
    // the plain return below.
    switch (decoration) {
    case D::ModuleTab:
        // toUpper follows Unicode rules and not the user's locale, and it can lengthen a text, as
        // "ß" becomes "SS". "Editor" gives "  EDITOR  ", its 6 letters plus 4 blanks, so a width
        // must be measured on the result and not on the language text.
        return two + text.toUpper() + two;
    case D::Padded:
        return two + text + two;
    case D::Title:
        return text + two;
    case D::EditLabel:
        return text + QLatin1Char(':');
    case D::Section:
        return QLatin1Char(' ') + text;
    case D::Ellipsis:
        return text + QStringLiteral("...");
    // Keep and KeepOrFirst speak of a combo's selection and not of its texts; their difference
    // takes effect in RebuiltComboIndex.
    case D::None:
    case D::Keep:
    case D::KeepOrFirst:
        break;
    }
    return text;
}

// Takes the pieces from left to right. If the store has "Browse" for the key of
// toolbtn_openfolder, the result is "Browse (Ctrl+O)"; for fd_search the literals supply the blank
// and the commas between three looked-up words. A row without pieces yields the decoration of an
// empty text.
QString BindingText(const TLangBinding &binding, const TLanguageStore &store)
{
    QString text;
    for (const TLangPiece &piece : binding.pieces) {
        // The store's answer is used as it comes. Unlike FieldDisplayName, this does not compare
        // it with LangMissingText(), so for a key the language lacks, whatever the store returns
        // in its place ends up in the caption.
        text += piece.literal ? QString::fromUtf8(piece.text) : store.Text(QString::fromLatin1(piece.text));
    }
    // Decorating after the loop treats the joined text as one unit. Done piece by piece, a ":" or
    // the padding would land in the middle of a text with several pieces.
    return DecorateLangText(text, binding.decoration);
}

// Resolves each piece as BindingText does, but neither joins nor decorates. The binding's
// decoration is left for the caller to pass to RebuiltComboIndex, together with the size of this
// list.
QStringList BindingItems(const TLangBinding &binding, const TLanguageStore &store)
{
    QStringList items;
    for (const TLangPiece &piece : binding.pieces) {
        // Appends one entry per piece, even if it is empty or repeats an earlier one. Item
        // positions thus stay the same across languages: index 2 of ccb_case is
        // dlg_set03_mnu_case03 in each of them. Skipping an entry would shift the later ones, and
        // a kept index would then select a different choice.
        items.append(piece.literal ? QString::fromUtf8(piece.text) : store.Text(QString::fromLatin1(piece.text)));
    }
    return items;
}

// The old index has to be read before the combo is cleared, because clearing a QComboBox resets
// its current index to -1, Qt's value for no selection. With 5 items an old index of 3 stays 3; an
// old index of 5 is already out of range.
int RebuiltComboIndex(int oldIndex, int itemCount, TLangDecoration decoration)
{
    // Both bounds matter: the lower one catches a combo that had no selection, the upper one an
    // index from a longer list. With itemCount 0 no index passes.
    if (oldIndex >= 0 && oldIndex < itemCount) {
        return oldIndex;
    }
    // The conditional operator applies to the whole "&&" expression. Old index -1 with 2 items
    // gives 0 for KeepOrFirst and -1 for Keep. The count test leaves an empty combo at -1, since
    // it has no item 0 to select.
    return decoration == D::KeepOrFirst && itemCount > 0 ? 0 : -1;
}

// The name goes into the key unchanged, including its case and any leading underscore: "Album"
// asks for "str_field_Album", and "_tagtype" asks for "str_field__tagtype" with two underscores, a
// key the table uses too.
QString FieldDisplayName(const QString &name, const TLanguageStore &store)
{
    const QString text = store.Text(QStringLiteral("str_field_") + name);
    // LangMissingText() is the marker that stands for an unknown key. It is compared by content,
    // so a translation that happened to equal the marker would count as missing as well.
    return text == LangMissingText() ? name : text;
}

// Does its own lookup because the result of FieldDisplayName no longer tells whether a translation
// was found, and the upper-casing depends on that. A found text keeps its own case, while "Mood"
// without a key becomes "MOOD".
QString FieldSwitchCaption(const QString &fieldName, const TLanguageStore &store)
{
    const QString text = store.Text(QStringLiteral("str_field_") + fieldName);
    return text == LangMissingText() ? fieldName.toUpper() : text;
}

// Expects the finished caption, as FieldSwitchCaption returns it, so that the hint names the field
// the way the switch does; a raw field name would be inserted untranslated. The table binds the
// same key as a tool tip, so a change to that language text shows in both places.
QString FieldSwitchHint(const QString &caption, const TLanguageStore &store)
{
    return LangFormat(store, QStringLiteral("dlg_edit_but_allfld_h"), {caption});
}

// Derives the key from the menu item's object name, which makes that name part of the contract:
// renaming an item changes the text it asks for.
QString SortItemCaption(const QString &itemName, const TLanguageStore &store)
{
    QString rest = itemName;
    // remove() edits the string in place, hence the copy of the const argument. It is
    // case-sensitive and takes out each occurrence, not just a leading one. A name without
    // "m_sortf" stays whole, so "artist" would ask for "str_fieldartist".
    rest.remove(QStringLiteral("m_sortf"));
    // The prefix has no trailing underscore here, unlike in FieldDisplayName, because the rest
    // still begins with one: "m_sortf_artist" leaves "_artist" and so reads "str_field_artist".
    // There is no fallback to the name; the store's answer is returned even if the key is unknown.
    return store.Text(QStringLiteral("str_field") + rest);
}

// Draws on three sources: the caller's list for modes 1 to 4, the caller's two strings for mode 5,
// and the store for the rest. The list must be ordered by mode, with the caption of mode 1 first.
// The digits in the keys are a numbering of their own: mode 6 reads mnu_coversz_1 and mode 7 reads
// mnu_coversz_3, texts the table also gives to controls.
QString CoverSizeCaption(int coverMode, const QStringList &fixedSizeCaptions, const QString &customWidth,
                         const QString &customHeight, const TLanguageStore &store)
{
    switch (coverMode) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Modes count from 1 and the list from 0, so mode 3 reads entry 2. With a list of three
        // captions mode 4 gives an empty string instead of reading past the end. The case labels
        // already rule out a negative index.
        return coverMode - 1 < fixedSizeCaptions.size() ? fixedSizeCaptions[coverMode - 1] : QString();
    case 5:
        // Width and height are joined as passed, without a check that they are numbers: "500" and
        // "400" give "500x400", and two empty strings give "x".
        return customWidth + QLatin1Char('x') + customHeight;
    case 6:
        return store.Text(QStringLiteral("mnu_coversz_1"));
    case 7:
        return store.Text(QStringLiteral("mnu_coversz_3"));
    // Mode 0 arrives here along with values outside 1 to 7, negative ones included, so an unknown
    // mode is captioned like "none".
    default:
        return store.Text(QStringLiteral("mnu_coversz_0"));
    }
}

// The key does not depend on the count: 0, 1 and 500 files all go through the same language text,
// with the number handed to LangFormat as its one argument.
QString FileCountText(qsizetype count, const TLanguageStore &store)
{
    return LangFormat(store, QStringLiteral("str_filescount"), {count});
}

// The result owns its strings and URLs and keeps no tie to the store, so it may be held for as
// long as needed. It does not follow a language switch; call again to refresh it.
TTranslationFacts TranslationFacts(const TLanguageStore &store)
{
    // Info() is asked once and kept in a local, so the fields below describe the same translation.
    const TLanguageInfo info = store.Info();
    TTranslationFacts facts;
    // For a current translation the member keeps its default, an empty string, and the key is not
    // looked up.
    if (info.Outdated()) {
        facts.outdated = store.Text(QStringLiteral("dlg_set01_lbl_outdated"));
    }
    // The brackets are added regardless of the content: "Deutsch" gives "[ Deutsch ]", and an
    // empty name leaves the brackets with two blanks between them.
    facts.local = QStringLiteral("[ ") + info.Local + QStringLiteral(" ]");
    facts.authorName = info.AuthorName;
    facts.authorMail = info.AuthorMail;
    facts.authorWww = info.AuthorWww;
    facts.info = info.Info;
    // Both links are built from the raw strings, which stay in authorMail and authorWww even when
    // a link is refused. Code that opens something has to use mailLink and webLink and treat the
    // raw strings as display text, or the checks below are bypassed.
    facts.mailLink = TranslatorMailLink(info.AuthorMail);
    facts.webLink = TranslatorWebLink(info.AuthorWww);
    return facts;
}

// Accepts a single ASCII address or gives an empty QUrl. The domain is one or more labels parted
// by dots, each beginning and ending with a letter or digit and with hyphens allowed inside. A
// domain without a dot passes, while two dots in a row, a label starting with "-", a display name
// in front or a non-ASCII letter is refused. The pattern is compiled once and reused.
QUrl TranslatorMailLink(const QString &address)
{
    // local@domain, without anything a mailto URL would read as more
    // fields ("?", "&", "#", "%") or as a second address.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9.!$'*+=^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // Forgives white space around the address, such as a stray blank from the language file. It
    // also removes a final line feed, which "$" in the pattern would otherwise tolerate.
    const QString a = address.trimmed();
    // The length test comes first, so an overlong text does not reach the pattern at all. 254
    // characters after trimming still pass, 255 do not. An empty string fails the pattern, which
    // needs at least one character on each side of the "@".
    if (a.size() > 254 || !plain.match(a).hasMatch()) {
        // The default QUrl is empty, so callers can test isEmpty() to decide whether to offer a
        // link.
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // A mailto URL has no host, so the whole address goes into the path. The pattern admits no
    // "?", "&", "#" or "%", so the path cannot run over into the query set below.
    url.setPath(a);
    QUrlQuery query;
    // QUrlQuery and QUrl take care of encoding the blank in the subject. Since the address cannot
    // contribute fields, this is the one field the link carries.
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Melodex Translations"));
    url.setQuery(query);
    return url;
}

// Needs a complete address with its scheme. One that starts directly with the host name parses as
// a relative URL without a scheme and gives an empty QUrl, as no "http" is put in front.
QUrl TranslatorWebLink(const QString &address)
{
    // StrictMode makes malformed input invalid, where QUrl's default TolerantMode would try to
    // repair it and so could yield a link that differs from the text shown.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Lower case lets "HTTPS" pass the comparison below as well.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    // Returned as parsed: port, path and query are not examined, so the check covers the kind of
    // address and not where it leads.
    return url;
}
