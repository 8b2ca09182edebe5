/*
 * Checks where the program looks for its folders and how a new settings folder gets its first
 * files. The tests build real temporary folders and pass a program folder to LocateAppFolders,
 * which only works out paths. Where the first start matters, the result then goes to
 * SeedSettingsFolders, which does the copying, and the files on disk are compared. The
 * configuration folder comes from environment variables, so tests that depend on it redirect them
 * first and put them back at the end.
 */
#include "ui/main/core/appfolders.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The name is kept as a plain pointer, so it has to outlive the object, as a string literal
    // does. With unset true the value is ignored and the variable is removed.
    ScopedEnv(const char *name, const QByteArray &value, bool unset = false) : name_(name)
    {
        // qgetenv returns an empty array both for a missing variable and for an empty one, so
        // whether it existed is remembered separately.
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (unset) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv()
    {
        // A variable that was missing before is removed again rather than left empty.
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char *name_;
    QByteArray old_;
    bool had_ = false;
};

// A program folder with its data: a settings file and a scripts folder to seed from.
void MakeProgram(const QString &dir, const QByteArray &ini)
{
    // mkpath creates the parents too, so this one call also makes the scripts folder.
    QDir(dir).mkpath("scripts/sub");
    QDir(dir).mkpath("lang");
    WriteAll(dir + "/Aurelo.ini", ini);
    WriteAll(dir + "/scripts/a.mxt", "script");
    WriteAll(dir + "/scripts/sub/b.mxe", "template");
    // Read-only as installed files are: the copies must still be writable.
    QFile::setPermissions(dir + "/Aurelo.ini", QFileDevice::ReadOwner | QFileDevice::ReadOther);
}

} // namespace

TEST(AppFolders, InstalledCopyIsSeededFromTheProgram)
{
    TempDir config;
    TempDir program;
    // Declared after the temporary folders, so it is destroyed first and the variable never points
    // at a folder that is already gone.
    ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MakeProgram(program.path(), "[Settings]\nLastModule=4\n");

    const TAppFolders f = LocateAppFolders(program.path());
    EXPECT_FALSE(f.Portable);
    EXPECT_EQ(f.ProgramDir, program.path() + "/");
    EXPECT_EQ(f.LangDir, program.path() + "/lang/");
    EXPECT_EQ(f.SettingsDir, config.path() + "/Melodex/");
    EXPECT_EQ(f.ScriptsDir, config.path() + "/Melodex/scripts/");
    EXPECT_EQ(f.SettingsFile, config.path() + "/Melodex/Aurelo.ini");
    EXPECT_EQ(f.SeedDir, f.ProgramDir);

    SeedSettingsFolders(f);
    EXPECT_EQ(ReadAll(f.SettingsFile), QByteArray("[Settings]\nLastModule=4\n"));
    // QFile::copy carries permissions over, so a plain copy of the read-only source would fail
    // here.
    EXPECT_TRUE(QFileInfo(f.SettingsFile).permission(QFileDevice::WriteOwner));
    EXPECT_EQ(ReadAll(f.ScriptsDir + "a.mxt"), QByteArray("script"));
    EXPECT_EQ(ReadAll(f.ScriptsDir + "sub/b.mxe"), QByteArray("template"));

    // An existing folder is never seeded again, even without a settings file;
    // a missing scripts folder is seeded on its own.
    QFile::remove(f.SettingsFile);
    QDir(f.ScriptsDir).removeRecursively();
    SeedSettingsFolders(f);
    EXPECT_FALSE(QFileInfo::exists(f.SettingsFile));
    EXPECT_TRUE(QFileInfo::exists(f.ScriptsDir + "a.mxt"));
}

TEST(AppFolders, OldUserFolderIsTheSeedWhenItExists)
{
    TempDir config;
    TempDir program;
    ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MakeProgram(program.path(), "[Settings]\nLastModule=4\n");
    QDir(config.path()).mkpath("Melodex_old");
    // The value 5 differs from the program's 4, so the seeded file shows which of the two sources
    // was used.
    WriteAll(config.path() + "/Melodex_old/Aurelo.ini", "[Settings]\nLastModule=5\n");

    const TAppFolders f = LocateAppFolders(program.path());
    EXPECT_EQ(f.SeedDir, config.path() + "/Melodex_old/");
    SeedSettingsFolders(f);
    EXPECT_EQ(ReadAll(f.SettingsFile), QByteArray("[Settings]\nLastModule=5\n"));
    // The old folder has no scripts: none are taken from the program either.
    EXPECT_FALSE(QFileInfo::exists(f.ScriptsDir));
}

TEST(AppFolders, PortableCopyKeepsItsSettingsBesideIt)
{
    TempDir config;
    TempDir program;
    ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MakeProgram(program.path(), "[Settings]\n");
    // The file is empty: its presence beside the program is enough to make the copy portable.
    WriteAll(program.path() + "/portable", "");

    const TAppFolders f = LocateAppFolders(program.path());
    EXPECT_TRUE(f.Portable);
    EXPECT_EQ(f.SettingsDir, program.path() + "/");
    EXPECT_EQ(f.ScriptsDir, program.path() + "/scripts/");
    EXPECT_EQ(f.SettingsFile, program.path() + "/Aurelo.ini");
    SeedSettingsFolders(f);
    // Settings and program share one folder here, so seeding must leave nothing under the
    // configuration folder.
    EXPECT_FALSE(QFileInfo::exists(config.path() + "/Melodex"));
}

TEST(AppFolders, ConfigHomeFallsBackToDotConfig)
{
    TempDir home;
    TempDir program;
    ScopedEnv h("HOME", QFile::encodeName(home.path()));
    // The first round sets a relative path, which the XDG rules say to ignore. The second value is
    // empty, which makes ScopedEnv remove the variable. Both must end in .config under HOME.
    for (const QByteArray &value : {QByteArray("relative/config"), QByteArray()}) {
        ScopedEnv env("XDG_CONFIG_HOME", value, value.isEmpty());
        const TAppFolders f = LocateAppFolders(program.path());
        EXPECT_EQ(f.SettingsDir, QDir::homePath() + "/.config/Melodex/");
    }
}

TEST(AppFolders, InstalledDataFolder)
{
    TempDir prefix;
    QDir(prefix.path()).mkpath("bin");
    // The bin folder has no lang folder of its own, so the data has to be found through its
    // sibling share/melodex.
    QDir(prefix.path()).mkpath("share/melodex/lang");
    const TAppFolders f = LocateAppFolders(prefix.path() + "/bin");
    EXPECT_EQ(f.DataDir, prefix.path() + "/share/melodex/");
    EXPECT_EQ(f.LangDir, prefix.path() + "/share/melodex/lang/");
}
