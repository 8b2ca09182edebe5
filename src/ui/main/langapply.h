#pragma once

// Puts the language texts on a window's controls by the binder table: each
// binding's target is found among the window's children by object name. A
// target that does not exist (yet) is skipped, so the table can name
// controls of every module before they are all built.

#include <vector>

class QObject;
class TLanguageStore;
struct TLangBinding;

// Applies every binding of Table found under Root; returns how many were
// applied.
int ApplyLanguage(QObject *root, const std::vector<TLangBinding> &table, const TLanguageStore &store);
