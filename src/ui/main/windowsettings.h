#pragma once

// The settings the window itself reads at start and writes at the end. The
// full settings file (every module's options, secrets, folders) stands
// behind TWindowSettingsStore, so the window does not care where they live.

#include <QRect>
#include <QString>

struct TWindowSettings {
    int ActiveModule = 2; // 1 renamer, 2 editor, 3 generator, 4 list maker, 5 online
    QRect MainBounds{50, 50, 920, 620};
    bool StartMaximized = false;
    bool ShowTransformation = true;
    bool ShowFilters = false;
    bool Recurse = true;
    bool LastFolderAutoopen = false;
    QString StartFolder;
    QString LanguageName = QStringLiteral("English");
    int NoSound = 0;
    int SplitRight = 356; // the module side's width
};

class TWindowSettingsStore {
public:
    virtual ~TWindowSettingsStore() = default;
    // Fills Settings from the store; what the store lacks keeps its default.
    virtual void Read(TWindowSettings &settings) = 0;
    // False when the store is read-only or cannot be written.
    virtual bool Write(const TWindowSettings &settings) = 0;
};

// An INI file; keys the window does not know are kept as they are.
class TIniWindowSettingsStore : public TWindowSettingsStore {
public:
    explicit TIniWindowSettingsStore(QString fileName) : fileName_(std::move(fileName)) {}
    void Read(TWindowSettings &settings) override;
    bool Write(const TWindowSettings &settings) override;
    const QString &FileName() const { return fileName_; }

private:
    QString fileName_;
};

// The settings file of the user: $XDG_CONFIG_HOME/Melodex/Melodex.ini.
QString DefaultSettingsFile();
