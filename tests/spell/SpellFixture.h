#pragma once

#include "platform/spell/SpellChecker.h"
// Its PrintTo shows QString values as text; every file of the binary must see it,
// or the linker may keep a printer instantiated without it.
#include "support/EngineSiteTest.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

// A site configuration folder in which users keep their spelling files.
class SpellTest : public ::testing::Test {
protected:
    TSpellSettings SettingsFor(const QString& AUser) const {
        TSpellSettings settings;
        settings.ConfigFile = Folder.file(QStringLiteral("spell.cfg"));
        settings.ConfigID = AUser;
        settings.DictionaryFolder = Folder.path();
        settings.LearningFile = Folder.file(SafeFileNamePart(AUser) + QStringLiteral("_sp.adl"));
        return settings;
    }

    std::unique_ptr<TSpellChecker> CheckerFor(const QString& AUser) const {
        auto checker = std::make_unique<TSpellChecker>();
        checker->Configure(SettingsFor(AUser));
        EXPECT_TRUE(checker->Available()) << checker->UnavailableReason().toStdString();
        return checker;
    }

    QString Read(const QString& AName) const {
        QFile file(Folder.file(AName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TestDir Folder;
};
