/*
 * Keeps a recent-files list, saves it to and loads it from an INI section, and mirrors it as
 * actions in a menu. TINIMenuStorage reads and writes "MRU_Count" and the numbered keys, while
 * TMRU holds the list, newest first, trimmed to MaxItems. Every change made through SetMaxItems,
 * SetParentMenu, Load, Add or Clear ends in RebuildMenu, which deletes the old actions and inserts
 * new ones above the anchor action. Save only writes to storage and leaves the menu as it is.
 */
#include "platform/widgets/MRU.h"

#include "platform/rtl/IniFiles.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

QStringList TINIMenuStorage::Load(int maxItems) const
{
    QStringList items;
    if (fileName_.isEmpty())
        return items;
    const TIniFile ini(fileName_);
    // The stored count is capped by maxItems, and a count of zero or less reads nothing: a count
    // of 20 with maxItems 15 reads MRU0 to MRU14.
    const int count = std::min(ini.ReadInteger(section_, QStringLiteral("MRU_Count"), 0), maxItems);
    for (int i = 0; i < count; ++i) {
        const QString path = ini.ReadString(section_, QStringLiteral("MRU%1").arg(i), QString());
        // Empty entries are skipped, so the list can be shorter than the count and the entries
        // after a gap move up.
        if (!path.isEmpty())
            items << path;
    }
    return items;
}

void TINIMenuStorage::Save(const QStringList& items) const
{
    if (fileName_.isEmpty())
        return;
    TIniFile ini(fileName_);
    // One write of the whole list, so a failure never leaves half of it.
    ini.BeginUpdate();
    // Load reads only as many keys as this count gives, so any higher-numbered keys in the section
    // are ignored.
    ini.WriteInteger(section_, QStringLiteral("MRU_Count"), static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i)
        ini.WriteString(section_, QStringLiteral("MRU%1").arg(i), items.at(i));
    ini.EndUpdate();
}

void TMRU::SetMaxItems(int maxItems)
{
    maxItems_ = std::max(0, maxItems);
    Trim();
    RebuildMenu();
}

void TMRU::SetParentMenu(QMenu* menu)
{
    // An action already destroyed with its menu leaves a null QPointer, and deleting null does
    // nothing.
    for (const QPointer<QAction>& action : actions_)
        delete action.data();
    actions_.clear();
    menu_ = menu;
    // An empty menu gives a null anchor, and insertAction with a null anchor appends, so the items
    // then go at the end.
    anchor_ = menu && !menu->actions().isEmpty() ? menu->actions().constFirst() : nullptr;
    RebuildMenu();
}

void TMRU::Load()
{
    items_ = storage_ ? storage_->Load(maxItems_) : QStringList();
    Trim();
    RebuildMenu();
}

void TMRU::Save() const
{
    if (storage_)
        storage_->Save(items_);
}

void TMRU::Add(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // The loop runs backwards so that removeAt never shifts an entry that has not been checked
    // yet. Every case-insensitive match is removed: with [a.txt, B.TXT], Add("b.txt") gives
    // [b.txt, a.txt].
    for (int i = items_.size() - 1; i >= 0; --i) {
        if (items_.at(i).compare(fileName, Qt::CaseInsensitive) == 0)
            items_.removeAt(i);
    }
    items_.prepend(fileName);
    Trim();
    RebuildMenu();
}

void TMRU::Clear()
{
    items_.clear();
    RebuildMenu();
}

QString TMRU::ItemCaption(int index, const QString& fileName)
{
    QString key;
    // Indexes 0 to 9 give "&0" to "&9" and 10 to 35 give "&A" to "&Z", so index 12 gives "&C
    // path". From 36 on the key is empty and the caption starts with the two spaces.
    if (index < 10)
        key = QStringLiteral("&") + QChar(u'0' + index);
    else if (index < 36)
        key = QStringLiteral("&") + QChar(u'A' + (index - 10));
    return key + QStringLiteral("  ") + fileName;
}

void TMRU::Trim()
{
    // A maxItems of 0 empties the list.
    while (items_.size() > maxItems_)
        items_.removeLast();
}

void TMRU::RebuildMenu()
{
    for (const QPointer<QAction>& action : actions_)
        delete action.data();
    actions_.clear();
    if (!menu_)
        return;
    for (int i = 0; i < items_.size(); ++i) {
        // The path is captured by value, so the slot still has it after items_ changes.
        const QString path = items_.at(i);
        auto* action = new QAction(ItemCaption(i, path), menu_);
        menu_->insertAction(anchor_, action);
        // Queued: the handler may open a project and rebuild this very menu.
        connect(
            action, &QAction::triggered, this,
            [this, path] {
                emit OnMRUItemClick(this, path);
                // Add rebuilds the menu, which deletes the action that fired.
                Add(path);
            },
            Qt::QueuedConnection);
        actions_.emplace_back(action);
    }
}
