#pragma once

// What the first activation of the main window opens, from the command line
// and the settings. A pure decision: the window acts on it.

#include <QString>
#include <QStringList>

struct TStartAction {
    enum class Kind {
        Nothing,    // no argument and no remembered folder to open
        ScanFolder, // walk and scan WorkPath from an emptied list
        ListFile,   // list File alone as an unread entry, without a walk or scan
        EmptyList   // an argument that is neither a folder nor a supported file
    };
    Kind kind = Kind::Nothing;
    QString workPath;          // the folder the list stands for, ending in "/" (empty for Nothing)
    QString file;              // ListFile: the file's full name
    bool fromSettings = false; // ScanFolder of the remembered folder (no argument given)
    // An argument whose name is not UTF-8 (bytes kept as nativename.h keeps
    // them; Nothing is done): Qt would open another file, or none, through
    // the name's decoded spelling.
    QString refused;
};

// Args are the program's arguments without the program name. At most two are
// looked at: a folder or a file to open, or "--folder" (in any case) followed
// by a folder or by a file whose folder is meant. Relative names are resolved
// against WorkingDir (the folder the program was started in). Without an
// argument the remembered folder StartFolder is scanned when
// LastFolderAutoopen is set. Args hold names as DecodeNativeName gives them.
TStartAction StartActionFromArgs(const QStringList &args, const QString &workingDir, bool lastFolderAutoopen,
                                 const QString &startFolder);
