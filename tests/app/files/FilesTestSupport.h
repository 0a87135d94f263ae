#pragma once

#include "app/KNE_MainFormUnit.h"
#include "support/ConfigDir.h"
#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(QStringLiteral(" | ")).toStdString() << "]";
}

namespace files_test {

inline QString ConfigFolder()
{
    std::string dir;
    bool portable = false;
    ResolveConfigDir("", dir, true, "Kinemo", "Quillworks/Kinemo", portable);
    return QString::fromStdString(dir);
}

inline QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(bytes);
}

// The section names and the key lines ("name=value") of an INI file, in file order.
struct IniText
{
    QStringList sections;
    QStringList keys;
    QStringList lines;
    QString Value(const QString& key) const
    {
        for (const QString& line : lines)
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        return QStringLiteral("<missing>");
    }
};

inline IniText ReadIni(const QString& file)
{
    IniText ini;
    for (const QByteArray& raw : ReadAll(file).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            ini.sections << line.mid(1, line.size() - 2);
        else if (line.contains(QLatin1Char('='))) {
            ini.keys << line.left(line.indexOf(QLatin1Char('=')));
            ini.lines << line;
        }
    }
    return ini;
}

// The real main window, started with a private template folder and fresh settings.
class MainWindowFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        config = ConfigFolder();
        QFile::remove(config + QStringLiteral("Kinemo.ini"));
        QFile::remove(config + QStringLiteral("KinemoMRU.ini"));
        folder = QString::fromStdString(kinemo::test::MakeTempFolder("files")) + QLatin1Char('/');
        templates = folder + QStringLiteral("templates/");
        QDir().mkpath(templates);
        Start();
    }

    void Start()
    {
        form = std::make_unique<TKNE_MainForm>();
        form->commandLine = {QStringLiteral("-none")};
        form->templatesDir = templates;
        form->projectsDir = folder;
        form->show();
        ASSERT_TRUE(form->started);
    }

    // Saves the card-stock values as a template with this many cards across, and lists it.
    void MakeTemplate(const QString& name, int across)
    {
        form->BMSpinEditCountH->SetValue(across);
        form->SaveCardStockTemplate(templates + name + QStringLiteral(".ini"));
        form->RefreshTemplateList();
    }

    void Choose(const QString& name)
    {
        form->ComboBoxCardStockTemplate->UserSelect(form->ComboBoxCardStockTemplate->Items()->IndexOf(name));
    }

    QString config;
    QString folder;
    QString templates;
    std::unique_ptr<TKNE_MainForm> form;
};

// ... with every prompt answered by the test's script.
class FilesFixture : public MainWindowFiles
{
protected:
    void TearDown() override { form.reset(); }

    // Damaged files may or may not bring a message: tests of them read the prompts afterwards.
    bool strictPrompts = true;
    TDialogScript script{[this](const QString& failure) {
        if (strictPrompts)
            ADD_FAILURE() << failure.toStdString();
    }};
};

} // namespace files_test
