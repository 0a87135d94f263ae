#pragma once

// The recent-files component: a short list of full paths, newest first, shown
// as numbered items at the top of a menu and kept in an INI file section.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

// Keeps a recent-files list in one section of an INI file: "MRU_Count" and
// the keys "MRU0", "MRU1", ...; the file is written through the class
// library's INI-file class, so other keys and sections stay as they are.
class TINIMenuStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
public:
    explicit TINIMenuStorage(QObject* parent = nullptr) : QObject(parent) {}

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    QString Section() const { return section_; }
    void SetSection(const QString& section) { section_ = section; }

    // At most maxItems non-empty entries; a missing file or count gives none.
    QStringList Load(int maxItems) const;
    // Raises EIniFileException when the file cannot be written.
    void Save(const QStringList& items) const;

private:
    QString fileName_;
    QString section_ = QStringLiteral("MRU");
};

class TMRU : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int MaxItems READ MaxItems WRITE SetMaxItems)
public:
    explicit TMRU(QObject* parent = nullptr) : QObject(parent) {}

    int MaxItems() const { return maxItems_; }
    void SetMaxItems(int maxItems);
    TINIMenuStorage* Storage() const { return storage_; }
    void SetStorage(TINIMenuStorage* storage) { storage_ = storage; }
    // The items go above the first action the menu holds now (its separator).
    void SetParentMenu(QMenu* menu);

    const QStringList& Items() const { return items_; }
    void Load();
    void Save() const;
    // Puts the path at the top; an entry that differs only in letter case is the same entry.
    void Add(const QString& fileName);
    void Clear();

    // "&0  path" .. "&9  path", "&A  path" .. "&Z  path"; later entries get no accelerator.
    static QString ItemCaption(int index, const QString& fileName);

signals:
    // A menu item was chosen; afterwards the path moves to the top.
    void OnMRUItemClick(QObject* sender, const QString& fileName);

private:
    int maxItems_ = 15;
    QStringList items_;
    QPointer<TINIMenuStorage> storage_;
    QPointer<QMenu> menu_;
    QPointer<QAction> anchor_;
    std::vector<QPointer<QAction>> actions_;

    void Trim();
    void RebuildMenu();
};
