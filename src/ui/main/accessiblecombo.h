#pragma once

// Drop-downs as a screen reader should hear them. Qt on Linux names a combo
// box by its current value and ignores its accessible name, so "Genre" or
// "Language" was heard as "Rock" or "English". This interface names it by
// its accessible name (else its label) and gives the current value as its
// value; the list drops down through the usual action.

// Installs the interface for every QComboBox of the program (once).
void InstallAccessibleComboBoxes();
