/*
 * Keeps an INI file as the lines it had: lines before the first section, then each section's
 * lines. Each line is either a key and value or raw text kept verbatim, so comments and blank
 * lines survive a rewrite. Section and key names compare without letter case, and lookups take the
 * first match. Every change rewrites the whole file unless it falls between BeginUpdate and
 * EndUpdate, which gather the changes into one write.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/os/FileIo.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Strips one pair of matching quotes: 'abc' gives abc, while "abc' stays as it is. Key lines are
// rebuilt as Key=Value on writing, so removed quotes are not restored.
QString Unquote(const QString& v)
{
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName)
{
    Load();
}

void TIniFile::Load()
{
    std::string bytes, error;
    bool missing = false;
    if (!os::ReadRegularFile(QFile::encodeName(m_fileName).toStdString(), bytes, error, os::kMaxReadFileBytes,
                             &missing)) {
        // A file that could not be read (too large, no permission) must not be
        // replaced by what little is known of it; a pipe or a device holds nothing.
        if (!missing && QFileInfo(m_fileName).isFile())
            m_loadError = QString::fromStdString(error);
        return;
    }
    QString text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Lines are split on \n and a trailing \r is removed, so a file with CR LF line ends is
    // rewritten with \n alone; a byte order mark dropped above is not written back either.
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Text ending in a line end splits into one empty last element: "a=1\n" gives "a=1" and
        // "". Skipping it keeps each save from adding a blank line.
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the final line end
        const QString t = raw.trimmed();
        // The name runs to the last ']' and is trimmed; anything after that bracket is dropped. A
        // repeated section becomes a second entry, which lookups reach only once the first is
        // erased.
        if (t.startsWith('[') && t.indexOf(']') > 0) {
            m_sections.push_back(Section{t.mid(1, t.lastIndexOf(']') - 1).trimmed(), {}});
            continue;
        }
        Line line;
        const int eq = t.indexOf('=');
        // A key needs at least one character before '=', and a line starting with ';' stays raw
        // even with an '=' in it.
        if (eq > 0 && !t.startsWith(';')) {
            line.Key = t.left(eq).trimmed();
            line.Value = Unquote(t.mid(eq + 1).trimmed());
        } else {
            line.Raw = raw;
        }
        (m_sections.empty() ? m_preamble : m_sections.back().Lines).push_back(line);
    }
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (SameName(s.Name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& name)
{
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::Line* TIniFile::FindKey(const Section& s, const QString& ident)
{
    for (const Line& l : s.Lines)
        if (!l.Key.isEmpty() && SameName(l.Key, ident))
            return &l;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const Section* s = FindSection(section);
    const Line* l = s ? FindKey(*s, ident) : nullptr;
    return l ? l->Value : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString text = ReadString(section, ident, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    int value = 0;
    // Hex is read after 0x or $: "0x10" and "$10" both give 16; text that does not parse gives the
    // default.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith('$'))
        value = text.mid(1).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    const QString text = ReadString(section, ident, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const double value = text.toDouble(&ok); // always '.', whatever the locale
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Any non-zero integer is true; text such as true is no integer and gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    Section* s = FindSection(section);
    if (!s) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    Line* found = const_cast<Line*>(FindKey(*s, ident));
    if (found) {
        found->Value = value;
    } else {
        // After the section's last key, before trailing blank lines.
        auto pos = s->Lines.end();
        // Raw lines that are not blank stop the scan, so with the lines a=1, ;note and a blank
        // one, the key goes after ;note.
        while (pos != s->Lines.begin() && (pos - 1)->Key.isEmpty() && (pos - 1)->Raw.trimmed().isEmpty())
            --pos;
        s->Lines.insert(pos, Line{ident, value, QString()});
    }
    // The change is kept in memory even if the write below throws.
    Changed();
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

QString TIniFile::FloatToText(double value)
{
    return QString::number(value, 'g', 15);
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToText(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSections(QStringList& sections) const
{
    sections.clear();
    for (const Section& s : m_sections)
        sections.append(s.Name);
}

void TIniFile::ReadSection(const QString& section, QStringList& idents) const
{
    idents.clear();
    if (const Section* s = FindSection(section))
        for (const Line& l : s->Lines)
            if (!l.Key.isEmpty())
                idents.append(l.Key);
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const Section* s = FindSection(section);
    return s && FindKey(*s, ident);
}

void TIniFile::EraseSection(const QString& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (SameName(it->Name, section)) {
            m_sections.erase(it);
            Changed();
            return;
        }
    }
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
        if (!it->Key.isEmpty() && SameName(it->Key, ident)) {
            s->Lines.erase(it);
            Changed();
            return;
        }
    }
}

void TIniFile::BeginUpdate()
{
    ++m_updateDepth;
}

void TIniFile::EndUpdate()
{
    // An unbalanced EndUpdate is ignored, and the file is written only if something changed during
    // the update.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_pending)
        UpdateFile();
}

void TIniFile::Changed()
{
    if (m_updateDepth > 0)
        m_pending = true;
    else
        UpdateFile();
}

void TIniFile::UpdateFile()
{
    // Pending is cleared before any failure, so a write that throws is not retried by a later
    // EndUpdate.
    m_pending = false;
    const auto fail = [this](const QString& reason) {
        throw EIniFileException(("Unable to write to " + m_fileName + ". " + reason).toStdString());
    };
    // A file that exists but could not be loaded is never overwritten with the partial picture
    // held here.
    if (!m_loadError.isEmpty())
        fail(m_loadError);
    QString out;
    // Raw lines go back verbatim; key lines are rebuilt, so spaces around '=' are not kept. Every
    // line ends with \n.
    auto put = [&out](const Line& l) { out += (l.Key.isEmpty() ? l.Raw : l.Key + '=' + l.Value) + '\n'; };
    for (const Line& l : m_preamble)
        put(l);
    for (const Section& s : m_sections) {
        out += '[' + s.Name + "]\n";
        for (const Line& l : s.Lines)
            put(l);
    }
    // Whole file or nothing: a failed write leaves the old file as it was.
    std::string error;
    if (!os::WriteFileAtomically(QFile::encodeName(m_fileName).toStdString(), out.toUtf8().toStdString(),
                                 error))
        fail(QString::fromStdString(error));
}
