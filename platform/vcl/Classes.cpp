/*
 * Builds the TStrings editing operations and two name lookups on Qt's object model. Every edit
 * reads the whole list through ToStringList, changes a copy and writes it back through Assign, so
 * a subclass only supplies those two methods. Subclasses report changes through NotifyChanged.
 * While BeginUpdate calls are outstanding, NotifyChanged only records that a change happened, and
 * the outermost EndUpdate emits Changed once. FindComponent searches the child tree and
 * IndexOfPropertyNoCase searches meta-properties, both comparing names without regard to case.
 */
#include "platform/vcl/Classes.h"

#include <QMetaProperty>
#include <QRegularExpression>

QString TStrings::Strings(int index) const
{
    const QStringList lines = ToStringList();
    // An index out of range gives an empty string rather than an error.
    return index >= 0 && index < lines.size() ? lines.at(index) : QString();
}

void TStrings::SetStrings(int index, const QString& value)
{
    QStringList lines = ToStringList();
    // An index out of range is ignored and nothing is assigned.
    if (index < 0 || index >= lines.size())
        return;
    lines[index] = value;
    Assign(lines);
}

void TStrings::Add(const QString& line)
{
    QStringList lines = ToStringList();
    lines.append(line);
    Assign(lines);
}

void TStrings::Insert(int index, const QString& line)
{
    QStringList lines = ToStringList();
    // The index is clamped, so -5 inserts at the front and 99 appends to a three-line list.
    lines.insert(qBound(0, index, static_cast<int>(lines.size())), line);
    Assign(lines);
}

void TStrings::Delete(int index)
{
    QStringList lines = ToStringList();
    if (index < 0 || index >= lines.size())
        return;
    lines.removeAt(index);
    Assign(lines);
}

int TStrings::IndexOf(const QString& line) const
{
    const QStringList lines = ToStringList();
    for (int i = 0; i < lines.size(); ++i) {
        // The first matching line wins.
        if (lines.at(i).compare(line, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStrings::Text() const
{
    QString text;
    for (const QString& line : ToStringList())
        text += line + QStringLiteral("\r\n");
    return text;
}

void TStrings::SetText(const QString& text)
{
    // The alternation tries \r\n before \n and \r, so a CR LF pair splits once instead of leaving
    // an empty line between its two characters.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Assign(lines);
}

void TStrings::EndUpdate()
{
    // A surplus EndUpdate at count 0 does nothing. Changes made under nested updates notify only
    // when the outermost update ends, and only if one happened.
    if (updateCount_ > 0 && --updateCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        emit Changed();
    }
}

void TStrings::NotifyChanged()
{
    if (updateCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    emit Changed();
}

void TStringList::Assign(const QStringList& lines)
{
    // Assigning a list equal to the current one emits nothing.
    if (lines == lines_)
        return;
    lines_ = lines;
    NotifyChanged();
}

QObject* FindComponent(const QObject* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    // Breadth first: a direct child wins over a deeper namesake.
    QList<const QObject*> level{owner};
    while (!level.isEmpty()) {
        QList<const QObject*> next;
        for (const QObject* parent : level) {
            for (QObject* child : parent->children()) {
                if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                    return child;
                // Each child is queued for the next level, so grandchildren are searched only
                // after every direct child.
                next.append(child);
            }
        }
        level = next;
    }
    return nullptr;
}

int IndexOfPropertyNoCase(const QObject* object, const QString& name)
{
    if (!object)
        return -1;
    const QMetaObject* meta = object->metaObject();
    const QByteArray exact = name.toLatin1();
    // The exact, case-sensitive lookup uses the name's Latin-1 bytes.
    const int found = meta->indexOfProperty(exact.constData());
    if (found >= 0)
        return found;
    // Most derived class first: our published "Font" wins over Qt's "font".
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
