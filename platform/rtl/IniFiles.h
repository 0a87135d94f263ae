#pragma once

// The class library's INI-file class: sections of "key=value" lines, read and
// written through the file itself. Every write goes to the file at once, as
// the system's profile functions do (or at EndUpdate, for a batch of writes);
// comments and foreign lines stay. A file is replaced only when the whole new
// text reached the disk.

#include "platform/rtl/SysUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

class TIniFile
{
public:
    // Reads the file when it exists; a missing file, a pipe or a device is an
    // empty one. A file that exists but cannot be read (too large, no
    // permission) reads as empty and is never written over.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    // Section and key names are matched without regard to letter case.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // A value that is not a number gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;

    // Raise EIniFileException when the file cannot be written.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    // '.' as the decimal separator, 15 significant digits.
    void WriteFloat(const QString& section, const QString& ident, double value);
    void WriteBool(const QString& section, const QString& ident, bool value);

    // Section names in file order, every header as written.
    void ReadSections(QStringList& sections) const;
    // Key names of a section in file order.
    void ReadSection(const QString& section, QStringList& idents) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Writes the file (the writes above already did, unless inside a batch).
    void UpdateFile();
    // Between these, writes change only the memory copy; EndUpdate writes the
    // file once (and may raise EIniFileException).
    void BeginUpdate();
    void EndUpdate();

    static QString FloatToText(double value);

private:
    struct Line
    {
        QString Key; // empty: Raw is a comment or foreign line kept as it was
        QString Value;
        QString Raw;
    };
    struct Section
    {
        QString Name;
        std::vector<Line> Lines;
    };

    void Load();
    void Changed();
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    static const Line* FindKey(const Section& s, const QString& ident);

    QString m_fileName;
    std::vector<Line> m_preamble; // lines before the first section
    std::vector<Section> m_sections;
    QString m_loadError;
    int m_updateDepth = 0;
    bool m_pending = false;
};
